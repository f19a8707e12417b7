#include "inkscan/worker_pool.hpp"

#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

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

void run_concurrently(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) return;
    std::mutex mutex;
    std::exception_ptr failure;
    auto guarded = [&](std::size_t i) {
        try {
            task(i);
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(count - 1);
    for (std::size_t i = 0; i + 1 < count; ++i) threads.emplace_back(guarded, i);
    guarded(count - 1);
    for (auto& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace inkscan
