#pragma once
// Handing freed heap memory back to the system.

namespace inkscan {

// Returns the heap's free pages to the system. A recognition run frees a
// few hundred megabytes of batch tensors and model working memory, spread
// over the heaps of the worker threads; left in place, later runs with
// other batch shapes allocate beside them and the process keeps growing.
void release_unused_heap();

}  // namespace inkscan
