#pragma once

#include <string_view>

namespace murkline::app {

// The name of the web view's script message handler the bridge posts to.
inline constexpr std::string_view kBridgeHandlerName = "murkline";

// Injected into the page before its own scripts run: defines
// window.__MURKLINE__ with invoke(name, args) and listen(event, handler).
// invoke posts {name, args: <args as JSON text>} and expects a JSON text
// reply {"ok": true, "value": ..} or {"ok": false, "error": "<message>"}.
// The shell emits events by evaluating window.__MURKLINE__.__emit(name, payload).
std::string_view bridge_script();

}  // namespace murkline::app
