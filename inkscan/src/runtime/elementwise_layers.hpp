#pragma once
// Element-wise layers of the engine's own: the per-channel scale, the
// nearest-neighbour resize, sums, products and maxima of tensors, global
// average pooling, max pooling along one axis, and the logistic, hard
// sigmoid, rectifier and linear power activations where they stand on
// their own. The inference runtime
// computes these one value at a time, the first two on a single thread,
// which on the detection network's large maps leaves the other processors
// idle for a tenth of a run, and its max pooling takes time in proportion to
// the window. Forms that these do not cover go on to the runtime's own layer.

#include <opencv2/dnn.hpp>

namespace inkscan {

cv::Ptr<cv::dnn::Layer> create_scale_layer(cv::dnn::LayerParams& params);
cv::Ptr<cv::dnn::Layer> create_resize_layer(cv::dnn::LayerParams& params);
cv::Ptr<cv::dnn::Layer> create_eltwise_layer(cv::dnn::LayerParams& params);
cv::Ptr<cv::dnn::Layer> create_pooling_layer(cv::dnn::LayerParams& params);
cv::Ptr<cv::dnn::Layer> create_sigmoid_layer(cv::dnn::LayerParams& params);
cv::Ptr<cv::dnn::Layer> create_hard_sigmoid_layer(cv::dnn::LayerParams& params);
cv::Ptr<cv::dnn::Layer> create_relu_layer(cv::dnn::LayerParams& params);
cv::Ptr<cv::dnn::Layer> create_power_layer(cv::dnn::LayerParams& params);

}  // namespace inkscan
