#pragma once
// Depthwise convolution of one plane written out tap by tap, zeros outside
// the plane: what the engine's own kernel and layers are checked against.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "runtime/depthwise_convolution.hpp"

namespace inkscan::testing {

inline std::vector<float> reference_depthwise(const float* in, int h, int w, const float* kernel, float bias,
                                              const DepthwiseShape& s) {
    const int oh = s.output_h(h), ow = s.output_w(w);
    std::vector<float> out(static_cast<std::size_t>(std::max(oh, 0)) * std::max(ow, 0));
    for (int oy = 0; oy < oh; ++oy) {
        for (int ox = 0; ox < ow; ++ox) {
            float sum = bias;
            for (int ky = 0; ky < s.kernel_h; ++ky) {
                for (int kx = 0; kx < s.kernel_w; ++kx) {
                    const int y = oy * s.stride_h + ky - s.pad_h, x = ox * s.stride_w + kx - s.pad_w;
                    if (y >= 0 && y < h && x >= 0 && x < w) sum += kernel[ky * s.kernel_w + kx] * in[y * w + x];
                }
            }
            out[static_cast<std::size_t>(oy) * ow + ox] = sum;
        }
    }
    return out;
}

}  // namespace inkscan::testing
