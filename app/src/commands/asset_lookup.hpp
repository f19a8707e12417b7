#pragma once
// Files installed beside the program: looked up under the resource directory
// recorded in the application state, then under the project directory of the
// build (the state's asset fallback base).

#include <filesystem>
#include <optional>
#include <string_view>

#include "redaction/label_font.hpp"
#include "state/app_state.hpp"

namespace murkline::app {

// The existing path of an asset-relative path such as "assets/models", or
// none. Takes the resource_dir lock for the first test.
std::optional<std::filesystem::path> resolve_asset(AppState& state, std::string_view relative);

// The label font for one burn: the installed font asset, then the fixed
// system font paths; none when no candidate can be read and parsed.
std::optional<LabelFont> load_label_font(AppState& state);

}  // namespace murkline::app
