/*
 * Writes the message and a newline to standard error, flushes it, then aborts.
 */
#include "common/fatal_error.hpp"

#include <cstdio>
#include <cstdlib>

namespace murkline {

void fatal_error(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace murkline
