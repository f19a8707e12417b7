#pragma once
// Transposed convolutions whose kernel is their stride, without padding, of
// the engine's own; every other transposed convolution is the runtime's.

#include <opencv2/dnn.hpp>

namespace inkscan {

cv::Ptr<cv::dnn::Layer> create_deconvolution_layer(cv::dnn::LayerParams& params);

}  // namespace inkscan
