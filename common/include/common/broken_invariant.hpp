#pragma once
// A broken internal invariant of the OCR engine is a programming error, not a
// failure of input: it ends the program with its message.

#include <cstdio>
#include <cstdlib>

namespace inkscan {

[[noreturn]] inline void broken_invariant(const char* message) {
    std::fprintf(stderr, "inkscan: %s\n", message);
    std::fflush(stderr);
    std::abort();
}

}  // namespace inkscan
