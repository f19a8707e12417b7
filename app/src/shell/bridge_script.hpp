#pragma once

#include <string>
#include <string_view>

namespace murkline::app {

// The web view's script message handler lives in a script world of its own,
// which nothing of the page can run in: the page's scripts, and every frame
// inside the page, see no handler at all.
inline constexpr std::string_view kBridgeHandlerName = "murkline";
inline constexpr std::string_view kBridgeWorldName = "murkline-bridge";

// The two halves of the bridge meet through these window events, before the
// document has any content (so before any of the page's scripts or frames
// exist): the page half offers a message port, the relay half takes the first
// one and cancels the event to say so; the relay half's ready event makes the
// page half offer again when the relay started second.
inline constexpr std::string_view kBridgePortEvent = "murkline-bridge-port";
inline constexpr std::string_view kBridgeReadyEvent = "murkline-bridge-ready";

// Injected into the app's main-frame documents, in the page's own world,
// before the page's scripts run: defines window.__MURKLINE__ with
// invoke(name, args) and listen(event, handler). invoke sends
// {id, name, args: <args as JSON text>} over the port and expects
// {id, reply: <JSON text>} or {id, error: <message>} back; the reply is
// {"ok": true, "value": ..} or {"ok": false, "error": "<message>"}.
// The shell emits events by evaluating window.__MURKLINE__.__emit(name, payload).
const std::string& bridge_script();

// Injected into the same documents in the bridge's world: takes the page
// half's port and relays each call on it to the message handler.
const std::string& bridge_relay_script();

}  // namespace murkline::app
