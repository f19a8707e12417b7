#pragma once
// The activations the runtime folds into a layer before them, applied by
// that layer to each slice it has just computed: those with a vector form
// as output steps, a run of them in one pass, any others by the runtime.

#include <optional>
#include <vector>

#include <opencv2/dnn.hpp>
#include <opencv2/dnn/all_layers.hpp>

#include "runtime/output_steps.hpp"

namespace inkscan {

// The output-step form of an activation; none when it has no such form.
std::optional<std::vector<OutputStep>> output_steps_of(const cv::Ptr<cv::dnn::ActivationLayer>& layer);

// Activations applied one after another, as one activation: what a
// convolution of the runtime's gets in place of the first of them when more
// follow.
class ActivationChain : public cv::dnn::ActivationLayer {
public:
    explicit ActivationChain(const cv::Ptr<cv::dnn::ActivationLayer>& first);
    void add(const cv::Ptr<cv::dnn::ActivationLayer>& next);

    // Adds `next` to `chain`, starting the chain when there is none yet.
    static void append(cv::Ptr<ActivationChain>& chain, const cv::Ptr<cv::dnn::ActivationLayer>& next);

    void forwardSlice(const float* src, float* dst, int len, std::size_t plane, int cn0, int cn1) const override;

private:
    struct Stage {
        cv::Ptr<cv::dnn::ActivationLayer> runtime;  // or, when empty, the steps
        std::vector<OutputStep> steps;
    };
    std::vector<Stage> stages_;
};

}  // namespace inkscan
