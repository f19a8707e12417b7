#pragma once
// Tensor operations of the OCR engine that a library does for us: bilinear
// resizing with half-pixel centres.

#include "common/result.hpp"
#include "runtime/tensor.hpp"

namespace inkscan {

// Resizes one row-major plane of src_h x src_w floats to dst_h x dst_w.
// Output pixel i reads source coordinate (i + 0.5) * src / dst - 0.5,
// clamped to 0 .. src - 1, weighting its two neighbours linearly (the upper
// one clamped to the last). All sizes must be positive.
void resize_plane_bilinear(const float* src, int src_h, int src_w, float* dst, int dst_h, int dst_w);

// Resizes the last two axes (height, width) of a tensor of two or more axes;
// every leading index is resized on its own.
murkline::Result<Tensor> resize_bilinear(const Tensor& input, int height, int width);

}  // namespace inkscan
