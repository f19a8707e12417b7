/*
 * Turns an ONNX model's bytes into the runtime's network and runs it. from_bytes parses the bytes
 * with protobuf to record the inputs the caller feeds and the outputs with their declared shapes.
 * It then simplifies the graph, keeps the re-serialised bytes when that works, and builds the
 * network. Every clone shares those bytes and builds its own network from them. run wraps the
 * caller's tensor, runs the network inside a working-memory scope, and copies out a float result,
 * with per-layer timings on request.
 */
#include "inkscan/model.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>

#include <onnx/onnx_pb.h>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "runtime/graph_rewrite.hpp"
#include "runtime/runtime_layers.hpp"
#include "runtime/runtime_memory.hpp"
#include "runtime/tensor.hpp"

namespace inkscan {

using murkline::make_error;
using murkline::Result;

namespace {

// Protobuf cannot parse messages of 2 GiB or more.
constexpr std::uintmax_t max_model_bytes = std::numeric_limits<int>::max();

// Strips trailing newlines and carriage returns from the exception's text so it can sit inside a
// one-line error message.
std::string runtime_message(const cv::Exception& e) {
    std::string text = e.what();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Returns nullopt when the value has no tensor type or no shape. Example: dims {1, param "batch",
// -1} give of(1), named("batch") and named(""), since a negative value with no parameter gets an
// empty name.
std::optional<std::vector<Dim>> declared_shape(const onnx::ValueInfoProto& value) {
    if (!value.has_type() || !value.type().has_tensor_type()) return std::nullopt;
    const auto& tensor = value.type().tensor_type();
    if (!tensor.has_shape()) return std::nullopt;
    std::vector<Dim> dims;
    dims.reserve(static_cast<std::size_t>(tensor.shape().dim_size()));
    for (const auto& d : tensor.shape().dim()) {
        // Some exporters write -1 for "any size"; that is no fixed size.
        if (d.has_dim_value() && d.dim_value() >= 0) {
            dims.push_back(Dim::of(d.dim_value()));
        } else {
            dims.push_back(Dim::named(d.has_dim_param() ? d.dim_param() : std::string()));
        }
    }
    return dims;
}

// The network of a model file's bytes, on the engine's own layers.
Result<cv::dnn::Net> read_network(const std::vector<char>& bytes, const std::string& label) {
    const OwnLayersScope own_layers;
    try {
        return cv::dnn::readNetFromONNX(bytes.data(), bytes.size());
    } catch (const cv::Exception& e) {
        return make_error("cannot load " + label + ": " + runtime_message(e));
    }
}

}  // namespace

struct Model::Impl {
    std::shared_ptr<const std::vector<char>> bytes;  // shared by clones
    std::string label;
    std::vector<TensorInfo> inputs;
    std::vector<TensorInfo> outputs;
    cv::dnn::Net net;
};

Model::Model(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Model::Model(Model&&) noexcept = default;
Model& Model::operator=(Model&&) noexcept = default;
Model::~Model() = default;

Result<Model> Model::load(const std::filesystem::path& path) {
    const std::string label = path.string();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec) return make_error("cannot read model file " + label + ": " + ec.message());
    if (!std::filesystem::is_regular_file(status)) {
        return make_error("cannot read model file " + label + ": not a regular file");
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return make_error("cannot read model file " + label + ": " + ec.message());
    // file_size is a uintmax_t; anything above INT_MAX is refused before a buffer of that size is
    // allocated.
    if (size > max_model_bytes) return make_error("cannot read model file " + label + ": file is too large");

    std::ifstream in(path, std::ios::binary);
    if (!in) return make_error("cannot read model file " + label + ": " + std::strerror(errno));
    std::vector<char> bytes(static_cast<std::size_t>(size));
    // An empty file skips the read, and from_bytes then reports it as empty.
    if (!bytes.empty() && !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        return make_error("cannot read model file " + label + ": read failed");
    }
    return from_bytes(std::move(bytes), label);
}

Result<Model> Model::from_bytes(std::vector<char> bytes, std::string label) {
    if (bytes.empty()) return make_error(label + " is not an ONNX model: the file is empty");
    if (bytes.size() > max_model_bytes) return make_error(label + " is not an ONNX model: too large");

    onnx::ModelProto proto;
    if (!proto.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) || !proto.has_graph()) {
        return make_error(label + " is not an ONNX model");
    }

    auto impl = std::make_unique<Impl>();
    impl->label = std::move(label);
    const auto& graph = proto.graph();
    // Older exporters list the weights among the graph inputs as well; those
    // are not inputs the caller feeds.
    std::vector<std::string> initializers;
    // Sorted once so that each graph input is found by binary search, rather than by scanning
    // every initializer for each input.
    initializers.reserve(static_cast<std::size_t>(graph.initializer_size()));
    for (const auto& init : graph.initializer()) initializers.push_back(init.name());
    std::sort(initializers.begin(), initializers.end());
    for (const auto& input : graph.input()) {
        if (std::binary_search(initializers.begin(), initializers.end(), input.name())) continue;
        impl->inputs.push_back(TensorInfo{input.name(), declared_shape(input)});
    }
    for (const auto& output : graph.output()) {
        impl->outputs.push_back(TensorInfo{output.name(), declared_shape(output)});
    }

    // The runtime reads the simplified graph, and so do the clones made
    // from these bytes.
    if (simplify_graph(*proto.mutable_graph())) {
        // Inputs and outputs were recorded before simplification, so they stay as the file
        // declares them. The simplified bytes replace the original only if they fit the protobuf
        // limit and serialise; otherwise the original bytes are loaded unchanged.
        const std::size_t size = proto.ByteSizeLong();
        if (size <= max_model_bytes) {
            std::vector<char> simplified(size);
            if (proto.SerializeToArray(simplified.data(), static_cast<int>(size))) bytes = std::move(simplified);
        }
    }

    // Done before any network is built here; clone makes no call of its own, since the Model it
    // copies was made here first.
    install_runtime_allocator();
    if (auto net = read_network(bytes, impl->label)) {
        impl->net = std::move(net).value();
    } else {
        return make_error(net.error());
    }
    if (impl->net.empty()) return make_error("cannot load " + impl->label + ": the runtime returned no network");
    impl->bytes = std::make_shared<const std::vector<char>>(std::move(bytes));
    return Model(std::move(impl));
}

namespace {

// Convolutions by their kernel (weights [out, in / groups, kh, kw]; one
// input channel per group and a kernel larger than one pixel is taken for
// depthwise), other layers by their type.
std::string layer_kind(const cv::dnn::Layer& layer) {
    if (layer.type != "Convolution" || layer.blobs.empty() || layer.blobs[0].dims != 4) return layer.type;
    const cv::Mat& w = layer.blobs[0];
    // Example: weights [32, 1, 3, 3] give "depthwise 3x3" and [64, 32, 1, 1] give "conv 1x1"; [32,
    // 1, 1, 1] also gives "conv 1x1", because a one-pixel kernel is not taken for depthwise.
    const bool depthwise = w.size[1] == 1 && w.size[0] > 1 && w.size[2] * w.size[3] > 1;
    return (depthwise ? "depthwise " : "conv ") + std::to_string(w.size[2]) + "x" + std::to_string(w.size[3]);
}

}  // namespace

// Copies the metadata and shares the byte buffer through the shared_ptr, so a clone costs one
// network build and no second copy of the model bytes. Its network is parsed anew and has its own
// working state.
Result<Model> Model::clone() const {
    auto impl = std::make_unique<Impl>();
    impl->bytes = impl_->bytes;
    impl->label = impl_->label;
    impl->inputs = impl_->inputs;
    impl->outputs = impl_->outputs;
    auto net = read_network(*impl->bytes, impl->label);
    if (!net) return make_error(net.error());
    impl->net = std::move(net).value();
    return Model(std::move(impl));
}

const std::vector<TensorInfo>& Model::inputs() const { return impl_->inputs; }
const std::vector<TensorInfo>& Model::outputs() const { return impl_->outputs; }

Result<Tensor> Model::run(const std::string& input_name, const Tensor& input,
                          const std::string& output_name, RunTiming* timing) {
    if (input.shape.empty() || !input.consistent()) {
        return make_error("input tensor does not match its shape");
    }
    try {
        // The runtime only reads the input; the const_cast lets it wrap the
        // caller's buffer without a copy.
        const cv::Mat blob(static_cast<int>(input.shape.size()), input.shape.data(), CV_32F,
                           const_cast<float*>(input.data.data()));
        cv::Mat out;
        {
            // What the runtime allocates here is this instance's working
            // memory; the result below is the caller's.
            WorkingMemoryScope working(impl_.get());
            impl_->net.setInput(blob, input_name);
            out = impl_->net.forward(output_name);
        }
        if (out.depth() != CV_32F || out.channels() != 1) {
            return make_error("model output is not a float tensor");
        }
        // A non-contiguous result is first copied into one block, so the flat copy below reads its
        // elements in order.
        if (!out.isContinuous()) out = out.clone();

        Tensor result;
        // The result owns copies of the shape and of total() floats, so it stays valid after the
        // network's next run.
        result.shape.assign(out.size.p, out.size.p + out.dims);
        const auto* first = out.ptr<float>();
        result.data.assign(first, first + out.total());
        if (timing != nullptr) {
            std::vector<double> layer_ticks;
            const double freq = cv::getTickFrequency();
            const auto total = impl_->net.getPerfProfile(layer_ticks);
            // Ticks become milliseconds through the tick frequency; for example, 3,000,000 ticks
            // at 1e9 ticks per second give 3 ms.
            timing->total_ms = static_cast<double>(total) * 1000.0 / freq;
            const auto names = impl_->net.getLayerNames();
            timing->layers_ms.clear();
            timing->layer_kinds.clear();
            for (std::size_t i = 0; i < layer_ticks.size(); ++i) {
                timing->layers_ms.emplace_back(i < names.size() ? names[i] : std::string(),
                                               layer_ticks[i] * 1000.0 / freq);
                // The profile leaves out the network's input layer, id 0.
                timing->layer_kinds.push_back(layer_kind(*impl_->net.getLayer(static_cast<int>(i) + 1)));
            }
        }
        return result;
    } catch (const cv::Exception& e) {
        return make_error(runtime_message(e));
    } catch (const std::exception& e) {
        return make_error(e.what());
    }
}

// Frees the working memory kept under this instance's Impl, the same key run's scope uses.
void Model::release_working_memory() { shed_working_memory(impl_.get()); }

}  // namespace inkscan
