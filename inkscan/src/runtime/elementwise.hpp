#pragma once
// Element-wise kernels of the engine's own element-wise layers
// (elementwise_layers.hpp). Each works on the range it is given; the layers
// share the ranges out among the threads.

#include <cstddef>

namespace inkscan {

// out[i] = in[i] * scale + shift for n values; in and out may be the same.
void scale_values(const float* in, float* out, std::size_t n, float scale, float shift);

// out[i] = in[i] * scale[i] + shift[i] for n values, either array null for
// 1 and 0; in and out may be the same.
void scale_each_value(const float* in, float* out, std::size_t n, const float* scale, const float* shift);

// One output row of a nearest-neighbour upsampling by a whole factor:
// out[x] = in[x / factor] for x < in_w * factor.
void upsample_row(const float* in, std::size_t in_w, std::size_t factor, float* out);


// The mean of n values (0 for none).
float mean_of(const float* in, std::size_t n);

// A sliding maximum down `width` columns of a plane (rows `stride` floats
// apart), all `width` at a time: out row y is the largest of input rows
// y - before .. y + after, clipped to 0 .. n - 1, in time independent of
// the window's length. `scratch` holds 2 * n * width floats.
void sliding_max_down(const float* in, std::size_t n, std::size_t stride, std::size_t width, std::size_t before,
                      std::size_t after, float* out, float* scratch);

// The same along one row of n values: out[x] is the largest of in[x - before]
// .. in[x + after], clipped to the row, in a few passes over it (one per
// bit of the window's length and one per doubling of it). `scratch` holds
// n + before + after floats.
void sliding_max_along(const float* in, std::size_t n, std::size_t before, std::size_t after, float* out,
                       float* scratch);

// out[i] = a[i] + b[i] (sum), a[i] * b[i] (product) or max(a[i], b[i]) for
// n values, each input first multiplied by its weight in a sum.
enum class Combine { Sum, Product, Max };
void combine_values(Combine op, const float* a, float wa, const float* b, float wb, float* out, std::size_t n);

}  // namespace inkscan
