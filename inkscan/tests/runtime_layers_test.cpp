/*
 * Checks the engine's own runtime layers in two ways: OwnLayersScope must swap the layer factory
 * to the engine's layers and back, and two small test models must give the same outputs as loops
 * written out here. The reference loops rebuild each model's arithmetic step by step, with weights
 * and biases written the same way as the test models' generator. Inputs come from waves(), so
 * every run is deterministic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

#include <opencv2/dnn.hpp>

#include "inkscan/model.hpp"
#include "runtime/runtime_layers.hpp"
#include "reference_convolution.hpp"
#include "runtime/tensor.hpp"
#include "test_models.hpp"

namespace inkscan {
namespace {

using testing::depthwise_geometry;
using testing::reference_depthwise;

// A fixed sine shifted down by 0.2 gives values of both signs, so both branches of hardswish's
// clamp and the zero padding are exercised.
std::vector<float> waves(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = std::sin(static_cast<float>(i) * 0.11f) - 0.2f;
    return v;
}

// The weights tools/make-test-models writes for the depthwise layers.
std::vector<float> depthwise_weights(int channels, int kh, int kw) {
    std::vector<float> w(static_cast<std::size_t>(channels) * kh * kw);
    // Weights repeat every 7 entries, from -0.3 to 0.3: i = 0 gives -0.3, i = 3 gives 0, i = 6
    // gives 0.3.
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = static_cast<float>(static_cast<int>(i % 7) - 3) / 10.0f;
    return w;
}

// hardswish, then * 0.5 + 0.25
float activations(float x) { return x * std::clamp(x / 6.0f + 0.5f, 0.0f, 1.0f) * 0.5f + 0.25f; }

// The factory makes the engine's layers only while a scope lives, however
// scopes nest, and the runtime's own again once the last one has ended.
TEST(OwnLayersScope, PutsTheEngineLayersInOnlyWhileOneLives) {
    // Builds a Softmax through the runtime's factory and returns its dynamic type name, which
    // shows which implementation the factory picked at that moment.
    const auto made = [] {
        cv::dnn::LayerParams params;
        params.type = "Softmax";
        params.set("axis", -1);
        cv::Ptr<cv::dnn::Layer> layer = cv::dnn::LayerFactory::createLayerInstance("Softmax", params);
        return std::string(typeid(*layer).name());
    };
    // Taken before any scope exists, so it names the runtime's own Softmax for the comparisons
    // below.
    const std::string runtime_layer = made();
    std::string in_outer, in_both, in_outer_again;
    {
        const OwnLayersScope outer;
        in_outer = made();
        {
            const OwnLayersScope inner;
            in_both = made();
        }
        in_outer_again = made();
    }
    EXPECT_NE(in_outer, runtime_layer);
    EXPECT_EQ(in_both, in_outer);
    EXPECT_EQ(in_outer_again, in_outer);
    // With both scopes gone, the factory must make the runtime's layer again.
    EXPECT_EQ(made(), runtime_layer);
}

// The model's three convolutions each followed by what the runtime folds
// into them: two depthwise layers the engine computes itself and a 1 x 1
// one on the kernel library, which takes the whole run of activations.
// Batches and channels keep their own weights.
TEST(RuntimeLayers, ConvolutionsWithTheActivationsThatFollowThem) {
    auto model = Model::load(testing::test_model_path("convolution-chain"));
    ASSERT_TRUE(model.ok()) << model.error();
    constexpr int n = 2, c = 3, out_c = 2;
    const auto first = depthwise_geometry(c, 5, 5, 2, 1, 2, 2), second = depthwise_geometry(c, 7, 3, 1, 1, 3, 1);
    const auto w5 = depthwise_weights(c, 5, 5), w73 = depthwise_weights(c, 7, 3);
    // 1 x 1 puts nearly every tap in the padding, 48 x 64 is the size of a full line, and 10 x 23
    // has odd sides that the strides do not divide.
    for (auto [h, w] : {std::pair{10, 23}, std::pair{1, 1}, std::pair{48, 64}}) {
        SCOPED_TRACE(::testing::Message() << h << "x" << w);
        Tensor input({n, c, h, w});
        const auto values = waves(input.size());
        input.data.assign(values.begin(), values.end());
        // Output size traced through both depthwise layers in order, and the same for the width.
        const int oh = second.output_h(first.output_h(h)), ow = second.output_w(first.output_w(w));
        std::vector<float> expected;
        for (int b = 0; b < n; ++b) {
            std::vector<std::vector<float>> depthwise;
            for (int ch = 0; ch < c; ++ch) {
                // NCHW layout: plane (b, ch) starts at (b * c + ch) * h * w.
                const float* plane = input.data.data() + (static_cast<std::size_t>(b) * c + ch) * h * w;
                // Channel ch uses its own 25 taps of the 5 x 5 weights and bias ch / 10, so a
                // layer that mixed up channels would fail.
                auto mid = reference_depthwise(plane, h, w, w5.data() + ch * 25, ch / 10.0f, first);
                for (float& v : mid) v = activations(v);
                // The second depthwise layer has zero bias and 21 taps per channel for 7 x 3, and
                // reads the first layer's activated output at its reduced size.
                depthwise.push_back(reference_depthwise(mid.data(), first.output_h(h), first.output_w(w),
                                                        w73.data() + ch * 21, 0.0f, second));
            }
            for (int o = 0; o < out_c; ++o) {
                for (std::size_t i = 0; i < depthwise[0].size(); ++i) {
                    // The 1 x 1 convolution uses bias 0.1 and weight ((o * c + ch) % 5 - 2) / 10;
                    // for o = 1 and ch = 2 that is (5 % 5 - 2) / 10 = -0.2.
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
        // 1e-4 allows for the kernels summing in another order than these loops.
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(out->data[i], expected[i], 1e-4f) << "at " << i;
    }
}

// The runtime's matrix product of two computed tensors, slice by slice.
TEST(RuntimeLayers, MatrixProductOfComputedTensors) {
    // The expected values treat each of the 10 slices of x, shaped [5, 2, 3, k], as a 3 x k matrix
    // M and check that its output slice is M times M transposed, which is 3 x 3.
    auto model = Model::load(testing::test_model_path("matrix-product"));
    ASSERT_TRUE(model.ok()) << model.error();
    // k = 1 is a single product per entry, and 37 is an inner length that does not divide into
    // small even blocks.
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
                    // The sum is kept in double so the reference is more exact than the float
                    // results it checks.
                    for (int p = 0; p < k; ++p) sum += double{m[i * k + p]} * m[j * k + p];
                    ASSERT_NEAR(out->data[static_cast<std::size_t>(s) * 9 + i * 3 + j], sum, 1e-4);
                }
            }
        }
    }
}

}  // namespace
}  // namespace inkscan
