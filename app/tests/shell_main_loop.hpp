#pragma once
// Drives the default main context from a test, so that the window, the page
// and the dialogs make progress while the test waits on them.

#include <glib.h>
#include <gtk/gtk.h>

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

// The shown toplevel window of `type` (a dialog the page opened), once there
// is one; none when none shows up before the hang watchdog.
inline GtkWidget* wait_for_shown_toplevel(GType type) {
    GtkWidget* found = nullptr;
    pump_until([&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w != nullptr; w = w->next) {
            if (G_TYPE_CHECK_INSTANCE_TYPE(w->data, type) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
                found = GTK_WIDGET(w->data);
            }
        }
        g_list_free(windows);
        return found != nullptr;
    });
    return found;
}

}  // namespace murkline::app
