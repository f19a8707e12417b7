#include "runtime/depthwise_convolution.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "reference_convolution.hpp"

namespace inkscan {
namespace {

using testing::reference_depthwise;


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
        // The fused path (5 x 5, horizontal stride 1): whole blocks, a
        // narrower last block, a last vector cut short, an odd last row,
        // rows narrower than one vector; 3 x 3 on the general path.
        {12, 288, {5, 5, 1, 1, 2, 2}},
        {13, 61, {5, 5, 1, 1, 2, 2}},
        {34, 60, {5, 5, 1, 1, 2, 2}},
        {11, 45, {5, 5, 2, 1, 2, 2}},
        {5, 3, {5, 5, 1, 1, 2, 2}},
        {2, 7, {5, 5, 2, 1, 2, 2}},
        {7, 45, {3, 3, 1, 1, 1, 1}},
        {8, 61, {3, 3, 2, 1, 1, 1}},
        {9, 33, {3, 3, 1, 1, 0, 0}},
        {1, 9, {3, 3, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.h << "x" << c.w << " kernel " << c.shape.kernel_h << "x"
                                          << c.shape.kernel_w << " stride " << c.shape.stride_h << ","
                                          << c.shape.stride_w);
        const auto in = ramp(static_cast<std::size_t>(c.h) * c.w, 0.37f, 0.1f);
        const auto kernel = ramp(static_cast<std::size_t>(c.shape.kernel_h) * c.shape.kernel_w, 1.3f, -0.05f);
        const auto expected = reference_depthwise(in.data(), c.h, c.w, kernel.data(), 0.25f, c.shape);
        ASSERT_FALSE(expected.empty());
        std::vector<float> scratch(depthwise_scratch_size(c.shape, c.h, c.w));
        std::vector<float> out(expected.size(), std::nanf(""));
        depthwise_convolve_plane(in.data(), c.h, c.w, kernel.data(), 0.25f, c.shape, out.data(), scratch);
        for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], expected[i], 1e-5f) << "at " << i;
    }
}

// At load time the runtime infers shapes with unknown sizes as 0; a layer
// that turned them into 1 (a stride of 2 rounds -1 / 2 up to 0) would give
// later layers a size that does not match their other inputs.
TEST(DepthwiseConvolution, UnknownSizesStayUnknownThroughEveryStride) {
    for (int stride : {1, 2, 3}) {
        const DepthwiseShape shape{3, 3, stride, stride, 1, 1};
        EXPECT_EQ(shape.output_h(0), 0) << "stride " << stride;
        EXPECT_EQ(shape.output_w(0), 0) << "stride " << stride;
    }
}

}  // namespace
}  // namespace inkscan
