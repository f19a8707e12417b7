#pragma once
// Delivers the command lines later launches hand over, on the main thread.

#include <functional>

#include "single_instance.hpp"

namespace murkline::app {

using InstanceHandler = std::function<void(InstanceMessage message)>;

// Watches the server's socket from the GLib main loop for as long as the
// returned source id lives (remove it with g_source_remove).
unsigned watch_instance_server(InstanceServer& server, InstanceHandler handler);

}  // namespace murkline::app
