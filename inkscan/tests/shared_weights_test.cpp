#include <gtest/gtest.h>

#include <vector>

#include <opencv2/core.hpp>

#include "runtime/shared_weights.hpp"

namespace inkscan {
namespace {

cv::Mat weights(std::vector<int> shape, float first) {
    cv::Mat m(static_cast<int>(shape.size()), shape.data(), CV_32F);
    for (std::size_t i = 0; i < m.total(); ++i) m.ptr<float>()[i] = first + static_cast<float>(i);
    return m;
}

// Equal weights end up in one matrix; any difference of values, shape or
// type keeps them apart; a matrix nobody holds any more is not handed out.
TEST(SharedWeights, OneMatrixForEqualWeightsOnly) {
    const cv::Mat first = shared_weights(weights({16, 32}, 1.0f));
    EXPECT_EQ(shared_weights(weights({16, 32}, 1.0f)).data, first.data);

    cv::Mat one_value_off = weights({16, 32}, 1.0f);
    one_value_off.ptr<float>()[511] += 1.0f;
    const cv::Mat other_shape = weights({32, 16}, 1.0f);
    cv::Mat other_type;
    weights({16, 32}, 1.0f).convertTo(other_type, CV_64F);
    for (const cv::Mat& m : {one_value_off, other_shape, other_type}) {
        EXPECT_EQ(shared_weights(m).data, m.data);
    }

    const cv::Mat small = weights({2, 3}, 1.0f);  // too few to look up
    EXPECT_EQ(shared_weights(small).data, small.data);

    { const cv::Mat held = shared_weights(weights({8, 64}, 5.0f)); }
    const cv::Mat again = weights({8, 64}, 5.0f);
    EXPECT_EQ(shared_weights(again).data, again.data);
}

TEST(SharedWeights, OneRunForEqualValuesOnly) {
    std::vector<float> values(1000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) * 0.5f;
    const auto first = shared_values(values);
    EXPECT_EQ(shared_values(values), first);
    auto changed = values;
    changed.back() = -1.0f;
    EXPECT_NE(shared_values(changed), first);
    EXPECT_EQ(*shared_values(changed), changed);
}

}  // namespace
}  // namespace inkscan
