#pragma once
// A per-channel x * scale + shift that the runtime offers to fold into the
// layer before it (a batch normalisation, a scale, a bias), and the fold.

#include <cstddef>
#include <span>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

namespace inkscan {

// The scale and shift `top` offers a layer of `channels` outputs, each empty,
// one value, or one per channel; false, with both empty, when it offers none
// or one of another form.
bool channel_affine_of(const cv::Ptr<cv::dnn::Layer>& top, std::size_t channels, cv::Mat& scale, cv::Mat& shift);

// The values of an offered scale or shift (empty for none).
std::span<const float> values_of(const cv::Mat& m);

// Folds x * scale + shift into weights that hold each channel's
// `per_channel` values together and into `bias` (one value per channel).
// `weights` may be null when `scale` is empty.
void fold_channel_affine(std::span<const float> scale, std::span<const float> shift, std::size_t per_channel,
                         float* weights, std::span<float> bias);

}  // namespace inkscan
