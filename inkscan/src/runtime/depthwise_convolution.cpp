#include "runtime/depthwise_convolution.hpp"

#include <algorithm>

#include "common/broken_invariant.hpp"

namespace inkscan {

namespace {

struct PaddedSize {
    std::size_t rows, cols;
};

// The zero-bordered copy covers every window the output reads.
PaddedSize padded_size(const DepthwiseShape& s, int in_h, int in_w) {
    const int out_h = s.output_h(in_h), out_w = s.output_w(in_w);
    const auto rows = std::max<std::int64_t>(std::int64_t{in_h} + 2 * s.pad_h,
                                             std::int64_t{out_h - 1} * s.stride_h + s.kernel_h);
    const auto cols = std::max<std::int64_t>(std::int64_t{in_w} + 2 * s.pad_w,
                                             std::int64_t{out_w - 1} * s.stride_w + s.kernel_w);
    return {static_cast<std::size_t>(rows), static_cast<std::size_t>(cols)};
}

// Eight floats that the compiler keeps in one vector register where the
// target has them.
typedef float Lanes __attribute__((vector_size(32)));

// Output pixels in blocks of 16 that stay in registers while every tap is
// added, taps in kernel order; the rest of a row one pixel at a time in the
// same order.
__attribute__((target_clones("avx2", "default")))
void convolve_rows(const float* __restrict padded, std::size_t padded_cols, const float* __restrict kernel,
                   float bias, const DepthwiseShape& s, float* __restrict out, int out_h, int out_w) {
    const int kh = s.kernel_h, kw = s.kernel_w, sx = s.stride_w;
    for (int oy = 0; oy < out_h; ++oy) {
        float* __restrict row = out + static_cast<std::size_t>(oy) * out_w;
        const float* __restrict top = padded + static_cast<std::size_t>(oy) * s.stride_h * padded_cols;
        int x = 0;
        if (sx == 1) {
            for (; x + 16 <= out_w; x += 16) {
                Lanes a = Lanes{} + bias, b = Lanes{} + bias;
                for (int ky = 0; ky < kh; ++ky) {
                    const float* src = top + static_cast<std::size_t>(ky) * padded_cols + x;
                    for (int kx = 0; kx < kw; ++kx) {
                        const Lanes w = Lanes{} + kernel[ky * kw + kx];
                        Lanes in_a, in_b;  // unaligned loads
                        __builtin_memcpy(&in_a, src + kx, sizeof in_a);
                        __builtin_memcpy(&in_b, src + kx + 8, sizeof in_b);
                        a += w * in_a;
                        b += w * in_b;
                    }
                }
                __builtin_memcpy(row + x, &a, sizeof a);
                __builtin_memcpy(row + x + 8, &b, sizeof b);
            }
        }
        for (; x < out_w; ++x) {
            float acc = bias;
            for (int ky = 0; ky < kh; ++ky) {
                const float* src = top + static_cast<std::size_t>(ky) * padded_cols + static_cast<std::size_t>(x) * sx;
                for (int kx = 0; kx < kw; ++kx) acc += kernel[ky * kw + kx] * src[kx];
            }
            row[x] = acc;
        }
    }
}

}  // namespace

std::size_t depthwise_scratch_size(const DepthwiseShape& shape, int in_h, int in_w) {
    const auto size = padded_size(shape, in_h, in_w);
    return size.rows * size.cols;
}

void depthwise_convolve_plane(const float* in, int in_h, int in_w, const float* kernel, float bias,
                              const DepthwiseShape& shape, float* out, std::span<float> scratch) {
    const auto size = padded_size(shape, in_h, in_w);
    if (scratch.size() < size.rows * size.cols) broken_invariant("depthwise scratch too small");
    std::fill(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(size.rows * size.cols), 0.0f);
    for (int y = 0; y < in_h; ++y) {
        const float* src = in + static_cast<std::size_t>(y) * in_w;
        std::copy(src, src + in_w, scratch.data() + (static_cast<std::size_t>(y) + shape.pad_h) * size.cols + shape.pad_w);
    }
    convolve_rows(scratch.data(), size.cols, kernel, bias, shape, out, shape.output_h(in_h), shape.output_w(in_w));
}

}  // namespace inkscan
