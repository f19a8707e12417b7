#include "runtime/elementwise_layers.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/dnn/all_layers.hpp>
#include <opencv2/dnn/layer.hpp>

#include "inkscan/worker_pool.hpp"
#include "runtime/activation_chain.hpp"
#include "runtime/elementwise.hpp"
#include "runtime/output_steps.hpp"
#include "runtime/wrapping_layer.hpp"

namespace inkscan {

namespace {

using cv::dnn::Layer;
using cv::dnn::LayerParams;

// About this many values per stripe of work: enough to outweigh handing it
// to a thread, few enough to share a map out among all of them.
constexpr std::size_t stripe_values = std::size_t{1} << 15;

std::size_t product(const cv::Mat& m, int from, int to) {
    std::size_t n = 1;
    for (int d = from; d < to; ++d) n *= static_cast<std::size_t>(m.size[d]);
    return n;
}

// x * scale + shift, as the runtime's scale layer defines it: the factors
// come from the layer's weights or from a second input, one value for the
// whole tensor or one per index over the axes from `axis` on that they
// cover, and are the same for every index before `axis`.
class ChannelScaleLayer : public WrappingLayer<cv::dnn::ScaleLayer> {
public:
    explicit ChannelScaleLayer(const LayerParams& params) : WrappingLayer(cv::dnn::ScaleLayer::create(params), params) {
        cv::dnn::ScaleLayer::operator=(*inner_);  // the form as the runtime read it
    }

    void getScaleShift(cv::Mat& scale, cv::Mat& shift) const override { inner_->getScaleShift(scale, shift); }

private:
    bool run_own(const std::vector<cv::Mat>& inputs, std::vector<cv::Mat>& outputs) override {
        if (inputs.empty() || inputs.size() > 2 || outputs.size() != 1 || mode != "scale") return false;
        const cv::Mat& in = inputs[0];
        cv::Mat& out = outputs[0];
        if (!is_plain_float(in) || !is_plain_float(out) || out.total() != in.total() || in.total() == 0) return false;
        const std::vector<cv::Mat>& weights = inner_->blobs;
        cv::Mat scale, shift;
        if (inputs.size() == 2 && weights.empty()) {
            (hasBias ? shift : scale) = inputs[1];
        } else if (inputs.size() == 1 && weights.size() == 2 && hasBias) {
            scale = weights[0];
            shift = weights[1];
        } else if (inputs.size() == 1 && weights.size() == 1) {
            (hasBias ? shift : scale) = weights[0];
        } else {
            return false;
        }
        for (const cv::Mat* m : {&scale, &shift}) {
            if (!m->empty() && !is_plain_float(*m)) return false;
        }
        const std::size_t count = !scale.empty() ? scale.total() : shift.total();
        if (count == 0 || (!scale.empty() && !shift.empty() && scale.total() != shift.total())) return false;
        const float* s = scale.empty() ? nullptr : scale.ptr<float>();
        const float* b = shift.empty() ? nullptr : shift.ptr<float>();
        const float* src = in.ptr<float>();
        float* dst = out.ptr<float>();

        // The index range the factors run over: from `axis` to where they end.
        std::size_t slices = 1, spatial = in.total();
        if (count > 1) {
            if (axis < 0 || axis >= in.dims) return false;
            std::optional<int> end;
            for (int e = axis + 1; e <= in.dims && !end; ++e) {
                if (product(in, axis, e) == count) end = e;
            }
            if (!end) return false;
            slices = product(in, 0, axis);
            spatial = product(in, *end, in.dims);
        }
        const std::size_t rows = slices * count;
        if (spatial == 1) {  // one factor per value of each slice
            const std::size_t stripes_per_slice = (count + stripe_values - 1) / stripe_values;
            cv::parallel_for_(cv::Range(0, static_cast<int>(slices * stripes_per_slice)), [&](const cv::Range& r) {
                for (int i = r.start; i < r.end; ++i) {
                    const std::size_t slice = static_cast<std::size_t>(i) / stripes_per_slice;
                    const std::size_t first = static_cast<std::size_t>(i) % stripes_per_slice * stripe_values;
                    const std::size_t n = std::min(stripe_values, count - first);
                    const std::size_t at = slice * count + first;
                    scale_each_value(src + at, dst + at, n, s != nullptr ? s + first : nullptr,
                                     b != nullptr ? b + first : nullptr);
                }
            });
            return true;
        }
        // One factor per row of `spatial` values, rows cut into stripes.
        const std::size_t per_row = (spatial + stripe_values - 1) / stripe_values;
        cv::parallel_for_(cv::Range(0, static_cast<int>(rows * per_row)), [&](const cv::Range& r) {
            for (int i = r.start; i < r.end; ++i) {
                const std::size_t row = static_cast<std::size_t>(i) / per_row;
                const std::size_t first = static_cast<std::size_t>(i) % per_row * stripe_values;
                const std::size_t j = count > 1 ? row % count : 0;
                const std::size_t at = row * spatial + first;
                scale_values(src + at, dst + at, std::min(stripe_values, spatial - first), s != nullptr ? s[j] : 1.0f,
                             b != nullptr ? b[j] : 0.0f);
            }
        });
        return true;
    }
};

// The whole factor of a zoom parameter, or none when it is absent or not a
// whole number from 1 to 64.
std::optional<int> whole_zoom(const LayerParams& params, const char* name) {
    if (!params.has(name)) return std::nullopt;
    const double zoom = params.get<double>(name);
    if (!(zoom >= 1.0 && zoom <= 64.0) || std::floor(zoom) != zoom) return std::nullopt;
    return static_cast<int>(zoom);
}

// Nearest-neighbour upsampling by whole factors with the input's pixel
// corners on the output's (the asymmetric transform): every output pixel
// (y, x) is input pixel (y / fy, x / fx).
class NearestUpsampleLayer : public WrappingLayer<cv::dnn::ResizeLayer> {
public:
    NearestUpsampleLayer(const LayerParams& params, int fy, int fx)
        : WrappingLayer(cv::dnn::ResizeLayer::create(params), params), fy_(fy), fx_(fx) {}

private:
    bool run_own(const std::vector<cv::Mat>& inputs, std::vector<cv::Mat>& outputs) override {
        if (inputs.size() != 1 || outputs.size() != 1) return false;
        const cv::Mat& in = inputs[0];
        cv::Mat& out = outputs[0];
        if (!is_plain_float(in) || !is_plain_float(out) || in.dims != 4 || out.dims != 4) return false;
        if (out.size[0] != in.size[0] || out.size[1] != in.size[1] ||
            static_cast<std::int64_t>(out.size[2]) != std::int64_t{in.size[2]} * fy_ ||
            static_cast<std::int64_t>(out.size[3]) != std::int64_t{in.size[3]} * fx_) {
            return false;
        }
        const std::size_t in_h = static_cast<std::size_t>(in.size[2]), in_w = static_cast<std::size_t>(in.size[3]);
        const std::size_t out_w = in_w * static_cast<std::size_t>(fx_);
        const std::size_t rows = product(in, 0, 2) * in_h;  // input rows of every plane
        if (rows == 0 || in_w == 0) return true;
        const float* src = in.ptr<float>();
        float* dst = out.ptr<float>();
        const auto fy = static_cast<std::size_t>(fy_);
        cv::parallel_for_(cv::Range(0, static_cast<int>(rows)), [&](const cv::Range& r) {
            for (int i = r.start; i < r.end; ++i) {
                const auto row = static_cast<std::size_t>(i);
                float* first = dst + row * fy * out_w;
                upsample_row(src + row * in_w, in_w, static_cast<std::size_t>(fx_), first);
                for (std::size_t k = 1; k < fy; ++k) std::copy(first, first + out_w, first + k * out_w);
            }
        }, work_stripes(rows));
        return true;
    }

    int fy_, fx_;
};

// Runs `task(first, n)` over [0, total) in stripes shared out among the threads.
template <class Task>
void in_stripes(std::size_t total, Task task) {
    const std::size_t stripes = (total + stripe_values - 1) / stripe_values;
    cv::parallel_for_(cv::Range(0, static_cast<int>(stripes)), [&](const cv::Range& r) {
        for (int i = r.start; i < r.end; ++i) {
            const std::size_t first = static_cast<std::size_t>(i) * stripe_values;
            task(first, std::min(stripe_values, total - first));
        }
    });
}

// Sums, products and maxima of inputs of one shape, value by value.
class CombiningLayer : public WrappingLayer<cv::dnn::EltwiseLayer> {
public:
    CombiningLayer(const LayerParams& params, Combine op, std::vector<float> weights)
        : WrappingLayer(cv::dnn::EltwiseLayer::create(params), params), op_(op), weights_(std::move(weights)) {}

private:
    bool run_own(const std::vector<cv::Mat>& inputs, std::vector<cv::Mat>& outputs) override {
        if (inputs.size() < 2 || outputs.size() != 1) return false;
        if (!weights_.empty() && weights_.size() != inputs.size()) return false;
        cv::Mat& out = outputs[0];
        if (!is_plain_float(out)) return false;
        for (const auto& in : inputs) {
            if (!is_plain_float(in) || in.dims != out.dims || in.size != out.size) return false;
        }
        const auto weight = [&](std::size_t i) { return weights_.empty() ? 1.0f : weights_[i]; };
        float* dst = out.ptr<float>();
        in_stripes(out.total(), [&](std::size_t first, std::size_t n) {
            combine_values(op_, inputs[0].ptr<float>() + first, weight(0), inputs[1].ptr<float>() + first, weight(1),
                           dst + first, n);
            for (std::size_t i = 2; i < inputs.size(); ++i) {
                combine_values(op_, dst + first, 1.0f, inputs[i].ptr<float>() + first, weight(i), dst + first, n);
            }
        });
        return true;
    }

    Combine op_;
    std::vector<float> weights_;  // of a sum, one per input; none for all 1
};

// An activation on a layer of its own (one the runtime could not fold into
// the layer before it, whose output is also used as it is, or that follows
// a layer that takes none): the runtime computes these value by value, the
// logistic with a scalar exponential. With a vector form (a power only of
// 1, a scale and shift) it runs as output steps; folded into a layer before
// it the runtime's activation does the work, as for any other.
template <class Base>
class VectorActivationLayer : public WrappingLayer<Base> {
public:
    VectorActivationLayer(cv::Ptr<Base> inner, const LayerParams& params) : WrappingLayer<Base>(inner, params) {
        Base::operator=(*inner);  // the parameters as the runtime read them, for the layers that fold it in
        steps_ = output_steps_of(inner);
    }

    void forwardSlice(const float* src, float* dst, int len, std::size_t plane, int cn0, int cn1) const override {
        this->inner_->forwardSlice(src, dst, len, plane, cn0, cn1);
    }

private:
    bool run_own(const std::vector<cv::Mat>& inputs, std::vector<cv::Mat>& outputs) override {
        if (!steps_ || inputs.size() != 1 || outputs.size() != 1) return false;
        const cv::Mat& in = inputs[0];
        cv::Mat& out = outputs[0];
        if (!is_plain_float(in) || !is_plain_float(out) || out.total() != in.total()) return false;
        const float* src = in.ptr<float>();
        float* dst = out.ptr<float>();
        in_stripes(in.total(), [&](std::size_t first, std::size_t n) {
            if (src != dst) std::copy(src + first, src + first + n, dst + first);
            finish_outputs(*steps_, 0.0f, dst + first, n);
        });
        return true;
    }

    std::optional<std::vector<OutputStep>> steps_;
};

// The pooling type numbers of the runtime's layer.
constexpr int max_pooling = 0, average_pooling = 1;

// Global average pooling, and max pooling down the columns or along the rows
// with a stride of 1 whose padding keeps the plane's size (a sliding
// maximum).
class PlanePoolingLayer : public WrappingLayer<cv::dnn::PoolingLayer> {
public:
    explicit PlanePoolingLayer(const LayerParams& params)
        : WrappingLayer(cv::dnn::PoolingLayer::create(params), params) {
        // The pooling as the runtime read it, for whoever asks this layer.
        cv::dnn::PoolingLayer::operator=(*inner_);
    }

private:
    bool run_own(const std::vector<cv::Mat>& inputs, std::vector<cv::Mat>& outputs) override {
        if (inputs.size() != 1 || outputs.size() != 1 || !inner_->padMode.empty()) return false;
        const cv::Mat& in = inputs[0];
        cv::Mat& out = outputs[0];
        if (!is_plain_float(in) || !is_plain_float(out) || in.dims != 4 || out.dims != 4) return false;
        if (out.size[0] != in.size[0] || out.size[1] != in.size[1]) return false;
        const std::size_t planes = product(in, 0, 2), h = static_cast<std::size_t>(in.size[2]),
                          w = static_cast<std::size_t>(in.size[3]);
        if (planes == 0 || h == 0 || w == 0) return false;
        const float* src = in.ptr<float>();
        float* dst = out.ptr<float>();
        if (is_global_average() && out.size[2] == 1 && out.size[3] == 1) {
            cv::parallel_for_(cv::Range(0, static_cast<int>(planes)), [&](const cv::Range& r) {
                for (int p = r.start; p < r.end; ++p) dst[p] = mean_of(src + static_cast<std::size_t>(p) * h * w, h * w);
            });
            return true;
        }
        if (out.size[2] != in.size[2] || out.size[3] != in.size[3]) return false;
        if (slides_along()) {
            const std::size_t before = inner_->pads_begin[1];
            const std::size_t after = inner_->kernel_size[1] - 1 - before;
            const std::size_t rows = planes * h;
            cv::parallel_for_(cv::Range(0, static_cast<int>(rows)), [&](const cv::Range& r) {
                std::vector<float> scratch(w + before + after);
                for (int y = r.start; y < r.end; ++y) {
                    const std::size_t at = static_cast<std::size_t>(y) * w;
                    sliding_max_along(src + at, w, before, after, dst + at, scratch.data());
                }
            }, work_stripes(rows));
            return true;
        }
        if (!slides_down()) return false;
        const std::size_t before = inner_->pads_begin[0];
        const std::size_t after = inner_->kernel_size[0] - 1 - before;
        // A k x 1 kernel slides down the columns, a chunk of them at a time.
        constexpr std::size_t chunk = 64;
        const std::size_t chunks_per_plane = (w + chunk - 1) / chunk;
        cv::parallel_for_(cv::Range(0, static_cast<int>(planes * chunks_per_plane)), [&](const cv::Range& r) {
            std::vector<float> scratch(2 * h * chunk);
            for (int i = r.start; i < r.end; ++i) {
                const std::size_t plane = static_cast<std::size_t>(i) / chunks_per_plane;
                const std::size_t x = static_cast<std::size_t>(i) % chunks_per_plane * chunk;
                const std::size_t at = plane * h * w + x;
                sliding_max_down(src + at, h, w, std::min(chunk, w - x), before, after, dst + at, scratch.data());
            }
        }, work_stripes(planes * chunks_per_plane));
        return true;
    }

    bool is_global_average() const {
        if (inner_->type != average_pooling || !inner_->globalPooling) return false;
        for (bool global : inner_->isGlobalPooling) {
            if (!global) return false;
        }
        return true;
    }

    // Whether this is a stride-1 max pooling along one axis (0 down the
    // columns, 1 along the rows: a kernel of 1 across the other) whose
    // padding keeps the size.
    bool slides(std::size_t axis) const {
        const auto& k = inner_->kernel_size;
        const auto& s = inner_->strides;
        const auto& pb = inner_->pads_begin;
        const auto& pe = inner_->pads_end;
        if (inner_->type != max_pooling || inner_->globalPooling || inner_->computeMaxIdx || k.size() != 2 ||
            s.size() != 2 || pb.size() != 2 || pe.size() != 2 || s[0] != 1 || s[1] != 1) {
            return false;
        }
        const std::size_t across = 1 - axis;
        return k[across] == 1 && pb[across] == 0 && pe[across] == 0 && k[axis] >= 1 &&
               pb[axis] + pe[axis] + 1 == k[axis];
    }

    // Along the rows only with a window long enough for passes over the row
    // to beat the runtime's own, which takes eight outputs at a time but
    // every value of each window.
    static constexpr std::size_t min_row_window = 9;
    bool slides_down() const { return slides(0); }
    bool slides_along() const { return slides(1) && inner_->kernel_size[1] >= min_row_window; }
};

template <class Activation>
cv::Ptr<Layer> own_activation(LayerParams& params) {
    return cv::makePtr<VectorActivationLayer<Activation>>(Activation::create(params), params);
}

}  // namespace

cv::Ptr<Layer> create_scale_layer(LayerParams& params) { return cv::makePtr<ChannelScaleLayer>(params); }

cv::Ptr<Layer> create_eltwise_layer(LayerParams& params) {
    const cv::String operation = params.get<cv::String>("operation", "sum");
    std::optional<Combine> op;
    if (operation == "sum") op = Combine::Sum;
    if (operation == "prod") op = Combine::Product;
    if (operation == "max") op = Combine::Max;
    std::vector<float> weights;
    if (params.has("coeff")) {
        const cv::dnn::DictValue& coeff = params.get("coeff");
        for (int i = 0; i < coeff.size(); ++i) weights.push_back(coeff.get<float>(i));
    }
    const bool same_channels = params.get<cv::String>("output_channels_mode", "same") == "same";
    if (op && same_channels && (weights.empty() || *op == Combine::Sum)) {
        return cv::makePtr<CombiningLayer>(params, *op, std::move(weights));
    }
    return cv::dnn::EltwiseLayer::create(params);
}

cv::Ptr<Layer> create_pooling_layer(LayerParams& params) { return cv::makePtr<PlanePoolingLayer>(params); }

cv::Ptr<Layer> create_sigmoid_layer(LayerParams& params) { return own_activation<cv::dnn::SigmoidLayer>(params); }
cv::Ptr<Layer> create_hard_sigmoid_layer(LayerParams& params) {
    return own_activation<cv::dnn::HardSigmoidLayer>(params);
}
cv::Ptr<Layer> create_relu_layer(LayerParams& params) { return own_activation<cv::dnn::ReLULayer>(params); }
cv::Ptr<Layer> create_power_layer(LayerParams& params) { return own_activation<cv::dnn::PowerLayer>(params); }

cv::Ptr<Layer> create_resize_layer(LayerParams& params) {
    const bool nearest = params.get<cv::String>("interpolation", "") == "nearest";
    const bool plain_corners = !params.get<bool>("align_corners", false) && !params.get<bool>("half_pixel_centers", false);
    const auto fy = whole_zoom(params, "zoom_factor_y"), fx = whole_zoom(params, "zoom_factor_x");
    if (nearest && plain_corners && fy && fx && !params.has("zoom_factor")) {
        return cv::makePtr<NearestUpsampleLayer>(params, *fy, *fx);
    }
    return cv::dnn::ResizeLayer::create(params);
}

}  // namespace inkscan
