/*
 * Tests run_concurrently: every index runs exactly once before the call returns, and an exception
 * from one task is rethrown only after the other tasks have finished.
 */
#include "inkscan/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace inkscan {
namespace {

TEST(RunConcurrently, RunsEveryTaskOnceAndWaitsForAll) {
    // A count of zero checks that an empty run returns without calling the task.
    for (std::size_t count : {0u, 1u, 5u}) {
        // Atomic counters, because tasks may run on different threads.
        std::vector<std::atomic<int>> runs(count);
        run_concurrently(count, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << "count " << count << " task " << i;
    }
}

TEST(RunConcurrently, RethrowsAFailureAfterTheOtherTasksFinish) {
    std::atomic<int> finished{0};
    EXPECT_THROW(run_concurrently(4,
                                  [&](std::size_t i) {
                                      if (i == 1) throw std::runtime_error("task failed");
                                      finished.fetch_add(1);
                                  }),
                 std::runtime_error);
    // Three is four tasks minus the one that threw.
    EXPECT_EQ(finished.load(), 3);
}

}  // namespace
}  // namespace inkscan
