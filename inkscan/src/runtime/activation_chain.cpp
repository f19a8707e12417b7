/*
 * Turns runtime activation layers into output steps where they have a vector form and chains
 * several activations into one layer. Step-form activations in a row share one stage, while every
 * other activation keeps a stage of its own. forwardSlice runs the stages in order, the first
 * reading src and every later one working in place on dst.
 */
#include "runtime/activation_chain.hpp"

#include <algorithm>

namespace inkscan {

std::optional<std::vector<OutputStep>> output_steps_of(const cv::Ptr<cv::dnn::ActivationLayer>& layer) {
    using Kind = OutputStep::Kind;
    // ReLU's negative slope becomes the step's alpha.
    if (auto relu = layer.dynamicCast<cv::dnn::ReLULayer>()) return std::vector{OutputStep{Kind::Relu, relu->negativeSlope, 0}};
    if (auto relu6 = layer.dynamicCast<cv::dnn::ReLU6Layer>()) {
        return std::vector{OutputStep{Kind::Clip, relu6->minValue, relu6->maxValue}};
    }
    if (layer.dynamicCast<cv::dnn::HardSwishLayer>()) return std::vector{OutputStep{Kind::HardSwish, 0, 0}};
    if (auto hard = layer.dynamicCast<cv::dnn::HardSigmoidLayer>()) {
        // Hard sigmoid is alpha x + beta clipped to [0, 1], so it becomes a linear step followed
        // by a clip.
        return std::vector{OutputStep{Kind::Linear, hard->alpha, hard->beta}, OutputStep{Kind::Clip, 0, 1}};
    }
    if (layer.dynamicCast<cv::dnn::SigmoidLayer>()) return std::vector{OutputStep{Kind::Logistic, 0, 0}};
    if (layer.dynamicCast<cv::dnn::TanHLayer>()) return std::vector{OutputStep{Kind::Tanh, 0, 0}};
    // Only a power of exactly 1 is affine, scale x + shift.
    if (auto power = layer.dynamicCast<cv::dnn::PowerLayer>(); power && power->power == 1.0f) {
        return std::vector{OutputStep{Kind::Linear, power->scale, power->shift}};
    }
    return std::nullopt;
}

ActivationChain::ActivationChain(const cv::Ptr<cv::dnn::ActivationLayer>& first) { add(first); }

void ActivationChain::add(const cv::Ptr<cv::dnn::ActivationLayer>& next) {
    if (const auto steps = output_steps_of(next)) {
        // Steps join the last stage when it is a step stage; at the start, or after a runtime
        // stage, a new step stage begins.
        if (stages_.empty() || !stages_.back().runtime.empty()) stages_.emplace_back();
        auto& own = stages_.back().steps;
        own.insert(own.end(), steps->begin(), steps->end());
    } else {
        stages_.push_back(Stage{next, {}});
    }
}

void ActivationChain::append(cv::Ptr<ActivationChain>& chain, const cv::Ptr<cv::dnn::ActivationLayer>& next) {
    if (chain.empty()) {
        chain = cv::makePtr<ActivationChain>(next);
    } else {
        chain->add(next);
    }
}

void ActivationChain::forwardSlice(const float* src, float* dst, int len, std::size_t plane, int cn0, int cn1) const {
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        const float* from = i == 0 ? src : dst;
        const Stage& stage = stages_[i];
        if (!stage.runtime.empty()) {
            stage.runtime->forwardSlice(from, dst, len, plane, cn0, cn1);
            continue;
        }
        // A negative length processes nothing; channel c's slice starts (c - cn0) * plane floats
        // into each buffer.
        const auto n = static_cast<std::size_t>(std::max(len, 0));
        for (int c = cn0; c < cn1; ++c) {
            const std::size_t at = static_cast<std::size_t>(c - cn0) * plane;
            // Only the first stage may read another buffer, so its values are copied into dst
            // before the steps rewrite them in place.
            if (from != dst) std::copy(from + at, from + at + n, dst + at);
            finish_outputs(stage.steps, 0.0f, dst + at, n);
        }
    }
}

}  // namespace inkscan
