#pragma once
// The PNG codec behind a narrow door: 8-bit RGB with only IHDR, IDAT and IEND,
// adaptive row filters and the fast deflate level.

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.hpp"

namespace murkline {

// `pixels` holds width * height * 3 bytes, row-major. The error is the codec's message.
Result<std::vector<std::uint8_t>> write_png_rgb8(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                 std::uint32_t height);

}  // namespace murkline
