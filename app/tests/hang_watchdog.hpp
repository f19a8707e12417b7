#pragma once
// How long a test waits for something that must happen before it calls it a
// hang. Tests bound their work, never their speed: this is minutes, long
// enough for a busy two-core machine, and four times that in unoptimised and
// sanitizer builds.

#include <chrono>

namespace murkline::app {

constexpr std::chrono::seconds hang_watchdog() {
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
    return std::chrono::minutes(20);
#else
    return std::chrono::minutes(5);
#endif
}

}  // namespace murkline::app
