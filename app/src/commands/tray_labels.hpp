#pragma once
// Translated texts for the tray menu's items.

#include <map>
#include <string>

#include "state/app_state.hpp"

namespace murkline::app {

// Sets the text of every stored item whose id is a key; other keys are ignored
// and a refused change leaves that item as it was.
void set_tray_labels(AppState& state, const std::map<std::string, std::string>& labels);

}  // namespace murkline::app
