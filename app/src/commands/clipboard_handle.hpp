#pragma once
// The application's clipboard handle, created on first use and kept.

#include "platform/clipboard.hpp"
#include "state/app_state.hpp"

namespace murkline::app {

// The handle inside the locked clipboard part; none when the platform cannot
// give one (no display).
Clipboard* clipboard_handle(Locked<std::unique_ptr<Clipboard>>& part, const AppState& state);

}  // namespace murkline::app
