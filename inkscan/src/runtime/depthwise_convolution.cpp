#include "runtime/depthwise_convolution.hpp"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/fatal_error.hpp"

namespace inkscan {

namespace {

struct PaddedSize {
    std::size_t rows, cols;
};

constexpr int lanes = 8;

int round_up_to_lanes(int n) { return (n + lanes - 1) / lanes * lanes; }

// The zero-bordered copy covers every window the output reads; with a
// horizontal stride of 1 also the windows of a last vector of outputs
// that runs past the row's end, so that whole vectors can be computed.
PaddedSize padded_size(const DepthwiseShape& s, int in_h, int in_w) {
    const int out_h = s.output_h(in_h), out_w = s.output_w(in_w);
    const auto rows = std::max<std::int64_t>(std::int64_t{in_h} + 2 * s.pad_h,
                                             std::int64_t{out_h - 1} * s.stride_h + s.kernel_h);
    auto cols = std::max<std::int64_t>(std::int64_t{in_w} + 2 * s.pad_w,
                                       std::int64_t{out_w - 1} * s.stride_w + s.kernel_w);
    if (s.stride_w == 1) cols = std::max<std::int64_t>(cols, std::int64_t{round_up_to_lanes(out_w)} + s.kernel_w - 1);
    return {static_cast<std::size_t>(rows), static_cast<std::size_t>(cols)};
}

// Eight floats that the compiler keeps in one vector register where the
// target has them.
typedef float Lanes __attribute__((vector_size(32)));

// Any shape: output pixels in blocks of 16 that stay in registers while
// every tap is added, taps in kernel order; the rest of a row one pixel at
// a time in the same order.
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

using FusedKernel = void (*)(const float*, std::size_t, const float*, float, float*, int, int);

#if defined(__x86_64__)

// The networks' 5 x 5 layers (a horizontal stride of 1) on fused
// multiply-adds; for 3 x 3 kernels this way is slower than the runtime's
// own. A block is `Rows` output rows by `Vectors` vectors of
// eight pixels, all its sums in registers: each input row of the block's
// window is loaded once per tap column and added into every output row
// whose window holds it, so that loads no longer limit the speed and the
// sums, independent of one another, keep both multiply-add units busy.
// Each sum adds its taps in kernel order, as the general path does.
template <int KH, int KW, int SH>
struct FusedRows {
    // Two rows of four vectors: eight sums, four input vectors and a weight
    // in the sixteen registers; measured faster than three rows of three.
    static constexpr int block_rows = 2, block_vectors = 4;

    template <int Rows, int Vectors>
    __attribute__((target("avx2,fma"), always_inline)) static inline void block(
        const float* __restrict top, std::size_t padded_cols, const float* __restrict kernel, __m256 bias,
        float* __restrict out, std::size_t out_w, int x, int valid) {
        __m256 acc[Rows][Vectors];
        for (int j = 0; j < Rows; ++j) {
            for (int v = 0; v < Vectors; ++v) acc[j][v] = bias;
        }
        constexpr int window_rows = (Rows - 1) * SH + KH;
        for (int r = 0; r < window_rows; ++r) {
            const float* src = top + static_cast<std::size_t>(r) * padded_cols + x;
            for (int kx = 0; kx < KW; ++kx) {
                __m256 in[Vectors];
                for (int v = 0; v < Vectors; ++v) in[v] = _mm256_loadu_ps(src + kx + v * lanes);
                for (int j = 0; j < Rows; ++j) {
                    const int ky = r - j * SH;
                    if (ky < 0 || ky >= KH) continue;
                    const __m256 w = _mm256_broadcast_ss(kernel + ky * KW + kx);
                    for (int v = 0; v < Vectors; ++v) acc[j][v] = _mm256_fmadd_ps(w, in[v], acc[j][v]);
                }
            }
        }
        for (int j = 0; j < Rows; ++j) {
            float* row = out + static_cast<std::size_t>(j) * out_w + x;
            for (int v = 0; v < Vectors; ++v) {
                const int left = std::clamp(valid - v * lanes, 0, lanes);
                if (left == lanes) {
                    _mm256_storeu_ps(row + v * lanes, acc[j][v]);
                } else {  // the row's last pixels: the vector ran past its end
                    alignas(32) float tail[lanes];
                    _mm256_store_ps(tail, acc[j][v]);
                    std::copy_n(tail, left, row + v * lanes);
                }
            }
        }
    }

    template <int Rows>
    __attribute__((target("avx2,fma"))) static void rows(const float* __restrict top, std::size_t padded_cols,
                                                         const float* __restrict kernel, float bias,
                                                         float* __restrict out, int out_w) {
        const __m256 b = _mm256_set1_ps(bias);
        const auto w = static_cast<std::size_t>(out_w);
        int x = 0;
        for (; x + block_vectors * lanes <= out_w; x += block_vectors * lanes) {
            block<Rows, block_vectors>(top, padded_cols, kernel, b, out, w, x, block_vectors * lanes);
        }
        // The rest of the row in one block of as many vectors as it needs,
        // the last of them cut short.
        static_assert(block_vectors == 4);
        const int left = out_w - x;
        switch ((left + lanes - 1) / lanes) {
            case 4: block<Rows, 4>(top, padded_cols, kernel, b, out, w, x, left); break;
            case 3: block<Rows, 3>(top, padded_cols, kernel, b, out, w, x, left); break;
            case 2: block<Rows, 2>(top, padded_cols, kernel, b, out, w, x, left); break;
            case 1: block<Rows, 1>(top, padded_cols, kernel, b, out, w, x, left); break;
            default: break;
        }
    }

    __attribute__((target("avx2,fma"))) static void run(const float* __restrict padded, std::size_t padded_cols,
                                                        const float* __restrict kernel, float bias,
                                                        float* __restrict out, int out_h, int out_w) {
        int oy = 0;
        const auto row_at = [&](int y) { return padded + static_cast<std::size_t>(y) * SH * padded_cols; };
        const auto out_at = [&](int y) { return out + static_cast<std::size_t>(y) * out_w; };
        for (; oy + block_rows <= out_h; oy += block_rows) {
            rows<block_rows>(row_at(oy), padded_cols, kernel, bias, out_at(oy), out_w);
        }
        static_assert(block_rows == 2);
        if (oy < out_h) rows<1>(row_at(oy), padded_cols, kernel, bias, out_at(oy), out_w);
    }
};

// The fused path for this shape on this processor, or none.
FusedKernel fused_kernel_for(const DepthwiseShape& s) {
    static const bool has_fma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (!has_fma || s.stride_w != 1) return nullptr;
    if (s.kernel_h == 5 && s.kernel_w == 5) {
        if (s.stride_h == 1) return FusedRows<5, 5, 1>::run;
        if (s.stride_h == 2) return FusedRows<5, 5, 2>::run;
    }
    return nullptr;
}

#else

FusedKernel fused_kernel_for(const DepthwiseShape&) { return nullptr; }

#endif

}  // namespace

std::size_t depthwise_scratch_size(const DepthwiseShape& shape, int in_h, int in_w) {
    const auto size = padded_size(shape, in_h, in_w);
    return size.rows * size.cols;
}

void depthwise_convolve_plane(const float* in, int in_h, int in_w, const float* kernel, float bias,
                              const DepthwiseShape& shape, float* out, std::span<float> scratch) {
    const auto size = padded_size(shape, in_h, in_w);
    if (scratch.size() < size.rows * size.cols) murkline::fatal_error("inkscan: depthwise scratch too small");
    // Zeros only where the plane does not land: a full clear costs about as
    // much as the copy.
    float* padded = scratch.data();
    const auto pad_h = static_cast<std::size_t>(shape.pad_h), pad_w = static_cast<std::size_t>(shape.pad_w);
    const auto w = static_cast<std::size_t>(in_w);
    std::fill(padded, padded + pad_h * size.cols, 0.0f);
    for (std::size_t y = 0; y < static_cast<std::size_t>(in_h); ++y) {
        float* row = padded + (y + pad_h) * size.cols;
        const float* src = in + y * w;
        std::fill(row, row + pad_w, 0.0f);
        std::copy(src, src + w, row + pad_w);
        std::fill(row + pad_w + w, row + size.cols, 0.0f);
    }
    std::fill(padded + (static_cast<std::size_t>(in_h) + pad_h) * size.cols, padded + size.rows * size.cols, 0.0f);
    const int out_h = shape.output_h(in_h), out_w = shape.output_w(in_w);
    if (const FusedKernel fused = fused_kernel_for(shape)) {
        fused(padded, size.cols, kernel, bias, out, out_h, out_w);
    } else {
        convolve_rows(padded, size.cols, kernel, bias, shape, out, out_h, out_w);
    }
}

}  // namespace inkscan
