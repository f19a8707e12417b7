#pragma once
// Eight floats handled as one value: the compiler's vector extension, which
// code built for several instruction sets (target_clones) maps onto each
// one's own vector unit.

#include <cstddef>

namespace inkscan {

typedef float Lanes __attribute__((vector_size(32)));
inline constexpr std::size_t lane_count = 8;

// Loads and stores of eight floats anywhere in memory, as one vector move.
// A memcpy into a vector is copied in halves, and reading the whole vector
// back at once then waits on both (store forwarding fails), which costs
// more than the arithmetic.
typedef float UnalignedLanes __attribute__((vector_size(32), aligned(4), may_alias));
inline void load_lanes(Lanes& v, const float* p) { v = *reinterpret_cast<const UnalignedLanes*>(p); }
inline void store_lanes(float* p, const Lanes& v) { *reinterpret_cast<UnalignedLanes*>(p) = v; }

}  // namespace inkscan
