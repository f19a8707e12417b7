#include "worker_pool.hpp"

#include <limits>

#include <opencv2/core.hpp>

namespace inkscan {

void parallel_for_each(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) return;
    if (count == 1) {
        task(0);
        return;
    }
    const int n = count > static_cast<std::size_t>(std::numeric_limits<int>::max())
                      ? std::numeric_limits<int>::max()
                      : static_cast<int>(count);
    // One task per stripe, so that a slow task does not hold up others queued behind it.
    cv::parallel_for_(
        cv::Range(0, n),
        [&](const cv::Range& range) {
            for (int i = range.start; i < range.end; ++i) task(static_cast<std::size_t>(i));
        },
        n);
}

}  // namespace inkscan
