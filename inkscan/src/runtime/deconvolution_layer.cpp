#include "runtime/deconvolution_layer.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn/all_layers.hpp>
#include <opencv2/dnn/layer.hpp>

#include "inkscan/worker_pool.hpp"
#include "runtime/activation_chain.hpp"
#include "runtime/channel_affine.hpp"
#include "runtime/kernel_library.hpp"
#include "runtime/wrapping_layer.hpp"

namespace inkscan {

namespace {

using cv::dnn::ActivationLayer;
using cv::dnn::Layer;
using cv::dnn::LayerParams;

// A transposed convolution whose kernel is its stride, without padding (the
// detection head's 2 x 2 upsampling steps): every input pixel writes a block
// of output pixels of its own, so the layer is one matrix product, weights
// [out * kh * kw, in] times the image [in, h * w], whose rows are laid out
// block by block with the bias and the folded activations applied as each
// output row is written. The runtime sums such products through a scalar
// column-to-image pass on one thread.
class PixelBlockDeconvolution : public WrappingLayer<cv::dnn::BaseConvolutionLayer> {
public:
    PixelBlockDeconvolution(const LayerParams& params, int kh, int kw)
        : WrappingLayer(cv::dnn::DeconvolutionLayer::create(params), params), kh_(kh), kw_(kw) {
        // The geometry as the runtime read it, for whoever asks this layer.
        cv::dnn::BaseConvolutionLayer::operator=(*inner_);
        ins_ = blobs[0].size[0];
        outs_ = blobs[0].size[1];
        use_model_weights();
    }

    bool tryFuse(cv::Ptr<Layer>& top) override {
        if (!chain_.empty()) return false;  // a scale after the activations is no longer linear in the weights
        cv::Mat scale, shift;
        if (!channel_affine_of(top, static_cast<std::size_t>(outs_), scale, shift) || !inner_->tryFuse(top)) return false;
        // taps_ holds each output channel's kh * kw rows together.
        fold_channel_affine(values_of(scale), values_of(shift), static_cast<std::size_t>(kh_) * kw_ * ins_, taps_.data(),
                            bias_);
        return true;
    }

    // The runtime's transposed convolution takes no activation: this layer
    // keeps them, applies them as it writes its output rows and, where the
    // runtime's layer computes instead of it, to that layer's output.
    bool setActivation(const cv::Ptr<ActivationLayer>& layer) override {
        if (layer.empty()) {  // the runtime undoes its fusing: back to the model's weights
            chain_.reset();
            use_model_weights();
            return inner_->setActivation(layer);
        }
        ActivationChain::append(chain_, layer);
        return true;
    }

    // The runtime's layer takes the same folded scale as this one and no
    // activation, so it computes only where this one does not, and the chain
    // follows it.
    void forward(cv::InputArrayOfArrays inputs_arr, cv::OutputArrayOfArrays outputs_arr,
                 cv::OutputArrayOfArrays internals_arr) override {
        std::vector<cv::Mat> inputs, outputs;
        inputs_arr.getMatVector(inputs);
        outputs_arr.getMatVector(outputs);
        if (run_own(inputs, outputs)) return;
        inner_->forward(inputs_arr, outputs_arr, internals_arr);
        if (chain_.empty()) return;
        outputs_arr.getMatVector(outputs);
        for (cv::Mat& out : outputs) {
            CV_Assert(is_plain_float(out) && out.dims == 4);
            const auto plane = static_cast<std::size_t>(out.size[2]) * static_cast<std::size_t>(out.size[3]);
            const auto channels = static_cast<std::size_t>(out.size[1]);
            float* data = out.ptr<float>();
            parallel_for_each(static_cast<std::size_t>(out.size[0]) * channels, [&](std::size_t p) {
                const int c = static_cast<int>(p % channels);
                chain_->forwardSlice(data + p * plane, data + p * plane, static_cast<int>(plane), plane, c, c + 1);
            });
        }
    }

private:
    // taps_ row (co * kh + ky) * kw + kx holds weights [ci][co][ky][kx] over ci.
    void use_model_weights() {
        const cv::Mat& w = blobs[0];
        const auto ins = static_cast<std::size_t>(ins_), outs = static_cast<std::size_t>(outs_);
        const std::size_t block = static_cast<std::size_t>(kh_) * kw_;
        const float* model = w.ptr<float>();
        taps_.assign(outs * block * ins, 0.0f);
        for (std::size_t ci = 0; ci < ins; ++ci) {
            for (std::size_t co = 0; co < outs; ++co) {
                for (std::size_t t = 0; t < block; ++t) taps_[(co * block + t) * ins + ci] = model[(ci * outs + co) * block + t];
            }
        }
        bias_.assign(outs, 0.0f);
        if (blobs.size() > 1) std::copy_n(blobs[1].ptr<float>(), outs, bias_.begin());
    }

    bool run_own(const std::vector<cv::Mat>& inputs, std::vector<cv::Mat>& outputs) override {
        if (inputs.size() != 1 || outputs.size() != 1) return false;
        const cv::Mat& in = inputs[0];
        cv::Mat& out = outputs[0];
        if (!is_plain_float(in) || !is_plain_float(out) || in.dims != 4 || out.dims != 4 || in.size[1] != ins_ || out.size[0] != in.size[0] || out.size[1] != outs_ ||
            std::int64_t{out.size[2]} != std::int64_t{in.size[2]} * kh_ ||
            std::int64_t{out.size[3]} != std::int64_t{in.size[3]} * kw_) {
            return false;
        }
        const auto batch = static_cast<std::size_t>(in.size[0]), h = static_cast<std::size_t>(in.size[2]),
                   w = static_cast<std::size_t>(in.size[3]);
        if (batch == 0 || h == 0 || w == 0) return true;
        const auto ins = static_cast<std::size_t>(ins_), outs = static_cast<std::size_t>(outs_);
        const auto kh = static_cast<std::size_t>(kh_), kw = static_cast<std::size_t>(kw_);
        const std::size_t rows = outs * kh * kw, out_w = w * kw, out_plane = h * kh * out_w;
        const float* src = in.ptr<float>();
        float* dst = out.ptr<float>();
        // One input row of one image a task: its products, then its output rows.
        parallel_for_each(batch * h, [&](std::size_t task) {
            const std::size_t image = task / h, y = task % h;
            thread_local std::vector<float> products;
            products.resize(rows * w);
            KernelMatrixProduct::run_block(taps_.data(), src + image * ins * h * w + y * w, products.data(), rows, ins, w,
                                           h * w, w);
            for (std::size_t co = 0; co < outs; ++co) {
                for (std::size_t ky = 0; ky < kh; ++ky) {
                    float* row = dst + image * outs * out_plane + co * out_plane + (y * kh + ky) * out_w;
                    for (std::size_t kx = 0; kx < kw; ++kx) {
                        const float* p = products.data() + ((co * kh + ky) * kw + kx) * w;
                        for (std::size_t x = 0; x < w; ++x) row[x * kw + kx] = p[x] + bias_[co];
                    }
                    if (!chain_.empty()) {
                        const int c = static_cast<int>(co);
                        chain_->forwardSlice(row, row, static_cast<int>(out_w), out_w, c, c + 1);
                    }
                }
            }
        });
        return true;
    }

    int kh_, kw_, ins_ = 0, outs_ = 0;
    std::vector<float> taps_, bias_;
    cv::Ptr<ActivationChain> chain_;
};

}  // namespace

// The transposed convolution this engine runs itself, when `params` describe
// one: kernel equal to stride, no padding, dilation or groups, weights [in,
// out, kh, kw].
cv::Ptr<Layer> create_deconvolution_layer(LayerParams& params) {
    const auto plain = [&]() -> cv::Ptr<Layer> { return cv::dnn::DeconvolutionLayer::create(params); };
    if (params.blobs.empty() || params.has("pad_mode") || params.get<int>("group", 1) != 1) return plain();
    const cv::Mat& weights = params.blobs[0];
    if (weights.dims != 4 || weights.type() != CV_32F || !weights.isContinuous()) return plain();
    if (params.blobs.size() > 2 ||
        (params.blobs.size() == 2 && (params.blobs[1].type() != CV_32F || !params.blobs[1].isContinuous() ||
                                      params.blobs[1].total() != static_cast<std::size_t>(weights.size[1])))) {
        return plain();
    }
    cv::Ptr<cv::dnn::BaseConvolutionLayer> parsed;
    try {
        parsed = cv::dnn::DeconvolutionLayer::create(params);
    } catch (const cv::Exception&) {
        return plain();
    }
    const auto all = [](const std::vector<std::size_t>& v, std::size_t value) {
        return std::all_of(v.begin(), v.end(), [&](std::size_t x) { return x == value; });
    };
    if (parsed->kernel_size.size() != 2 || parsed->strides != parsed->kernel_size || !all(parsed->pads_begin, 0) ||
        !all(parsed->pads_end, 0) || !all(parsed->dilations, 1) || !all(parsed->adjust_pads, 0) ||
        !parsed->padMode.empty() || parsed->numOutput != weights.size[1] ||
        static_cast<std::size_t>(weights.size[2]) != parsed->kernel_size[0] ||
        static_cast<std::size_t>(weights.size[3]) != parsed->kernel_size[1] || parsed->kernel_size[0] > 16 ||
        parsed->kernel_size[1] > 16) {
        return plain();
    }
    return cv::makePtr<PixelBlockDeconvolution>(params, static_cast<int>(parsed->kernel_size[0]),
                                                static_cast<int>(parsed->kernel_size[1]));
}

}  // namespace inkscan
