#pragma once
// Small recognition models built in memory for the tests: input
// [N, 1, height, W], a convolution over `height` rows and 8 columns at a
// stride of 8 (T = floor((W - 8) / 8) + 1 steps), output [T, N, classes].
//
// The scores: the log-softmax of, for the blank, minus 4 times the mean
// brightness of the 8 columns, for `bright_class` plus 4 times it, and -10
// for every other class. So a white stretch of a line reads as
// `bright_class` and black as the blank.

#include <onnx/onnx_pb.h>

#include <optional>
#include <string>
#include <vector>

#include "inkscan/model.hpp"

namespace inkscan::testing {

struct SyntheticRecSpec {
    int classes = 97;
    int bright_class = 5;
    std::optional<int> height = 8;  // nothing: a symbolic height
    bool three_dim_output = true;   // false: leave the [N, classes, 1, T] convolution output
    float bright_bias = 0.0f;       // added to bright_class: reads dimmer stretches as bright too
};

inline void set_dims(onnx::TypeProto* type, const std::vector<std::string>& symbols, const std::vector<long>& sizes) {
    auto* tensor = type->mutable_tensor_type();
    tensor->set_elem_type(onnx::TensorProto::FLOAT);
    auto* shape = tensor->mutable_shape();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto* d = shape->add_dim();
        if (sizes[i] >= 0) {
            d->set_dim_value(sizes[i]);
        } else {
            d->set_dim_param(symbols[i]);
        }
    }
}

inline std::vector<char> synthetic_rec_model_bytes(const SyntheticRecSpec& spec) {
    const int kernel_h = spec.height.value_or(50);
    constexpr int kernel_w = 8;
    onnx::ModelProto model;
    model.set_ir_version(6);
    model.set_producer_name("murkline-tests");
    model.add_opset_import()->set_version(11);
    auto* g = model.mutable_graph();
    g->set_name("synthetic-rec");

    auto* weight = g->add_initializer();
    weight->set_name("w");
    weight->set_data_type(onnx::TensorProto::FLOAT);
    for (long d : {long(spec.classes), 1L, long(kernel_h), long(kernel_w)}) weight->add_dims(d);
    auto* bias = g->add_initializer();
    bias->set_name("b");
    bias->set_data_type(onnx::TensorProto::FLOAT);
    bias->add_dims(spec.classes);
    const float tap = 4.0f / static_cast<float>(kernel_h * kernel_w);
    for (int c = 0; c < spec.classes; ++c) {
        const float w = c == 0 ? -tap : (c == spec.bright_class ? tap : 0.0f);
        for (int i = 0; i < kernel_h * kernel_w; ++i) weight->add_float_data(w);
        bias->add_float_data(c == 0 ? 0.0f : (c == spec.bright_class ? spec.bright_bias : -10.0f));
    }

    auto* conv = g->add_node();
    conv->set_op_type("Conv");
    conv->add_input("lines");
    conv->add_input("w");
    conv->add_input("b");
    conv->add_output("logits");
    auto* ks = conv->add_attribute();
    ks->set_name("kernel_shape");
    ks->set_type(onnx::AttributeProto::INTS);
    ks->add_ints(kernel_h);
    ks->add_ints(kernel_w);
    auto* st = conv->add_attribute();
    st->set_name("strides");
    st->set_type(onnx::AttributeProto::INTS);
    st->add_ints(1);
    st->add_ints(kernel_w);

    auto* lsm = g->add_node();
    lsm->set_op_type("LogSoftmax");
    lsm->add_input("logits");
    lsm->add_output(spec.three_dim_output ? "features" : "scores");
    auto* axis = lsm->add_attribute();
    axis->set_name("axis");
    axis->set_type(onnx::AttributeProto::INT);
    axis->set_i(1);

    if (spec.three_dim_output) {
        auto* tr = g->add_node();
        tr->set_op_type("Transpose");
        tr->add_input("features");
        tr->add_output("t1nc");
        auto* perm = tr->add_attribute();
        perm->set_name("perm");
        perm->set_type(onnx::AttributeProto::INTS);
        for (long p : {3, 0, 2, 1}) perm->add_ints(p);
        auto* shape = g->add_initializer();
        shape->set_name("out_shape");
        shape->set_data_type(onnx::TensorProto::INT64);
        shape->add_dims(3);
        for (long v : {0L, 0L, long(spec.classes)}) shape->add_int64_data(v);
        auto* rs = g->add_node();
        rs->set_op_type("Reshape");
        rs->add_input("t1nc");
        rs->add_input("out_shape");
        rs->add_output("scores");
    }

    auto* in = g->add_input();
    in->set_name("lines");
    set_dims(in->mutable_type(), {"N", "", "H", "W"}, {-1, 1, spec.height ? *spec.height : -1, -1});
    auto* out = g->add_output();
    out->set_name("scores");
    if (spec.three_dim_output) {
        set_dims(out->mutable_type(), {"T", "N", ""}, {-1, -1, spec.classes});
    } else {
        set_dims(out->mutable_type(), {"N", "", "", "T"}, {-1, spec.classes, 1, -1});
    }

    std::string bytes;
    model.SerializeToString(&bytes);
    return std::vector<char>(bytes.begin(), bytes.end());
}

inline Model synthetic_rec_model(const SyntheticRecSpec& spec = {}) {
    auto model = Model::from_bytes(synthetic_rec_model_bytes(spec), "synthetic recognition model");
    if (!model) throw std::runtime_error(model.error());
    return std::move(model).value();
}

}  // namespace inkscan::testing
