#pragma once
// Where the inference runtime's tensors live. A network run touches a few
// hundred megabytes of freshly allocated tensors; in small pages every new
// batch shape costs tens of thousands of page faults, a large share of a
// run on a virtual machine. Large tensors are therefore mapped in huge pages
// where the system offers them (transparent huge pages on request), and
// regions freed while a network changes shapes are reused.

namespace inkscan {

// Makes the runtime allocate its large tensors this way. Idempotent; the
// runtime keeps its own allocator for small ones.
void install_runtime_allocator();

// Gives the regions kept for reuse back to the system.
void release_kept_tensor_memory();

}  // namespace inkscan
