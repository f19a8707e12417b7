#include "runtime/tensor_ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace inkscan {
namespace {

// The sampling rule written out directly.
float reference_sample(const Tensor& t, int y_out, int x_out, int out_h, int out_w) {
    const int h = t.shape[t.shape.size() - 2];
    const int w = t.shape.back();
    const auto coord = [](int i, int in, int out) {
        float c = (static_cast<float>(i) + 0.5f) * static_cast<float>(in) / static_cast<float>(out) - 0.5f;
        return std::clamp(c, 0.0f, static_cast<float>(in - 1));
    };
    const float sy = coord(y_out, h, out_h);
    const float sx = coord(x_out, w, out_w);
    const int y0 = static_cast<int>(sy), x0 = static_cast<int>(sx);
    const int y1 = std::min(y0 + 1, h - 1), x1 = std::min(x0 + 1, w - 1);
    const float fy = sy - static_cast<float>(y0), fx = sx - static_cast<float>(x0);
    const auto at = [&](int y, int x) { return t.data[static_cast<std::size_t>(y * w + x)]; };
    const float top = at(y0, x0) * (1 - fx) + at(y0, x1) * fx;
    const float bottom = at(y1, x0) * (1 - fx) + at(y1, x1) * fx;
    return top * (1 - fy) + bottom * fy;
}

TEST(TensorOps, BilinearResizeUsesHalfPixelCentres) {
    struct Case {
        int h, w, out_h, out_w;
    } cases[] = {
        {4, 6, 4, 6},    // identity
        {4, 6, 2, 3},    // exact halving
        {5, 7, 11, 3},   // up on one axis, down on the other
        {1, 1, 3, 4},    // single pixel spreads
        {9, 13, 4, 5},   // uneven shrink
        {3, 2, 17, 9},   // strong growth
    };
    for (const auto& c : cases) {
        Tensor in({1, c.h, c.w});
        for (std::size_t i = 0; i < in.size(); ++i) in.data[i] = std::sin(static_cast<float>(i) * 0.7f) + 0.1f * i;
        auto out = resize_bilinear(in, c.out_h, c.out_w);
        ASSERT_TRUE(out.ok()) << out.error();
        ASSERT_EQ(out->shape, (std::vector<int>{1, c.out_h, c.out_w}));
        for (int y = 0; y < c.out_h; ++y) {
            for (int x = 0; x < c.out_w; ++x) {
                EXPECT_NEAR(out->data[static_cast<std::size_t>(y * c.out_w + x)],
                            reference_sample(in, y, x, c.out_h, c.out_w), 1e-4)
                    << c.h << "x" << c.w << " -> " << c.out_h << "x" << c.out_w << " at " << y << "," << x;
            }
        }
    }
}

TEST(TensorOps, ResizeRefusesEmptyShapes) {
    EXPECT_FALSE(resize_bilinear(Tensor({1, 0, 4}), 2, 2).ok());
    EXPECT_FALSE(resize_bilinear(Tensor({1, 4, 4}), 0, 2).ok());
    EXPECT_FALSE(resize_bilinear(Tensor({4}), 2, 2).ok());
}

}  // namespace
}  // namespace inkscan
