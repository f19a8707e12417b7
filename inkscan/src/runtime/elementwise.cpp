#include "runtime/elementwise.hpp"

#include <algorithm>

#include "runtime/lanes.hpp"

namespace inkscan {

__attribute__((target_clones("avx2", "default")))
void scale_values(const float* in, float* out, std::size_t n, float scale, float shift) {
    std::size_t i = 0;
    for (; i + lane_count <= n; i += lane_count) {
        Lanes v;
        load_lanes(v, in + i);
        store_lanes(out + i, v * scale + shift);
    }
    for (; i < n; ++i) out[i] = in[i] * scale + shift;
}

__attribute__((target_clones("avx2", "default")))
void scale_each_value(const float* in, float* out, std::size_t n, const float* scale, const float* shift) {
    std::size_t i = 0;
    for (; i + lane_count <= n; i += lane_count) {
        Lanes v, s = Lanes{} + 1.0f, b{};
        load_lanes(v, in + i);
        if (scale != nullptr) load_lanes(s, scale + i);
        if (shift != nullptr) load_lanes(b, shift + i);
        store_lanes(out + i, v * s + b);
    }
    for (; i < n; ++i) out[i] = in[i] * (scale != nullptr ? scale[i] : 1.0f) + (shift != nullptr ? shift[i] : 0.0f);
}

__attribute__((target_clones("avx2", "default")))
void upsample_row(const float* in, std::size_t in_w, std::size_t factor, float* out) {
    if (factor == 2) {  // the networks' usual step, in a loop the compiler vectorises
        for (std::size_t x = 0; x < in_w; ++x) out[2 * x] = out[2 * x + 1] = in[x];
        return;
    }
    for (std::size_t x = 0; x < in_w; ++x) std::fill_n(out + x * factor, factor, in[x]);
}

}  // namespace inkscan
