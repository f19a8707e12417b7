#pragma once
// The inference runtime's data-parallel worker pool, as the engine uses it.

#include <cstddef>
#include <functional>

namespace inkscan {

// Runs task(0) .. task(count - 1) on the worker pool and returns when all
// are done. Tasks may run at the same time and in any order; a task may
// itself use the pool (nested work is shared out, not deadlocked).
void parallel_for_each(std::size_t count, const std::function<void(std::size_t)>& task);

// Runs task(0) .. task(count - 1) at the same time, each on a thread of
// its own (the last on the calling thread), and returns when all are done;
// the first exception a task throws is rethrown then. The runtime's pool
// shares out only one parallel loop at a time and runs every loop started
// inside one of its tasks on that task's thread alone; tasks started here
// instead each run their own loops serially while another holds the pool,
// and on the whole pool when it is free, so the machine stays busy.
void run_concurrently(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace inkscan
