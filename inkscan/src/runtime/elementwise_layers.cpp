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

#include "runtime/elementwise.hpp"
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

bool is_plain_float(const cv::Mat& m) { return m.type() == CV_32F && m.isContinuous(); }

// x * scale + shift, as the runtime's scale layer defines it: the factors
// come from the layer's weights or from a second input, one value for the
// whole tensor or one per index over the axes from `axis` on that they
// cover, and are the same for every index before `axis`.
class ChannelScaleLayer : public WrappingLayer<cv::dnn::ScaleLayer> {
public:
    explicit ChannelScaleLayer(const LayerParams& params) : WrappingLayer(cv::dnn::ScaleLayer::create(params), params) {
        hasBias = inner_->hasBias;
        axis = inner_->axis;
        mode = inner_->mode;
    }

    void getScaleShift(cv::Mat& scale, cv::Mat& shift) const override { inner_->getScaleShift(scale, shift); }
    // Whatever the runtime fuses in, its own layer then computes.
    bool tryFuse(cv::Ptr<Layer>& top) override { return delegated_ |= inner_->tryFuse(top); }
    bool setActivation(const cv::Ptr<cv::dnn::ActivationLayer>& layer) override {
        return delegated_ |= inner_->setActivation(layer);
    }

private:
    bool run_own(const std::vector<cv::Mat>& inputs, std::vector<cv::Mat>& outputs) override {
        if (delegated_ || inputs.empty() || inputs.size() > 2 || outputs.size() != 1 || mode != "scale") return false;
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

    bool delegated_ = false;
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
        const int stripes = static_cast<int>(std::min<std::size_t>(rows, 4 * static_cast<std::size_t>(cv::getNumThreads())));
        cv::parallel_for_(cv::Range(0, static_cast<int>(rows)), [&](const cv::Range& r) {
            for (int i = r.start; i < r.end; ++i) {
                const auto row = static_cast<std::size_t>(i);
                float* first = dst + row * fy * out_w;
                upsample_row(src + row * in_w, in_w, static_cast<std::size_t>(fx_), first);
                for (std::size_t k = 1; k < fy; ++k) std::copy(first, first + out_w, first + k * out_w);
            }
        }, std::max(stripes, 1));
        return true;
    }

    int fy_, fx_;
};

}  // namespace

cv::Ptr<Layer> create_scale_layer(LayerParams& params) { return cv::makePtr<ChannelScaleLayer>(params); }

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
