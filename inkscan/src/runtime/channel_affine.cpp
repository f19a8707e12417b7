/*
 * Takes the per-channel scale and shift that a following layer offers, checks their form, and
 * folds them into the preceding layer's weights and bias.
 */
#include "runtime/channel_affine.hpp"

namespace inkscan {

bool channel_affine_of(const cv::Ptr<cv::dnn::Layer>& top, std::size_t channels, cv::Mat& scale, cv::Mat& shift) {
    top->getScaleShift(scale, shift);
    // Usable only when something is offered and each offered Mat is continuous float with one
    // value or one per channel; otherwise both are cleared.
    bool usable = !scale.empty() || !shift.empty();
    for (const cv::Mat* m : {&scale, &shift}) {
        if (!m->empty() && (m->type() != CV_32F || !m->isContinuous() || (m->total() != 1 && m->total() != channels))) {
            usable = false;
        }
    }
    if (!usable) scale = shift = cv::Mat();
    return usable;
}

std::span<const float> values_of(const cv::Mat& m) {
    return m.empty() ? std::span<const float>{} : std::span<const float>(m.ptr<float>(), m.total());
}

void fold_channel_affine(std::span<const float> scale, std::span<const float> shift, std::size_t per_channel,
                         float* weights, std::span<float> bias) {
    const auto at = [](std::span<const float> v, std::size_t c, float fallback) {
        if (v.empty()) return fallback;
        return v.size() == 1 ? v[0] : v[c];
    };
    // Each channel's bias becomes bias * scale + shift, so bias 2, scale 0.5, shift 1 give 2;
    // without a scale the weights are left untouched.
    for (std::size_t c = 0; c < bias.size(); ++c) {
        const float s = at(scale, c, 1.0f);
        bias[c] = bias[c] * s + at(shift, c, 0.0f);
        if (scale.empty()) continue;
        float* w = weights + c * per_channel;
        for (std::size_t i = 0; i < per_channel; ++i) w[i] *= s;
    }
}

}  // namespace inkscan
