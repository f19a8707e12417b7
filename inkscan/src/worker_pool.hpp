#pragma once
// The inference runtime's data-parallel worker pool, as the engine uses it.

#include <cstddef>
#include <functional>

namespace inkscan {

// Runs task(0) .. task(count - 1) on the worker pool and returns when all
// are done. Tasks may run at the same time and in any order; a task may
// itself use the pool (nested work is shared out, not deadlocked).
void parallel_for_each(std::size_t count, const std::function<void(std::size_t)>& task);

}  // namespace inkscan
