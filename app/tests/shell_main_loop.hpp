#pragma once
// Drives the default main context from a test, so that the window, the page
// and the dialogs make progress while the test waits on them.

#include <glib.h>

#include <chrono>
#include <functional>

#include "hang_watchdog.hpp"

namespace murkline::app {

// Runs the main loop until `done` holds, or until the time is up when a limit
// is given; without one, the hang watchdog's minutes.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = hang_watchdog()) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

}  // namespace murkline::app
