/*
 * Ways to spread work and to size it. parallel_for_each runs indices on OpenCV's thread pool, and
 * run_concurrently gives each index its own thread. The remaining functions derive counts from
 * OpenCV's thread setting, the CPUs this process may run on, and physical memory.
 */
#include "inkscan/worker_pool.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>


namespace inkscan {

void parallel_for_each(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) return;
    // A single item runs on the caller without dispatching to the pool.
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
    // Only the first exception is kept; every thread is still joined before it is rethrown.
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
    // The last index runs on the calling thread, so count tasks need count - 1 new threads.
    for (std::size_t i = 0; i + 1 < count; ++i) threads.emplace_back(guarded, i);
    guarded(count - 1);
    for (auto& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

std::size_t engine_threads() { return static_cast<std::size_t>(std::max(cv::getNumThreads(), 1)); }

int work_stripes(std::size_t items) {
    // With 8 engine threads the cap is 32 stripes: 100 items give 32, 5 give 5, and 0 give 1.
    const std::size_t most = std::min<std::size_t>(4 * engine_threads(), std::numeric_limits<int>::max());
    return static_cast<int>(std::max<std::size_t>(1, std::min(items, most)));
}

std::size_t available_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

std::size_t workers_for_machine(std::size_t most, std::size_t bytes_each, std::size_t budget) {
    std::size_t workers = std::min(most, available_processors());
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) {
        // The budget is capped at an eighth of physical memory, for example 2 GiB on a 16 GiB
        // machine.
        budget = std::min(budget, static_cast<std::size_t>(pages) / 8 * static_cast<std::size_t>(page));
    }
    // A 2 GiB budget at 600 MiB each allows 3 workers; the result stays at least 1 even when one
    // worker exceeds the budget.
    if (bytes_each > 0) workers = std::min(workers, budget / bytes_each);
    return std::max<std::size_t>(1, workers);
}

}  // namespace inkscan
