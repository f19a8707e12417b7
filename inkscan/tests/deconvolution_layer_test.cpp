/*
 * Checks the engine's transposed convolution layer against the runtime's, given the same
 * parameters and input. Both layers come from the runtime's layer factory. While an OwnLayersScope
 * is alive, the factory hands back the engine's layer; once the scope is gone, the same call gives
 * the runtime's. Each layer is driven by run in the order a network uses (memory shapes, then
 * finalize, then forward), and the two outputs are compared value by value within 1e-5.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/dnn/all_layers.hpp>
#include <opencv2/dnn/layer.hpp>

#include "runtime/runtime_layers.hpp"

namespace inkscan {
namespace {

// Fills a float tensor of the given shape with sin(i * step) over its flat index, so neighbouring
// values differ and a misplaced element shows up; the same step always gives the same values.
cv::Mat tensor(const std::vector<int>& shape, float step) {
    cv::Mat m(static_cast<int>(shape.size()), shape.data(), CV_32F);
    float* p = m.ptr<float>();
    for (std::size_t i = 0; i < m.total(); ++i) p[i] = std::sin(static_cast<float>(i) * step);
    return m;
}

cv::Mat run(cv::Ptr<cv::dnn::Layer> layer, const cv::Mat& input) {
    std::vector<cv::Mat> inputs{input}, outputs, internals;
    std::vector<cv::dnn::MatShape> in_shapes{cv::dnn::MatShape(input.size.p, input.size.p + input.dims)}, out_shapes,
        internal_shapes;
    layer->getMemoryShapes(in_shapes, 1, out_shapes, internal_shapes);
    // The output starts at -99, so any element the layer leaves unwritten shows as a mismatch
    // instead of passing as a zero.
    outputs.emplace_back(out_shapes[0], CV_32F, cv::Scalar(-99.0f));
    for (const auto& shape : internal_shapes) internals.emplace_back(shape, CV_32F);  // the runtime's working space
    layer->finalize(cv::InputArrayOfArrays(inputs), cv::OutputArrayOfArrays(outputs));
    layer->forward(cv::InputArrayOfArrays(inputs), cv::OutputArrayOfArrays(outputs), cv::OutputArrayOfArrays(internals));
    return outputs[0];
}

// The engine's transposed convolution (kernel equal to stride) against the
// runtime's, through the layer factory as a model load makes them; a kernel
// that overlaps its neighbours stays the runtime's.
TEST(DeconvolutionLayer, MatchesTheRuntime) {
    struct Case {
        int kh, kw, sh, sw, pad;
        bool bias;
    };
    // The first three cases have the kernel equal to the stride: with bias, without bias, and with
    // unequal axes. The last case, 3 x 3 at stride 2 with padding 1, is the overlapping kernel.
    const Case cases[] = {{2, 2, 2, 2, 0, true}, {2, 2, 2, 2, 0, false}, {3, 1, 3, 1, 0, true}, {3, 3, 2, 2, 1, true}};
    constexpr int ins = 5, outs = 3;
    const cv::Mat input = tensor({2, ins, 6, 9}, 0.13f);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kh << " x " << c.kw << " stride " << c.sh << " x " << c.sw << " pad "
                                          << c.pad << " bias " << c.bias);
        cv::dnn::LayerParams params;
        params.name = "up";
        params.type = "Deconvolution";
        const int kernel[] = {c.kh, c.kw}, stride[] = {c.sh, c.sw}, pads[] = {c.pad, c.pad, c.pad, c.pad};
        params.set("kernel_size", cv::dnn::DictValue::arrayInt(kernel, 2));
        params.set("stride", cv::dnn::DictValue::arrayInt(stride, 2));
        params.set("pad", cv::dnn::DictValue::arrayInt(pads, 4));
        params.set("num_output", outs);
        params.set("bias_term", c.bias);
        // Weights are laid out as input channels, output channels, kernel height, kernel width.
        params.blobs.push_back(tensor({ins, outs, c.kh, c.kw}, 0.71f));
        if (c.bias) params.blobs.push_back(tensor({outs}, 1.3f));
        cv::Mat own;
        {
            // The scope covers only the creation and run of own; plain below is built from the
            // same params after the scope has ended.
            const OwnLayersScope own_layers;
            own = run(cv::dnn::LayerFactory::createLayerInstance("Deconvolution", params), input);
        }
        const cv::Mat plain = run(cv::dnn::LayerFactory::createLayerInstance("Deconvolution", params), input);
        ASSERT_EQ(own.total(), plain.total());
        for (std::size_t i = 0; i < own.total(); ++i) {
            ASSERT_NEAR(own.ptr<float>()[i], plain.ptr<float>()[i], 1e-5f) << "at " << i;
        }
    }
}

// The runtime's transposed convolution takes no activation; the engine's
// takes a rectifier and a linear step after it all the same, and applies
// them to what it computes.
TEST(DeconvolutionLayer, AppliesTheActivationsFoldedIntoIt) {
    constexpr int ins = 4, outs = 3;
    const cv::Mat input = tensor({1, ins, 5, 7}, 0.29f);
    cv::dnn::LayerParams params;
    params.name = "up";
    params.type = "Deconvolution";
    const int kernel[] = {2, 2}, pads[] = {0, 0, 0, 0};
    params.set("kernel_size", cv::dnn::DictValue::arrayInt(kernel, 2));
    params.set("stride", cv::dnn::DictValue::arrayInt(kernel, 2));
    params.set("pad", cv::dnn::DictValue::arrayInt(pads, 4));
    params.set("num_output", outs);
    params.set("bias_term", true);
    params.blobs.push_back(tensor({ins, outs, 2, 2}, 0.57f));
    params.blobs.push_back(tensor({outs}, 0.9f));
    // The lambda keeps the scope alive only while the engine's layer is created; the returned
    // layer outlives it.
    const cv::Ptr<cv::dnn::Layer> own = [&] {
        const OwnLayersScope own_layers;
        return cv::dnn::LayerFactory::createLayerInstance("Deconvolution", params);
    }();
    cv::dnn::LayerParams relu_params, power_params;
    relu_params.set("negative_slope", 0.1f);
    power_params.set("scale", 2.0f);
    power_params.set("shift", -0.5f);
    // Activations are attached in call order, so the rectifier runs before the linear step.
    ASSERT_TRUE(own->setActivation(cv::dnn::ReLULayer::create(relu_params)));
    ASSERT_TRUE(own->setActivation(cv::dnn::PowerLayer::create(power_params)));
    const cv::Mat activated = run(own, input);
    const cv::Mat plain = run(cv::dnn::LayerFactory::createLayerInstance("Deconvolution", params), input);
    ASSERT_EQ(activated.total(), plain.total());
    for (std::size_t i = 0; i < plain.total(); ++i) {
        const float x = plain.ptr<float>()[i];
        // The leaky rectifier with slope 0.1, then times 2 minus 0.5: x = -1 gives -0.7, and x = 1
        // gives 1.5.
        ASSERT_NEAR(activated.ptr<float>()[i], (x > 0 ? x : 0.1f * x) * 2.0f - 0.5f, 1e-5f) << "at " << i;
    }
}

}  // namespace
}  // namespace inkscan
