#pragma once
// Delivers the command lines later launches hand over, on the main thread.

#include <functional>

#include "single_instance.hpp"

namespace murkline::app {

using InstanceHandler = std::function<void(InstanceMessage message)>;

// Watches the server's socket from the GLib main loop for as long as the
// returned source id lives (remove it with g_source_remove). Each connection
// is read by a source of its own as its bytes come, and dropped when its
// sender has not finished within its time limit, so a stalled sender never
// holds the main loop or a later hand-over.
unsigned watch_instance_server(InstanceServer& server, InstanceHandler handler);

}  // namespace murkline::app
