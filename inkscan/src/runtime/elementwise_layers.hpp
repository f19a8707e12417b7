#pragma once
// The per-channel scale and the nearest-neighbour resize of the engine's
// own: the inference runtime computes both one value at a time on a single
// thread, which on the detection network's large maps leaves the other
// processors idle for a tenth of a run. Forms of either that these do not
// cover go on to the runtime's own layer.

#include <opencv2/dnn.hpp>

namespace inkscan {

cv::Ptr<cv::dnn::Layer> create_scale_layer(cv::dnn::LayerParams& params);
cv::Ptr<cv::dnn::Layer> create_resize_layer(cv::dnn::LayerParams& params);

}  // namespace inkscan
