#pragma once
// Drives the default main context from a test, so that the window, the page
// and the dialogs make progress while the test waits on them.

#include <glib.h>

#include <chrono>
#include <functional>

namespace murkline::app {

// Runs the main loop until `done` holds or the time is up.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

}  // namespace murkline::app
