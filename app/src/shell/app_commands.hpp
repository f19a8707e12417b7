#pragma once
// The page's command calls, handed to the command dispatcher.

#include <optional>
#include <string>

#include "page_bridge.hpp"
#include "platform/calling_window.hpp"
#include "save_dialog_paths.hpp"
#include "state/app_state.hpp"

namespace murkline::app {

// Runs one command of the page synchronously with its JSON argument text;
// none when no command has the name (the bridge then answers "unknown
// command {name}"). A refusal's message is handed on as plain text.
// Files are written only at paths the save dialog gave (`save_paths`).
std::optional<BridgeAnswer> run_page_command(AppState& state, CallingWindow* window, SaveDialogPaths& save_paths,
                                             const std::string& name, const std::string& args_text);

}  // namespace murkline::app
