#pragma once
// Element-wise kernels for the runtime layers that the inference runtime
// runs value by value on one thread (its per-channel scale and its
// nearest-neighbour resize). Each works on the range it is given; the
// layers share the ranges out among the threads.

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

}  // namespace inkscan
