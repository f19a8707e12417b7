#pragma once
// The one place that calls the image library's decoders.

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/pixmap.hpp"
#include "common/result.hpp"

namespace murkline::app {

// Decodes PNG, JPEG or BMP bytes to 8-bit RGB (alpha dropped without blending,
// EXIF orientation ignored). The caller has checked the header and the size.
Result<RgbPixmap> decode_to_rgb(std::string_view bytes);

}  // namespace murkline::app

namespace murkline::app {

// Decodes PNG bytes to 8-bit RGBA, top row first (grey and RGB get alpha 255).
Result<std::vector<std::uint8_t>> decode_png_to_rgba(std::string_view bytes, std::uint32_t& width,
                                                     std::uint32_t& height);

}  // namespace murkline::app
