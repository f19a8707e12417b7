#pragma once
// The one place that calls the image library's decoders.

#include <cstdint>
#include <span>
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

namespace murkline::app {

// An 8-bit RGBA PNG (colour type 6) of R, G, B, A pixels, top row first.
Result<std::vector<std::uint8_t>> encode_rgba_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                  std::uint32_t height);

}  // namespace murkline::app
