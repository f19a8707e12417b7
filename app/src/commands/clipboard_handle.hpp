#pragma once
// The application's clipboard handle, created on first use and kept.

#include <memory>

#include "platform/clipboard.hpp"
#include "state/app_state.hpp"

namespace murkline::app {

// The state's handle, opened and stored on first use; none when the platform
// cannot give one (no display). The clipboard lock is held only to look at or
// store the handle, never while the clipboard is opened or used, since those
// wait for the main loop.
std::shared_ptr<Clipboard> clipboard_handle(AppState& state);

}  // namespace murkline::app
