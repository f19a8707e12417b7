/*
 * Tests simplify_graph on small ONNX models built in memory. model_of builds a graph with inputs x
 * and s and a chain of named nodes, ops lists node op types in graph order, and run serializes a
 * model, loads it with OpenCV's DNN reader, feeds fixed data and returns one output. The first
 * test rewrites each operand order of x + x * s and compares op lists and values; the second
 * checks that other patterns come back unchanged.
 */
#include "runtime/graph_rewrite.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/dnn.hpp>

#include "synthetic_rec_model.hpp"

namespace inkscan {
namespace {

// x [1, 3, 4, 5] and s [1, 3, 1, 1] in; `nodes` as (op, inputs, output).
struct Node {
    std::string op;
    std::vector<std::string> inputs;
    std::string output;
};

// Each node is named after its output, so node names are unique only when outputs are; every graph
// output is declared with x's shape.
onnx::ModelProto model_of(const std::vector<Node>& nodes, const std::vector<std::string>& outputs) {
    onnx::ModelProto model;
    model.set_ir_version(6);
    model.add_opset_import()->set_version(11);
    auto* g = model.mutable_graph();
    g->set_name("rewrite");
    auto* x = g->add_input();
    x->set_name("x");
    testing::set_dims(x->mutable_type(), {}, {1, 3, 4, 5});
    auto* s = g->add_input();
    s->set_name("s");
    testing::set_dims(s->mutable_type(), {}, {1, 3, 1, 1});
    for (const auto& n : nodes) {
        auto* node = g->add_node();
        node->set_op_type(n.op);
        node->set_name(n.output);
        for (const auto& in : n.inputs) node->add_input(in);
        node->add_output(n.output);
    }
    for (const auto& name : outputs) {
        auto* out = g->add_output();
        out->set_name(name);
        testing::set_dims(out->mutable_type(), {}, {1, 3, 4, 5});
    }
    return model;
}

std::vector<std::string> ops(const onnx::ModelProto& model) {
    std::vector<std::string> result;
    for (const auto& node : model.graph().node()) result.push_back(node.op_type());
    return result;
}

// Serializing and reading back means both the original and the rewritten graph go through the same
// loader.
cv::Mat run(const onnx::ModelProto& model, const std::string& output) {
    std::string bytes;
    model.SerializeToString(&bytes);
    cv::dnn::Net net = cv::dnn::readNetFromONNX(bytes.data(), bytes.size());
    const int x_shape[] = {1, 3, 4, 5}, s_shape[] = {1, 3, 1, 1};
    cv::Mat x(4, x_shape, CV_32F), s(4, s_shape, CV_32F);
    // x follows 4 * sin(0.7 i), spanning negative and positive values; s is 0.25, 0.55 and 0.85
    // for the three channels, so s + 1 is never zero.
    for (std::size_t i = 0; i < x.total(); ++i) x.ptr<float>()[i] = std::sin(static_cast<float>(i) * 0.7f) * 4.0f;
    for (std::size_t i = 0; i < s.total(); ++i) s.ptr<float>()[i] = 0.25f + 0.3f * static_cast<float>(i);
    net.setInput(x, "x");
    net.setInput(s, "s");
    // The clone gives the caller its own buffer, not one the net's layers wrote into.
    return net.forward(output).clone();
}

// x + x * s, in either order of either operation, becomes x * (s + 1),
// with the same values; the graph's outputs keep their names.
TEST(GraphRewrite, AResidualScaleBecomesOneProduct) {
    // Four graphs: each order of the product's operands with each order of the sum's.
    for (const bool product_first : {true, false}) {
        for (const bool x_first : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "product first " << product_first << ", x first " << x_first);
            const std::vector<std::string> mul_in = x_first ? std::vector<std::string>{"x", "s"}
                                                            : std::vector<std::string>{"s", "x"};
            const std::vector<std::string> add_in = product_first ? std::vector<std::string>{"xs", "x"}
                                                                  : std::vector<std::string>{"x", "xs"};
            const onnx::ModelProto original = model_of({{"Mul", mul_in, "xs"}, {"Add", add_in, "y"}}, {"y"});
            onnx::ModelProto rewritten = original;
            ASSERT_TRUE(simplify_graph(*rewritten.mutable_graph()));
            // The sum s + 1 must precede the product that reads it, hence Add before Mul.
            EXPECT_EQ(ops(rewritten), (std::vector<std::string>{"Add", "Mul"}));
            // A second pass must not match the rewritten product again.
            EXPECT_FALSE(simplify_graph(*rewritten.mutable_graph()));  // nothing left to rewrite
            const cv::Mat expected = run(original, "y"), got = run(rewritten, "y");
            ASSERT_EQ(expected.total(), got.total());
            for (std::size_t i = 0; i < got.total(); ++i) {
                ASSERT_NEAR(got.ptr<float>()[i], expected.ptr<float>()[i], 1e-5f) << "at " << i;
            }
        }
    }
}

// A product that something else reads, or that the graph gives out, stays;
// so does a sum of some other tensor and a product, and a square.
TEST(GraphRewrite, LeavesEveryOtherSumAlone) {
    // Models in order: xs also read by z, xs a graph output, a sum of r rather than x, and x * x.
    const std::vector<onnx::ModelProto> models = {
        model_of({{"Mul", {"x", "s"}, "xs"}, {"Add", {"x", "xs"}, "y"}, {"Add", {"xs", "xs"}, "z"}}, {"y", "z"}),
        model_of({{"Mul", {"x", "s"}, "xs"}, {"Add", {"x", "xs"}, "y"}}, {"y", "xs"}),
        model_of({{"Relu", {"x"}, "r"}, {"Mul", {"x", "s"}, "xs"}, {"Add", {"r", "xs"}, "y"}}, {"y"}),
        model_of({{"Mul", {"x", "x"}, "xx"}, {"Add", {"x", "xx"}, "y"}}, {"y"}),
    };
    for (std::size_t i = 0; i < models.size(); ++i) {
        onnx::ModelProto copy = models[i];
        // Returning false must also leave the node list exactly as it was.
        EXPECT_FALSE(simplify_graph(*copy.mutable_graph())) << "model " << i;
        EXPECT_EQ(ops(copy), ops(models[i])) << "model " << i;
    }
}

}  // namespace
}  // namespace inkscan
