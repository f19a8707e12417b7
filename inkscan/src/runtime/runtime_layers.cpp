#include "runtime/runtime_layers.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/hal/hal.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/dnn/all_layers.hpp>
#include <opencv2/dnn/layer.hpp>

#include "inkscan/worker_pool.hpp"
#include "runtime/activation_chain.hpp"
#include "runtime/channel_affine.hpp"
#include "runtime/deconvolution_layer.hpp"
#include "runtime/depthwise_convolution.hpp"
#include "runtime/elementwise_layers.hpp"
#include "runtime/kernel_library.hpp"
#include "runtime/shared_weights.hpp"
#include "runtime/wrapping_layer.hpp"

namespace inkscan {

namespace {

using cv::dnn::ActivationLayer;
using cv::dnn::Layer;
using cv::dnn::LayerParams;
using cv::dnn::MatShape;

// The runtime's own convolution, which takes in at most one activation that
// follows it; this one takes in a whole run of them (in the networks here a
// hardswish and then a scale and shift), so that none of them needs a pass
// of its own over the output.
class ChainingConvolution : public Layer {
public:
    explicit ChainingConvolution(const LayerParams& params) : inner_(cv::dnn::ConvolutionLayer::create(params)) {
        setParamsFrom(params);
    }

    bool getMemoryShapes(const std::vector<MatShape>& inputs, int required_outputs, std::vector<MatShape>& outputs,
                         std::vector<MatShape>& internals) const override {
        return inner_->getMemoryShapes(inputs, required_outputs, outputs, internals);
    }
    bool updateMemoryShapes(const std::vector<MatShape>& inputs) override { return inner_->updateMemoryShapes(inputs); }
    bool supportBackend(int backend) override { return inner_->supportBackend(backend); }
    std::int64_t getFLOPS(const std::vector<MatShape>& inputs, const std::vector<MatShape>& outputs) const override {
        return inner_->getFLOPS(inputs, outputs);
    }
    void finalize(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs) override {
        inner_->finalize(inputs, outputs);
    }
    void forward(cv::InputArrayOfArrays inputs, cv::OutputArrayOfArrays outputs,
                 cv::OutputArrayOfArrays internals) override {
        inner_->forward(inputs, outputs, internals);
    }
    bool tryFuse(cv::Ptr<Layer>& top) override { return inner_->tryFuse(top); }

    bool setActivation(const cv::Ptr<ActivationLayer>& layer) override {
        if (layer.empty()) {
            chain_.reset();
            return inner_->setActivation(layer);
        }
        if (chain_.empty()) {
            auto chain = cv::makePtr<ActivationChain>(layer);
            if (!inner_->setActivation(chain)) return false;
            chain_ = chain;
            return true;
        }
        chain_->add(layer);
        return true;
    }

private:
    cv::Ptr<cv::dnn::BaseConvolutionLayer> inner_;
    cv::Ptr<ActivationChain> chain_;
};

// The inputs and the one output of a layer run, checked to be continuous
// float tensors.
struct FloatTensors {
    std::vector<cv::Mat> inputs, outputs;

    FloatTensors(cv::InputArrayOfArrays inputs_arr, cv::OutputArrayOfArrays outputs_arr, std::size_t input_count) {
        inputs_arr.getMatVector(inputs);
        outputs_arr.getMatVector(outputs);
        CV_Assert(inputs.size() == input_count && outputs.size() == 1);
        for (const cv::Mat* m : {&inputs[0], &inputs.back(), &outputs[0]}) {
            CV_Assert(m->type() == CV_32F && m->isContinuous());
        }
    }
};

// The runtime's general convolution path computes a depthwise layer one
// channel at a time through an im2row buffer; its fast path covers 3 x 3
// kernels only. Larger depthwise kernels come here.
class DepthwiseLayer : public Layer {
public:
    DepthwiseLayer(const LayerParams& params, DepthwiseShape shape) : shape_(shape) { setParamsFrom(params); }

    bool getMemoryShapes(const std::vector<MatShape>& inputs, int, std::vector<MatShape>& outputs,
                         std::vector<MatShape>&) const override {
        CV_Assert(inputs.size() == 1 && inputs[0].size() == 4);
        MatShape out = inputs[0];
        out[2] = shape_.output_h(out[2]);
        out[3] = shape_.output_w(out[3]);
        outputs.assign(1, out);
        return false;
    }

    // Activations that follow are applied while each plane is still in
    // cache, as the runtime does for its own convolutions.
    bool setActivation(const cv::Ptr<ActivationLayer>& layer) override {
        if (layer.empty()) {
            chain_.reset();
            return false;
        }
        ActivationChain::append(chain_, layer);
        return true;
    }

    void forward(cv::InputArrayOfArrays inputs_arr, cv::OutputArrayOfArrays outputs_arr,
                 cv::OutputArrayOfArrays) override {
        FloatTensors tensors(inputs_arr, outputs_arr, 1);
        const cv::Mat& in = tensors.inputs[0];
        cv::Mat& out = tensors.outputs[0];
        CV_Assert(in.dims == 4 && out.dims == 4);
        const int batch = in.size[0], channels = in.size[1], in_h = in.size[2], in_w = in.size[3];
        const int out_h = out.size[2], out_w = out.size[3];
        CV_Assert(channels == blobs[0].size[0] && out.size[0] == batch && out.size[1] == channels);
        CV_Assert(out_h == shape_.output_h(in_h) && out_w == shape_.output_w(in_w));
        if (batch == 0 || channels == 0 || out_h <= 0 || out_w <= 0) return;

        const float* weights = blobs[0].ptr<float>();
        const float* bias = blobs.size() > 1 ? blobs[1].ptr<float>() : nullptr;
        const float* src = in.ptr<float>();
        float* dst = out.ptr<float>();
        const std::size_t in_plane = static_cast<std::size_t>(in_h) * in_w;
        const std::size_t out_plane = static_cast<std::size_t>(out_h) * out_w;
        const std::size_t kernel_size = static_cast<std::size_t>(shape_.kernel_h) * shape_.kernel_w;
        const std::size_t scratch_size = depthwise_scratch_size(shape_, in_h, in_w);
        const int planes = batch * channels;
        const int stripes = work_stripes(static_cast<std::size_t>(planes));
        cv::parallel_for_(cv::Range(0, planes), [&](const cv::Range& range) {
            std::vector<float> scratch(scratch_size);
            for (int p = range.start; p < range.end; ++p) {
                const int c = p % channels;
                float* plane_out = dst + static_cast<std::size_t>(p) * out_plane;
                depthwise_convolve_plane(src + static_cast<std::size_t>(p) * in_plane, in_h, in_w,
                                         weights + static_cast<std::size_t>(c) * kernel_size,
                                         bias != nullptr ? bias[c] : 0.0f, shape_, plane_out, scratch);
                if (!chain_.empty()) {
                    chain_->forwardSlice(plane_out, plane_out, static_cast<int>(out_plane), out_plane, c, c + 1);
                }
            }
        }, stripes);
    }

private:
    DepthwiseShape shape_;
    cv::Ptr<ActivationChain> chain_;
};

// A convolution on the kernel library. The runtime
// folds into it the per-channel scale and shift layers that follow, then the
// whole run of activations after them: those the library knows are applied
// by the library while each block of the output is still in cache, any
// others (and all after them) here, plane by plane.
class KernelConvolutionLayer : public Layer {
public:
    // The library reads the weights in place from the layer's own blobs
    // (which share their data with `params`).
    KernelConvolutionLayer(const LayerParams& params, const ConvolutionGeometry& geometry)
        : conv_(geometry, weights_of(params.blobs[0]),
                params.blobs.size() > 1 ? bias_of(params.blobs[1]) : std::vector<float>{}) {
        setParamsFrom(params);
    }

    bool getMemoryShapes(const std::vector<MatShape>& inputs, int, std::vector<MatShape>& outputs,
                         std::vector<MatShape>&) const override {
        CV_Assert(inputs.size() == 1 && inputs[0].size() == 4);
        const ConvolutionGeometry& g = conv_.geometry();
        CV_Assert(inputs[0][1] == g.in_channels);
        MatShape out = inputs[0];
        out[1] = g.out_channels;
        out[2] = g.output_h(out[2]);
        out[3] = g.output_w(out[3]);
        outputs.assign(1, out);
        return false;
    }

    bool tryFuse(cv::Ptr<Layer>& top) override {
        if (!steps_.empty() || !runtime_steps_.empty()) return false;
        cv::Mat scale, shift;
        if (!channel_affine_of(top, static_cast<std::size_t>(conv_.geometry().out_channels), scale, shift)) return false;
        conv_.fold_affine(values_of(scale), values_of(shift));
        return true;
    }

    bool setActivation(const cv::Ptr<ActivationLayer>& layer) override {
        if (layer.empty()) {
            // The runtime undoes all fusing so before it fuses again (when
            // the input shape changes): back to the model's own weights.
            steps_.clear();
            runtime_steps_.clear();
            conv_ = KernelConvolution(conv_.geometry(), weights_of(blobs[0]),
                                      blobs.size() > 1 ? bias_of(blobs[1]) : std::vector<float>{});
            return false;
        }
        const auto steps = output_steps_of(layer);
        if (steps && runtime_steps_.empty()) {
            steps_.insert(steps_.end(), steps->begin(), steps->end());
            conv_.set_output_steps(steps_);
        } else {
            runtime_steps_.push_back(layer);
        }
        return true;
    }

    void forward(cv::InputArrayOfArrays inputs_arr, cv::OutputArrayOfArrays outputs_arr,
                 cv::OutputArrayOfArrays) override {
        FloatTensors tensors(inputs_arr, outputs_arr, 1);
        const cv::Mat& in = tensors.inputs[0];
        cv::Mat& out = tensors.outputs[0];
        const ConvolutionGeometry& g = conv_.geometry();
        CV_Assert(in.dims == 4 && out.dims == 4);
        const int batch = in.size[0], in_h = in.size[2], in_w = in.size[3];
        CV_Assert(in.size[1] == g.in_channels && out.size[0] == batch && out.size[1] == g.out_channels);
        CV_Assert(out.size[2] == g.output_h(in_h) && out.size[3] == g.output_w(in_w));
        if (out.total() == 0) return;
        if (in.total() == 0) {
            out.setTo(0);  // never in these networks; no kernel call on an empty input
        } else {
            conv_.run(in.ptr<float>(), batch, in_h, in_w, out.ptr<float>());
        }
        if (runtime_steps_.empty()) return;
        const std::size_t plane = static_cast<std::size_t>(out.size[2]) * out.size[3];
        const int planes = batch * g.out_channels;
        float* dst = out.ptr<float>();
        cv::parallel_for_(cv::Range(0, planes), [&](const cv::Range& range) {
            for (int p = range.start; p < range.end; ++p) {
                const int c = p % g.out_channels;
                float* data = dst + static_cast<std::size_t>(p) * plane;
                for (const auto& step : runtime_steps_) {
                    step->forwardSlice(data, data, static_cast<int>(plane), plane, c, c + 1);
                }
            }
        });
    }

private:
    static std::span<const float> weights_of(const cv::Mat& blob) {
        CV_Assert(blob.type() == CV_32F && blob.isContinuous());
        return {blob.ptr<float>(), blob.total()};
    }
    static std::vector<float> bias_of(const cv::Mat& blob) {
        const auto values = weights_of(blob);
        return {values.begin(), values.end()};
    }

    KernelConvolution conv_;
    std::vector<OutputStep> steps_;                      // applied by the library
    std::vector<cv::Ptr<ActivationLayer>> runtime_steps_;  // applied here, after those
};

// The product of two tensors [..., m, n] and [..., n, k] slice by slice: the
// attention's matrix products, which the runtime computes one slice after
// another through a reference BLAS; the kernel library does all at once.
class MatrixProductLayer : public Layer {
public:
    explicit MatrixProductLayer(const LayerParams& params) { setParamsFrom(params); }

    bool getMemoryShapes(const std::vector<MatShape>& inputs, int, std::vector<MatShape>& outputs,
                         std::vector<MatShape>&) const override {
        CV_Assert(inputs.size() == 2);
        const MatShape& a = inputs[0];
        const MatShape& b = inputs[1];
        CV_Assert(a.size() >= 2 && a.size() == b.size());
        const std::size_t dims = a.size();
        for (std::size_t i = 0; i + 2 < dims; ++i) CV_Assert(a[i] == b[i]);
        CV_Assert(a[dims - 1] == b[dims - 2]);
        MatShape out = a;
        out[dims - 1] = b[dims - 1];
        outputs.assign(1, out);
        return false;
    }

    void forward(cv::InputArrayOfArrays inputs_arr, cv::OutputArrayOfArrays outputs_arr,
                 cv::OutputArrayOfArrays) override {
        FloatTensors tensors(inputs_arr, outputs_arr, 2);
        const cv::Mat& a = tensors.inputs[0];
        const cv::Mat& b = tensors.inputs[1];
        cv::Mat& out = tensors.outputs[0];
        const int dims = a.dims;
        CV_Assert(dims >= 2 && b.dims == dims && out.dims == dims);
        const int m = a.size[dims - 2], n = a.size[dims - 1], k = b.size[dims - 1];
        CV_Assert(b.size[dims - 2] == n && out.size[dims - 2] == m && out.size[dims - 1] == k);
        const std::size_t slice_a = static_cast<std::size_t>(m) * n, slice_b = static_cast<std::size_t>(n) * k,
                          slice_out = static_cast<std::size_t>(m) * k;
        if (slice_out == 0) return;
        const std::size_t slices = out.total() / slice_out;
        CV_Assert(a.total() == slices * slice_a && b.total() == slices * slice_b);
        product_.run(a.ptr<float>(), b.ptr<float>(), out.ptr<float>(), slices, m, n, k);
    }

private:
    KernelMatrixProduct product_;
};

// A softmax over the last axis (the recognition network's attention, one
// per head): each row's maximum, the exponentials of the differences on the
// core library's vector code, then their share of the row's sum. The
// runtime's own softmax, which takes one scalar exponential per value,
// serves every other axis and the logarithmic form.
class LastAxisSoftmax : public WrappingLayer<cv::dnn::SoftmaxLayer> {
public:
    explicit LastAxisSoftmax(const LayerParams& params)
        : WrappingLayer(cv::dnn::SoftmaxLayer::create(params), params),
          axis_(params.get<int>("axis", 1)),
          logarithmic_(params.get<bool>("log_softmax", false)) {}

private:
    bool run_own(const std::vector<cv::Mat>& inputs, std::vector<cv::Mat>& outputs) override {
        const bool mine = inputs.size() == 1 && outputs.size() == 1 && inputs[0].dims >= 1 && !logarithmic_ &&
                          (axis_ == -1 || axis_ == inputs[0].dims - 1) && is_plain_float(inputs[0]) &&
                          is_plain_float(outputs[0]) && outputs[0].total() == inputs[0].total();
        if (!mine) return false;
        const cv::Mat& in = inputs[0];
        const auto length = static_cast<std::size_t>(in.size[in.dims - 1]);
        if (in.total() == 0 || length == 0) return true;
        const std::size_t rows = in.total() / length;
        const float* src = in.ptr<float>();
        float* dst = outputs[0].ptr<float>();
        cv::parallel_for_(cv::Range(0, static_cast<int>(rows)), [&](const cv::Range& range) {
            for (int r = range.start; r < range.end; ++r) {
                const float* x = src + static_cast<std::size_t>(r) * length;
                float* y = dst + static_cast<std::size_t>(r) * length;
                const float top = *std::max_element(x, x + length);
                for (std::size_t i = 0; i < length; ++i) y[i] = x[i] - top;
                cv::hal::exp32f(y, y, static_cast<int>(length));
                float sum = 0.0f;
                for (std::size_t i = 0; i < length; ++i) sum += y[i];
                const float share = 1.0f / sum;
                for (std::size_t i = 0; i < length; ++i) y[i] *= share;
            }
        });
        return true;
    }

    int axis_;
    bool logarithmic_;
};

cv::Ptr<Layer> create_softmax(LayerParams& params) { return cv::makePtr<LastAxisSoftmax>(params); }

// Reads an integer pair parameter: absent gives `fallback`, one value
// applies to both axes.
std::optional<std::pair<int, int>> pair_param(const LayerParams& params, const char* name, int fallback) {
    if (!params.has(name)) return std::pair{fallback, fallback};
    const cv::dnn::DictValue& value = params.get(name);
    if (value.size() == 1) return std::pair{value.get<int>(0), value.get<int>(0)};
    if (value.size() == 2) return std::pair{value.get<int>(0), value.get<int>(1)};
    return std::nullopt;
}

// The depthwise layer this engine runs itself, when `params` describe one:
// weights [C, 1, kh, kw] in C groups, a kernel larger than 3 x 3, no
// dilation, the same padding on both sides of each axis.
std::optional<DepthwiseShape> own_depthwise_shape(const LayerParams& params) {
    if (params.blobs.empty() || params.has("pad_mode")) return std::nullopt;
    const cv::Mat& weights = params.blobs[0];
    if (weights.dims != 4 || weights.type() != CV_32F || weights.size[1] != 1) return std::nullopt;
    const int channels = weights.size[0];
    if (channels < 2 || params.get<int>("group", 1) != channels || params.get<int>("num_output", 0) != channels) {
        return std::nullopt;
    }
    if (params.blobs.size() > 1 && params.blobs[1].total() != static_cast<std::size_t>(channels)) return std::nullopt;
    if (params.blobs.size() > 1 && params.blobs[1].type() != CV_32F) return std::nullopt;
    if (!params.has("kernel_size") || params.get("kernel_size").size() != 2) return std::nullopt;

    DepthwiseShape shape;
    shape.kernel_h = weights.size[2];
    shape.kernel_w = weights.size[3];
    if (shape.kernel_h * shape.kernel_w <= 9) return std::nullopt;
    const auto stride = pair_param(params, "stride", 1);
    const auto dilation = pair_param(params, "dilation", 1);
    if (!stride || !dilation || *dilation != std::pair{1, 1}) return std::nullopt;
    shape.stride_h = stride->first;
    shape.stride_w = stride->second;
    if (params.has("pad")) {
        const cv::dnn::DictValue& pad = params.get("pad");
        if (pad.size() == 4) {  // top, left, bottom, right
            if (pad.get<int>(0) != pad.get<int>(2) || pad.get<int>(1) != pad.get<int>(3)) return std::nullopt;
            shape.pad_h = pad.get<int>(0);
            shape.pad_w = pad.get<int>(1);
        } else {
            const auto both = pair_param(params, "pad", 0);
            if (!both) return std::nullopt;
            shape.pad_h = both->first;
            shape.pad_w = both->second;
        }
    }
    if (!shape.valid()) return std::nullopt;
    return shape;
}

// The geometry of a convolution the kernel library runs, read by the
// runtime's own layer from `params` so that both read them alike; none for
// a layer the library cannot take (sizes chosen by a padding mode, weights
// that are computed).
std::optional<ConvolutionGeometry> kernel_geometry(const LayerParams& params) {
    if (params.blobs.empty() || params.has("pad_mode")) return std::nullopt;
    const cv::Mat& weights = params.blobs[0];
    if (weights.dims != 4 || weights.type() != CV_32F || !weights.isContinuous()) return std::nullopt;
    cv::Ptr<cv::dnn::BaseConvolutionLayer> parsed;
    try {
        parsed = cv::dnn::ConvolutionLayer::create(params);
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
    if (parsed->kernel_size.size() != 2 || parsed->strides.size() != 2 || parsed->dilations.size() != 2 ||
        parsed->pads_begin.size() != 2 || parsed->pads_end.size() != 2 || !parsed->padMode.empty()) {
        return std::nullopt;
    }
    ConvolutionGeometry g;
    g.groups = params.get<int>("group", 1);
    if (g.groups < 1) return std::nullopt;
    auto as_int = [](std::size_t v) { return v > 1u << 20 ? -1 : static_cast<int>(v); };
    g.kernel_h = as_int(parsed->kernel_size[0]);
    g.kernel_w = as_int(parsed->kernel_size[1]);
    g.stride_h = as_int(parsed->strides[0]);
    g.stride_w = as_int(parsed->strides[1]);
    g.dilation_h = as_int(parsed->dilations[0]);
    g.dilation_w = as_int(parsed->dilations[1]);
    g.pad_top = as_int(parsed->pads_begin[0]);
    g.pad_left = as_int(parsed->pads_begin[1]);
    g.pad_bottom = as_int(parsed->pads_end[0]);
    g.pad_right = as_int(parsed->pads_end[1]);
    if (weights.size[2] != g.kernel_h || weights.size[3] != g.kernel_w) return std::nullopt;
    g.out_channels = weights.size[0];
    g.in_channels = weights.size[1] * g.groups;
    if (params.get<int>("num_output", g.out_channels) != g.out_channels || !g.valid()) return std::nullopt;
    if (params.blobs.size() > 2) return std::nullopt;
    if (params.blobs.size() == 2) {
        const cv::Mat& bias = params.blobs[1];
        if (bias.type() != CV_32F || !bias.isContinuous() || bias.total() != static_cast<std::size_t>(g.out_channels)) {
            return std::nullopt;
        }
    }
    return g;
}

// The kernel library runs the 1 x 1 convolutions over whole planes, most
// of both networks' work, and the dense 3 x 3 ones of stride 1, as matrix
// products on the runtime's own layout. Its other convolutions need its
// blocked layout, and reordering into it and back costs more than they save
// on the detection network's large planes; the runtime's strided and
// depthwise 3 x 3 paths and the engine's own depthwise kernel stay.
cv::Ptr<Layer> create_convolution(LayerParams& params) {
    if (const auto g = kernel_geometry(params); g && KernelConvolution::runs_on_plain_layout(*g)) {
        return cv::makePtr<KernelConvolutionLayer>(params, *g);
    }
    if (const auto shape = own_depthwise_shape(params)) return cv::makePtr<DepthwiseLayer>(params, *shape);
    return cv::makePtr<ChainingConvolution>(params);
}

// Fully connected layers carry their weights; a product of two computed
// tensors carries none.
cv::Ptr<Layer> create_inner_product(LayerParams& params) {
    if (params.blobs.empty()) return cv::makePtr<MatrixProductLayer>(params);
    return cv::dnn::InnerProductLayer::create(params);
}

struct OwnLayer {
    const char* type;
    cv::dnn::LayerFactory::Constructor create;
};

// The layer `create` makes, holding weights that every other model
// instance with the same weights shares.
template <cv::dnn::LayerFactory::Constructor create>
cv::Ptr<Layer> with_shared_weights(LayerParams& params) {
    // The runtime keeps these parameters for the layer's life: the copy
    // the model file's reading made goes once the reading ends.
    for (cv::Mat& blob : params.blobs) blob = shared_weights(blob);
    return create(params);
}

const OwnLayer own_layers[] = {
    {"Convolution", with_shared_weights<create_convolution>},
    {"InnerProduct", with_shared_weights<create_inner_product>},
    {"Softmax", create_softmax},
    {"Scale", with_shared_weights<create_scale_layer>},
    {"Resize", create_resize_layer},
    {"Eltwise", create_eltwise_layer},
    {"Pooling", create_pooling_layer},
    {"Deconvolution", with_shared_weights<create_deconvolution_layer>},
    {"Sigmoid", create_sigmoid_layer},
    {"HardSigmoid", create_hard_sigmoid_layer},
    {"ReLU", create_relu_layer},
    {"Power", create_power_layer},
};

std::mutex scopes_mutex;
int open_scopes = 0;

}  // namespace

OwnLayersScope::OwnLayersScope() {
    std::lock_guard lock(scopes_mutex);
    if (open_scopes++ == 0) {
        for (const auto& layer : own_layers) cv::dnn::LayerFactory::registerLayer(layer.type, layer.create);
    }
}

OwnLayersScope::~OwnLayersScope() {
    std::lock_guard lock(scopes_mutex);
    // The factory keeps earlier registrations beneath later ones: taking
    // ours out leaves the built-in ones.
    if (--open_scopes == 0) {
        for (const auto& layer : own_layers) cv::dnn::LayerFactory::unregisterLayer(layer.type);
    }
}

}  // namespace inkscan
