#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "inkscan/model.hpp"
#include "reference_convolution.hpp"
#include "runtime/depthwise_convolution.hpp"
#include "runtime/matrix_product.hpp"
#include "runtime/tensor.hpp"
#include "test_models.hpp"

namespace inkscan {
namespace {

using testing::reference_depthwise;

std::vector<float> waves(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(static_cast<float>(i) * 0.11f) - 0.2f;
    return v;
}

// The weights tools/make-test-models writes for the depthwise layers.
std::vector<float> depthwise_weights(int channels, int kh, int kw) {
    std::vector<float> w(static_cast<std::size_t>(channels) * kh * kw);
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = static_cast<float>(static_cast<int>(i % 7) - 3) / 10.0f;
    return w;
}

// hardswish, then * 0.5 + 0.25
float activations(float x) { return x * std::clamp(x / 6.0f + 0.5f, 0.0f, 1.0f) * 0.5f + 0.25f; }

// The model's three convolutions each followed by what the runtime folds
// into them: two depthwise layers the engine computes itself and a 1 x 1 one
// the runtime computes, which takes the whole run of activations after it.
// Batches and channels keep their own weights.
TEST(RuntimeLayers, ConvolutionsWithTheActivationsThatFollowThem) {
    auto model = Model::load(testing::test_model_path("convolution-chain"));
    ASSERT_TRUE(model.ok()) << model.error();
    constexpr int n = 2, c = 3, out_c = 2;
    const DepthwiseShape first{5, 5, 2, 1, 2, 2}, second{7, 3, 1, 1, 3, 1};
    const auto w5 = depthwise_weights(c, 5, 5), w73 = depthwise_weights(c, 7, 3);
    for (auto [h, w] : {std::pair{10, 23}, std::pair{1, 1}, std::pair{48, 64}}) {
        SCOPED_TRACE(::testing::Message() << h << "x" << w);
        Tensor input({n, c, h, w});
        const auto values = waves(input.size());
        input.data.assign(values.begin(), values.end());
        const int oh = second.output_h(first.output_h(h)), ow = second.output_w(first.output_w(w));
        std::vector<float> expected;
        for (int b = 0; b < n; ++b) {
            std::vector<std::vector<float>> depthwise;
            for (int ch = 0; ch < c; ++ch) {
                const float* plane = input.data.data() + (static_cast<std::size_t>(b) * c + ch) * h * w;
                auto mid = reference_depthwise(plane, h, w, w5.data() + ch * 25, ch / 10.0f, first);
                for (float& v : mid) v = activations(v);
                depthwise.push_back(reference_depthwise(mid.data(), first.output_h(h), first.output_w(w),
                                                        w73.data() + ch * 21, 0.0f, second));
            }
            for (int o = 0; o < out_c; ++o) {
                for (std::size_t i = 0; i < depthwise[0].size(); ++i) {
                    float sum = 0.1f;
                    for (int ch = 0; ch < c; ++ch) sum += static_cast<float>((o * c + ch) % 5 - 2) / 10.0f * depthwise[ch][i];
                    expected.push_back(activations(sum));
                }
            }
        }
        auto out = model->run("x", input, "y");
        ASSERT_TRUE(out.ok()) << out.error();
        ASSERT_EQ(out->shape, (std::vector<int>{n, out_c, oh, ow}));
        ASSERT_EQ(out->size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(out->data[i], expected[i], 1e-4f) << "at " << i;
    }
}

TEST(RuntimeLayers, MatrixProductsOfEverySize) {
    struct Case {
        int m, n, k;
    };
    for (const auto& c : {Case{1, 1, 1}, Case{100, 15, 100}, Case{100, 100, 16}, Case{3, 7, 33}, Case{4, 0, 5}}) {
        SCOPED_TRACE(::testing::Message() << c.m << "x" << c.n << " by " << c.n << "x" << c.k);
        const auto a = waves(static_cast<std::size_t>(c.m) * c.n);
        auto b = waves(static_cast<std::size_t>(c.n) * c.k + 3);
        b.erase(b.begin(), b.begin() + 3);
        std::vector<float> out(static_cast<std::size_t>(c.m) * c.k, std::nanf(""));
        multiply_matrices(a.data(), b.data(), out.data(), c.m, c.n, c.k);
        for (int i = 0; i < c.m; ++i) {
            for (int j = 0; j < c.k; ++j) {
                double sum = 0;
                for (int p = 0; p < c.n; ++p) sum += double{a[i * c.n + p]} * b[p * c.k + j];
                ASSERT_NEAR(out[static_cast<std::size_t>(i) * c.k + j], sum, 1e-4) << i << "," << j;
            }
        }
    }
}

// The runtime's matrix product of two computed tensors, slice by slice.
TEST(RuntimeLayers, MatrixProductOfComputedTensors) {
    auto model = Model::load(testing::test_model_path("matrix-product"));
    ASSERT_TRUE(model.ok()) << model.error();
    for (int k : {1, 4, 37}) {
        SCOPED_TRACE(k);
        Tensor x({5, 2, 3, k});
        const auto values = waves(x.size());
        x.data.assign(values.begin(), values.end());
        auto out = model->run("x", x, "y");
        ASSERT_TRUE(out.ok()) << out.error();
        ASSERT_EQ(out->shape, (std::vector<int>{5, 2, 3, 3}));
        for (int s = 0; s < 10; ++s) {
            const float* m = x.data.data() + static_cast<std::size_t>(s) * 3 * k;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    double sum = 0;
                    for (int p = 0; p < k; ++p) sum += double{m[i * k + p]} * m[j * k + p];
                    ASSERT_NEAR(out->data[static_cast<std::size_t>(s) * 9 + i * 3 + j], sum, 1e-4);
                }
            }
        }
    }
}

}  // namespace
}  // namespace inkscan
