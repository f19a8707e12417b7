#pragma once
// Rewrites of a model's graph, before the runtime reads it, into one that
// computes the same values in fewer passes over the tensors.

#include <onnx/onnx_pb.h>

namespace inkscan {

// Rewrites every x + x * s, the product used by nothing else, as
// x * (s + 1): one pass over x instead of a product and a sum (the residual
// channel attention of the detection network, whose tensors are tens of
// megabytes). The values differ from the sum's by rounding alone. Returns
// whether anything changed.
bool simplify_graph(onnx::GraphProto& graph);

}  // namespace inkscan
