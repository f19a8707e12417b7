#pragma once
// A broken internal invariant is a programming error, not a failure of
// input: the program ends, saying which invariant broke, rather than go on
// in a state nothing was written for.

#include <string_view>

namespace murkline {

// Writes `message` and a line break to standard error, then aborts.
[[noreturn]] void fatal_error(std::string_view message);

}  // namespace murkline
