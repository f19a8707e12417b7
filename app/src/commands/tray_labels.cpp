#include "commands/tray_labels.hpp"

namespace murkline::app {

void set_tray_labels(AppState& state, const std::map<std::string, std::string>& labels) {
    // The items are changed after the lock is let go: a menu item is changed
    // on the main loop, which the command waits for.
    TrayItems items;
    {
        auto stored = state.tray_items.lock();
        items = *stored;
    }
    for (auto& [id, item] : items) {
        auto it = labels.find(id);
        if (it == labels.end() || !item) continue;
        (void)item->set_text(it->second);  // a refused change keeps the old text
    }
}

}  // namespace murkline::app
