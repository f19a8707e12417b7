/*
 * Hands out the state's stored clipboard, opening one through the configured opener only when none
 * is stored yet.
 */
#include "commands/clipboard_handle.hpp"

namespace murkline::app {

std::shared_ptr<Clipboard> clipboard_handle(AppState& state) {
    {
        auto part = state.clipboard.lock();
        if (*part) return *part;
    }
    if (!state.config.open_clipboard) return nullptr;
    std::shared_ptr<Clipboard> opened = state.config.open_clipboard();
    if (!opened) return nullptr;
    auto part = state.clipboard.lock();
    // Another caller may have stored a handle meanwhile; theirs is kept and this one dropped.
    if (!*part) *part = std::move(opened);
    return *part;
}

}  // namespace murkline::app
