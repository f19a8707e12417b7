/*
 * Finds asset files by trying the recorded resource directory first and the config's fallback base
 * second. It finds the label font from the same two places plus the system font paths.
 */
#include "commands/asset_lookup.hpp"

#include <system_error>

#include "redaction/label_font_lookup.hpp"

namespace murkline::app {
namespace {

// A filesystem error while checking counts as absent.
bool path_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) && !error;
}

}  // namespace

std::optional<std::filesystem::path> resolve_asset(AppState& state, std::string_view relative) {
    {
        auto resource_dir = state.resource_dir.lock();
        if (resource_dir->has_value()) {
            std::filesystem::path joined = **resource_dir / relative;
            if (path_exists(joined)) return joined;
        }
    }
    std::filesystem::path fallback = state.config.asset_fallback_base / relative;
    if (path_exists(fallback)) return fallback;
    return std::nullopt;
}

std::optional<LabelFont> load_label_font(AppState& state) {
    std::optional<std::filesystem::path> resource_dir;
    {
        // The directory is copied out so the lock is released before the font search.
        auto locked = state.resource_dir.lock();
        resource_dir = *locked;
    }
    return find_label_font(resource_dir, state.config.asset_fallback_base, system_label_font_paths());
}

}  // namespace murkline::app
