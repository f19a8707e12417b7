#pragma once
// The engine's input: an interleaved 8-bit image as one channel of grey
// values in -0.5 (black) .. 0.5 (white).

#include <cstdint>
#include <span>

#include "common/result.hpp"
#include "runtime/tensor.hpp"

namespace inkscan {

// `data` holds width x height pixels of 1 (grey), 3 (RGB) or 4 (RGBA, alpha
// ignored) bytes each; the channel count is data.size() / (width x height).
// Returns the [1, height, width] grey tensor.
murkline::Result<Tensor> prepare_input(std::span<const std::uint8_t> data, std::uint32_t width,
                                       std::uint32_t height);

}  // namespace inkscan
