#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn/all_layers.hpp>

#include "runtime/elementwise_layers.hpp"

namespace inkscan {
namespace {

cv::Mat tensor(const std::vector<int>& shape, float step) {
    cv::Mat m(static_cast<int>(shape.size()), shape.data(), CV_32F);
    float* p = m.ptr<float>();
    for (std::size_t i = 0; i < m.total(); ++i) p[i] = std::sin(static_cast<float>(i) * step) * 3.0f;
    return m;
}

cv::dnn::MatShape shape_of(const cv::Mat& m) { return cv::dnn::MatShape(m.size.p, m.size.p + m.dims); }

// Runs a layer the way the network does: shapes, finalize, forward.
cv::Mat run(cv::Ptr<cv::dnn::Layer> layer, std::vector<cv::Mat> inputs) {
    std::vector<cv::dnn::MatShape> in_shapes, out_shapes, internal_shapes;
    for (const auto& m : inputs) in_shapes.push_back(shape_of(m));
    layer->getMemoryShapes(in_shapes, 1, out_shapes, internal_shapes);
    std::vector<cv::Mat> outputs{cv::Mat(out_shapes[0], CV_32F, cv::Scalar(-99.0f))}, internals;
    layer->finalize(cv::InputArrayOfArrays(inputs), cv::OutputArrayOfArrays(outputs));
    layer->forward(cv::InputArrayOfArrays(inputs), cv::OutputArrayOfArrays(outputs),
                   cv::OutputArrayOfArrays(internals));
    return outputs[0];
}

void expect_same(const cv::Mat& own, const cv::Mat& runtime) {
    ASSERT_EQ(shape_of(own), shape_of(runtime));
    const float* a = own.ptr<float>();
    const float* b = runtime.ptr<float>();
    for (std::size_t i = 0; i < own.total(); ++i) ASSERT_NEAR(a[i], b[i], 1e-5f) << "at " << i;
}

// Every form of the scale layer in the two networks, against the runtime's
// own layer built from the same parameters.
TEST(ElementwiseLayers, ScaleMatchesTheRuntime) {
    struct Case {
        std::string name;
        bool bias;
        int axis;
        std::vector<cv::Mat> blobs;
        std::vector<cv::Mat> inputs;
    };
    const std::vector<int> nchw{2, 3, 5, 19};
    const Case cases[] = {
        {"per channel with shift", true, 1, {tensor({3}, 0.7f), tensor({3}, 0.3f)}, {tensor(nchw, 0.01f)}},
        {"per channel scale only", false, 1, {tensor({1, 3, 1, 1}, 0.7f)}, {tensor(nchw, 0.01f)}},
        // the factors found over the axes after the first: a shift per channel, a scale per row
        {"shift per channel from the first axis", true, 0, {tensor({1, 3}, 0.4f)}, {tensor({1, 3, 5, 19}, 0.01f)}},
        {"scale per row from the first axis", false, 0, {tensor({1, 5}, 0.4f)}, {tensor({1, 1, 5, 19}, 0.01f)}},
        {"by a second input per image and channel", false, 0, {}, {tensor(nchw, 0.01f), tensor({2, 3, 1, 1}, 0.9f)}},
        {"by a second input value by value", false, 1, {}, {tensor({1, 3, 5, 19}, 0.01f), tensor({1, 3, 5, 19}, 0.02f)}},
        {"plus a second input per channel", true, 1, {}, {tensor(nchw, 0.01f), tensor({1, 3, 1, 1}, 0.5f)}},
        {"a map larger than one stripe", false, 1, {tensor({2}, 0.7f)}, {tensor({1, 2, 200, 300}, 0.001f)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cv::dnn::LayerParams params;
        params.name = "scale";
        params.type = "Scale";
        params.set("bias_term", c.bias);
        params.set("axis", c.axis);
        params.blobs = c.blobs;
        expect_same(run(create_scale_layer(params), c.inputs), run(cv::dnn::ScaleLayer::create(params), c.inputs));
    }
}

// Whole factors, each axis its own; other resizes stay the runtime's.
TEST(ElementwiseLayers, NearestResizeMatchesTheRuntime) {
    struct Case {
        float fy, fx;
        std::string interpolation;
        bool half_pixel;
    };
    const Case cases[] = {
        {2, 2, "nearest", false}, {8, 8, "nearest", false}, {1, 3, "nearest", false},
        {2, 2, "bilinear", false}, {2, 2, "nearest", true},  {1.5f, 2, "nearest", false},
    };
    const cv::Mat input = tensor({2, 3, 7, 11}, 0.05f);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.interpolation << " " << c.fy << " x " << c.fx << " half pixel "
                                          << c.half_pixel);
        cv::dnn::LayerParams params;
        params.name = "resize";
        params.type = "Resize";
        params.set("interpolation", c.interpolation);
        params.set("zoom_factor_y", c.fy);
        params.set("zoom_factor_x", c.fx);
        if (c.half_pixel) params.set("half_pixel_centers", true);
        expect_same(run(create_resize_layer(params), {input}), run(cv::dnn::ResizeLayer::create(params), {input}));
    }
}

// Sums with and without weights, products and maxima of same-shaped
// inputs, against the runtime's own layer.
TEST(ElementwiseLayers, CombiningMatchesTheRuntime) {
    struct Case {
        std::string operation;
        std::vector<float> weights;
        int inputs;
    };
    const Case cases[] = {{"sum", {}, 2}, {"sum", {0.5f, -2.0f, 1.5f}, 3}, {"prod", {}, 3}, {"max", {}, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.operation << " of " << c.inputs << ", " << c.weights.size() << " weights");
        cv::dnn::LayerParams params;
        params.name = "combine";
        params.type = "Eltwise";
        params.set("operation", c.operation);
        if (!c.weights.empty()) params.set("coeff", cv::dnn::DictValue::arrayReal(c.weights.data(), static_cast<int>(c.weights.size())));
        std::vector<cv::Mat> inputs;
        for (int i = 0; i < c.inputs; ++i) inputs.push_back(tensor({2, 3, 9, 21}, 0.01f * static_cast<float>(i + 1)));
        expect_same(run(create_eltwise_layer(params), inputs), run(cv::dnn::EltwiseLayer::create(params), inputs));
    }
}

// Global averages, and sliding maxima down the columns and along the rows
// with windows longer and shorter than the plane, centred, one-sided and
// uneven, of lengths with few and many bits; across rows with a short
// window, with strides or with one-sided padding across, the runtime's own
// layer runs.
TEST(ElementwiseLayers, PoolingMatchesTheRuntime) {
    struct Case {
        std::string pool;
        int kh, kw, pad_top, pad_bottom, pad_left, pad_right, stride;
        bool global;
    };
    const Case cases[] = {
        {"ave", 1, 1, 0, 0, 0, 0, 1, true},    {"max", 35, 1, 34, 0, 0, 0, 1, false}, {"max", 35, 1, 0, 34, 0, 0, 1, false},
        {"max", 3, 1, 1, 1, 0, 0, 1, false},   {"max", 4, 1, 3, 0, 0, 0, 1, false},   {"max", 1, 5, 0, 0, 2, 2, 1, false},
        {"max", 2, 2, 0, 0, 0, 0, 2, false},   {"ave", 3, 1, 1, 1, 0, 0, 1, false},
        {"max", 1, 89, 0, 0, 44, 44, 1, false}, {"max", 1, 9, 0, 0, 4, 4, 1, false}, {"max", 1, 43, 0, 0, 21, 21, 1, false},
        {"max", 1, 12, 0, 0, 11, 0, 1, false},  {"max", 1, 15, 0, 0, 3, 11, 1, false},
    };
    // 70 columns: a whole chunk of 64 and a short one; 13 rows: blocks that
    // do not divide the plane.
    const cv::Mat input = tensor({2, 2, 13, 70}, 0.37f);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pool << " " << c.kh << " x " << c.kw << " pads " << c.pad_top << ","
                                          << c.pad_bottom << "," << c.pad_left << "," << c.pad_right);
        cv::dnn::LayerParams params;
        params.name = "pool";
        params.type = "Pooling";
        params.set("pool", c.pool);
        if (c.global) {
            params.set("global_pooling", true);
        } else {
            const int kernel[] = {c.kh, c.kw}, strides[] = {c.stride, c.stride};
            const int pads[] = {c.pad_top, c.pad_left, c.pad_bottom, c.pad_right};  // as the model importer sets them
            params.set("kernel_size", cv::dnn::DictValue::arrayInt(kernel, 2));
            params.set("stride", cv::dnn::DictValue::arrayInt(strides, 2));
            params.set("pad", cv::dnn::DictValue::arrayInt(pads, 4));
        }
        expect_same(run(create_pooling_layer(params), {input}), run(cv::dnn::PoolingLayer::create(params), {input}));
    }
}

// The activations on layers of their own, against the runtime's: values
// far out on both sides, where the exponential overflows or the clip holds,
// and a tensor whose size is no multiple of a stripe or a vector; the hard
// sigmoids with the networks' parameters; a power other than 1, which stays
// the runtime's.
TEST(ElementwiseLayers, ActivationsMatchTheRuntime) {
    struct Case {
        std::string type;
        float alpha, beta;
        float power = 1.0f;
    };
    const Case cases[] = {{"Sigmoid", 0, 0},        {"HardSigmoid", 0.2f, 0.5f}, {"HardSigmoid", 1e7f, -2e6f},
                          {"ReLU", 0, 0},           {"ReLU", 0.1f, 0},           {"Power", 0, 0},
                          {"Power", 0, 0, 2.0f}};
    cv::Mat input = tensor({2, 3, 7, 1571}, 0.013f);
    float* p = input.ptr<float>();
    for (std::size_t i = 0; i < input.total(); i += 97) p[i] = (i / 97) % 2 ? 120.0f : -120.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + std::to_string(c.alpha) + " " + std::to_string(c.beta) + " power " +
                     std::to_string(c.power));
        cv::dnn::LayerParams params;
        params.name = "act";
        params.type = c.type;
        params.set("alpha", c.alpha);
        params.set("beta", c.beta);
        params.set("negative_slope", c.alpha);
        params.set("scale", -1.5f);
        params.set("shift", 0.25f);
        params.set("power", c.power);
        cv::Ptr<cv::dnn::Layer> own, runtime;
        if (c.type == "Sigmoid") {
            own = create_sigmoid_layer(params);
            runtime = cv::dnn::SigmoidLayer::create(params);
        } else if (c.type == "HardSigmoid") {
            own = create_hard_sigmoid_layer(params);
            runtime = cv::dnn::HardSigmoidLayer::create(params);
            // Folded into the layer before it, it hands the runtime's parameters on.
            const auto hard = own.dynamicCast<cv::dnn::HardSigmoidLayer>();
            ASSERT_FALSE(hard.empty());
            EXPECT_EQ(hard->alpha, c.alpha);
            EXPECT_EQ(hard->beta, c.beta);
        } else if (c.type == "ReLU") {
            own = create_relu_layer(params);
            runtime = cv::dnn::ReLULayer::create(params);
            EXPECT_EQ(own.dynamicCast<cv::dnn::ReLULayer>()->negativeSlope, c.alpha);
        } else {
            own = create_power_layer(params);
            runtime = cv::dnn::PowerLayer::create(params);
        }
        expect_same(run(own, {input}), run(runtime, {input}));
    }
}

}  // namespace
}  // namespace inkscan
