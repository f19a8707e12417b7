#pragma once
// The JPEG codec behind a narrow door: baseline, YCbCr sampled 1 x 1, JFIF
// 1.02, the standard quantisation tables scaled by quality and the standard
// Huffman tables.

#include <cstdint>
#include <span>
#include <vector>

#include "common/result.hpp"

namespace murkline {

// `pixels` holds width * height * 3 bytes, row-major; `quality` is 1..100.
// The error is the codec's message. Segments come out in the codec's order.
Result<std::vector<std::uint8_t>> write_jpeg_rgb8(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                  std::uint32_t height, int quality);

}  // namespace murkline
