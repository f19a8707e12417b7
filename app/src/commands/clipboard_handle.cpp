#include "commands/clipboard_handle.hpp"

namespace murkline::app {

Clipboard* clipboard_handle(Locked<std::unique_ptr<Clipboard>>& part, const AppState& state) {
    if (!*part && state.config.open_clipboard) *part = state.config.open_clipboard();
    return part->get();
}

}  // namespace murkline::app
