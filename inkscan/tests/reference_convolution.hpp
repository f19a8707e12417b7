#pragma once
// Depthwise convolution of one plane written out tap by tap, zeros outside
// the plane: what the engine's convolution layers are checked against.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "runtime/depthwise_convolution.hpp"
#include "runtime/kernel_library.hpp"

namespace inkscan::testing {

// Reads the kernel, stride and top and left padding of `s`.
inline std::vector<float> reference_depthwise(const float* in, int h, int w, const float* kernel, float bias,
                                              const ConvolutionGeometry& s) {
    const int oh = s.output_h(h), ow = s.output_w(w);
    std::vector<float> out(static_cast<std::size_t>(std::max(oh, 0)) * std::max(ow, 0));
    for (int oy = 0; oy < oh; ++oy) {
        for (int ox = 0; ox < ow; ++ox) {
            float sum = bias;
            for (int ky = 0; ky < s.kernel_h; ++ky) {
                for (int kx = 0; kx < s.kernel_w; ++kx) {
                    const int y = oy * s.stride_h + ky - s.pad_top, x = ox * s.stride_w + kx - s.pad_left;
                    if (y >= 0 && y < h && x >= 0 && x < w) sum += kernel[ky * s.kernel_w + kx] * in[y * w + x];
                }
            }
            out[static_cast<std::size_t>(oy) * ow + ox] = sum;
        }
    }
    return out;
}

inline std::vector<float> reference_depthwise(const float* in, int h, int w, const float* kernel, float bias,
                                              const DepthwiseShape& s) {
    ConvolutionGeometry g;
    g.kernel_h = s.kernel_h;
    g.kernel_w = s.kernel_w;
    g.stride_h = s.stride_h;
    g.stride_w = s.stride_w;
    g.pad_top = g.pad_bottom = s.pad_h;
    g.pad_left = g.pad_right = s.pad_w;
    return reference_depthwise(in, h, w, kernel, bias, g);
}

// A depthwise geometry over `channels` with the same padding on both sides.
inline ConvolutionGeometry depthwise_geometry(int channels, int kh, int kw, int sh, int sw, int ph, int pw) {
    ConvolutionGeometry g;
    g.in_channels = g.out_channels = g.groups = channels;
    g.kernel_h = kh;
    g.kernel_w = kw;
    g.stride_h = sh;
    g.stride_w = sw;
    g.pad_top = g.pad_bottom = ph;
    g.pad_left = g.pad_right = pw;
    return g;
}

}  // namespace inkscan::testing
