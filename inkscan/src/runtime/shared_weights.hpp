#pragma once
// One copy of each set of weights in the process, however many model
// instances hold it. Recognition runs several instances of its network at
// once, each read from the same file, so every instance would otherwise
// keep the same weights, and the same weights folded with the scales that
// follow them, once more.
//
// Shared weights are only read: the runtime's own layers copy the weights
// they change, and the engine's layers fold into copies of their own.

#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace inkscan {

// A matrix with the type, shape and values of `m`: the one already shared
// when one has them, else `m` itself, which later calls then share. A
// matrix stays shared as long as anyone holds it. Matrices that are not
// continuous float tensors come back as they are.
cv::Mat shared_weights(const cv::Mat& m);

// The same for a run of values.
std::shared_ptr<const std::vector<float>> shared_values(std::vector<float> values);

}  // namespace inkscan
