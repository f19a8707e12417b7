#pragma once
// The one place that calls the image library's decoders.

#include <string_view>

#include "common/pixmap.hpp"
#include "common/result.hpp"

namespace murkline::app {

// Decodes PNG, JPEG or BMP bytes to 8-bit RGB (alpha dropped without blending,
// EXIF orientation ignored). The caller has checked the header and the size.
Result<RgbPixmap> decode_to_rgb(std::string_view bytes);

}  // namespace murkline::app
