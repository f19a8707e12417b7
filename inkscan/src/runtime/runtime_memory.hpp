#pragma once
// Where the inference runtime's tensors live. A network run touches a few
// hundred megabytes of freshly allocated tensors; in small pages every new
// batch shape costs tens of thousands of page faults, a large share of a
// run on a virtual machine. Large tensors are therefore mapped in huge pages
// where the system offers them (transparent huge pages on request), and
// regions freed while a network changes shapes are reused.

#include <cstddef>

namespace inkscan {

// Blocks of at least one huge page come from the regions (rounded up to
// whole huge pages); smaller ones are left to the heap, but for the
// runtime's tensors of a model run down to a few pages.
inline constexpr std::size_t large_block_bytes = std::size_t{2} << 20;

// Makes the runtime allocate the large tensors of model runs (those made on
// a thread inside a WorkingMemoryScope) this way. Idempotent; small tensors,
// and every matrix made outside a model run, anywhere in the process, keep
// the runtime's own allocator. Sanitizer builds keep the runtime's
// allocator for all, so that its tensors stay checked.
void install_runtime_allocator();

// Gives the regions kept for reuse back to the system.
void release_kept_tensor_memory();

// A block of `bytes` (at least large_block_bytes) from the same regions, or
// null when the system has no memory; free_large_block gives it back.
void* allocate_large_block(std::size_t bytes);
void free_large_block(void* block);

// While it lives, the large blocks this thread allocates belong to the
// working memory of `owner` (a model instance). Scopes nest; other threads
// are not affected.
class WorkingMemoryScope {
public:
    explicit WorkingMemoryScope(const void* owner);
    WorkingMemoryScope(const WorkingMemoryScope&) = delete;
    WorkingMemoryScope& operator=(const WorkingMemoryScope&) = delete;
    ~WorkingMemoryScope();

private:
    const void* outer_;
};

// Gives the pages of `owner`'s live blocks back to the system. The blocks
// stay allocated and in place; they read as zeros until written again, and
// pages touched again are cleared by the system, which costs about as much
// as writing them once.
void shed_working_memory(const void* owner);

}  // namespace inkscan
