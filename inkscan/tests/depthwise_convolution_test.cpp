#include "depthwise_convolution.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>


namespace inkscan {
namespace {

// Convolution written out tap by tap, zeros outside the plane.
std::vector<float> reference_plane(const std::vector<float>& in, int h, int w, const std::vector<float>& kernel,
                                   float bias, const DepthwiseShape& s) {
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

std::vector<float> ramp(std::size_t n, float step, float offset) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(static_cast<float>(i) * step) + offset;
    return v;
}

TEST(DepthwiseConvolution, MatchesTheWrittenOutSumForEveryShape) {
    struct Case {
        int h, w;
        DepthwiseShape shape;
    };
    const Case cases[] = {
        {12, 200, {5, 5, 1, 1, 2, 2}},  // the networks' common layer
        {12, 200, {5, 5, 2, 1, 2, 2}},  // halves the height only
        {9, 13, {5, 5, 2, 2, 2, 2}},    // odd sizes, both strides
        {1, 1, {5, 5, 1, 1, 2, 2}},     // a plane smaller than the kernel: borders only
        {3, 2, {7, 3, 1, 1, 3, 1}},     // tall kernel on a tiny plane
        {6, 17, {5, 5, 1, 1, 0, 0}},    // no padding
        {6, 17, {4, 4, 1, 3, 1, 2}},    // even kernel, uneven stride
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.h << "x" << c.w << " kernel " << c.shape.kernel_h << "x"
                                          << c.shape.kernel_w << " stride " << c.shape.stride_h << ","
                                          << c.shape.stride_w);
        const auto in = ramp(static_cast<std::size_t>(c.h) * c.w, 0.37f, 0.1f);
        const auto kernel = ramp(static_cast<std::size_t>(c.shape.kernel_h) * c.shape.kernel_w, 1.3f, -0.05f);
        const auto expected = reference_plane(in, c.h, c.w, kernel, 0.25f, c.shape);
        ASSERT_FALSE(expected.empty());
        std::vector<float> scratch(depthwise_scratch_size(c.shape, c.h, c.w));
        std::vector<float> out(expected.size(), std::nanf(""));
        depthwise_convolve_plane(in.data(), c.h, c.w, kernel.data(), 0.25f, c.shape, out.data(), scratch);
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-5f) << "at " << i;
    }
}

}  // namespace
}  // namespace inkscan
