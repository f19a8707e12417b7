#include "commands/tray_labels.hpp"

namespace murkline::app {

void set_tray_labels(AppState& state, const std::map<std::string, std::string>& labels) {
    auto items = state.tray_items.lock();
    for (auto& [id, item] : *items) {
        auto it = labels.find(id);
        if (it == labels.end() || !item) continue;
        (void)item->set_text(it->second);  // a refused change keeps the old text
    }
}

}  // namespace murkline::app
