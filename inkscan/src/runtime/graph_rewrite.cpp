#include "runtime/graph_rewrite.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace inkscan {

namespace {

// The initializer holding the 1 that the rewritten sums add, made once.
std::string one_constant(onnx::GraphProto& graph) {
    static const std::string name = "inkscan_simplify_one";
    for (const auto& init : graph.initializer()) {
        if (init.name() == name) return name;
    }
    auto* one = graph.add_initializer();
    one->set_name(name);
    one->set_data_type(onnx::TensorProto::FLOAT);
    one->add_dims(1);
    one->add_float_data(1.0f);
    return name;
}

}  // namespace

bool simplify_graph(onnx::GraphProto& graph) {
    std::unordered_map<std::string, int> producer, uses;
    for (int i = 0; i < graph.node_size(); ++i) {
        for (const auto& out : graph.node(i).output()) producer[out] = i;
        for (const auto& in : graph.node(i).input()) ++uses[in];
    }
    std::unordered_set<std::string> graph_outputs;
    for (const auto& out : graph.output()) graph_outputs.insert(out.name());

    std::string one;  // the constant's name, once one is needed
    bool changed = false;
    for (int i = 0; i < graph.node_size(); ++i) {
        onnx::NodeProto& sum = *graph.mutable_node(i);
        if (sum.op_type() != "Add" || sum.input_size() != 2 || !sum.domain().empty()) continue;
        for (int side = 0; side < 2; ++side) {
            const std::string& x = sum.input(1 - side);
            const std::string& product_out = sum.input(side);
            const auto found = producer.find(product_out);
            if (found == producer.end() || uses[product_out] != 1 || graph_outputs.count(product_out) != 0) continue;
            onnx::NodeProto& product = *graph.mutable_node(found->second);
            if (product.op_type() != "Mul" || product.input_size() != 2 || !product.domain().empty() ||
                product.output_size() != 1 || (product.input(0) != x && product.input(1) != x) || product.input(0) == product.input(1)) {
                continue;
            }
            const std::string s = product.input(0) == x ? product.input(1) : product.input(0);
            const std::string kept_x = x;  // the references above point into nodes about to change
            // The product's node now makes s + 1 under the same output name,
            // which only this sum read; the sum's node multiplies by it.
            product.set_op_type("Add");
            product.clear_input();
            product.add_input(s);
            if (one.empty()) one = one_constant(graph);
            product.add_input(one);
            sum.set_op_type("Mul");
            sum.clear_input();
            sum.add_input(kept_x);
            sum.add_input(product.output(0));
            // A declared shape of the old product would not fit s + 1.
            auto* infos = graph.mutable_value_info();
            for (int v = infos->size() - 1; v >= 0; --v) {
                if (infos->Get(v).name() == product.output(0)) infos->DeleteSubrange(v, 1);
            }
            changed = true;
            break;
        }
    }
    return changed;
}

}  // namespace inkscan
