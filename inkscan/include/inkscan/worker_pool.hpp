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

// How many threads the engine's parallel work is shared among: the size of
// the runtime's pool, which the runtime takes from the processors this
// process may run on. The one figure every loop and every division of work
// into blocks is sized by; the kernel library starts no threads of its own.
std::size_t engine_threads();

// Stripes to cut a loop over `items` rows or chunks into: four a thread, so
// that a slow one holds up little, and no more than the items (at least 1).
int work_stripes(std::size_t items);

// The processors this process may run on (its affinity mask), at least 1.
std::size_t available_processors();

// How many workers that each keep about `bytes_each` of memory this machine
// runs at once: at most `most`, no more than one per available processor,
// and no more than fit in `budget` or in an eighth of the physical memory,
// whichever is less; at least 1.
std::size_t workers_for_machine(std::size_t most, std::size_t bytes_each, std::size_t budget);

}  // namespace inkscan
