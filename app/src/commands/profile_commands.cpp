/*
 * Answers the page's questions about detection profiles, detector names, window-chrome scrub
 * rectangles and the file the program was launched with. Only chrome_scrub_presets and
 * take_pending_open touch shared state, each under its own lock.
 */
#include "commands/profile_commands.hpp"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "commands/analyze.hpp"
#include "detection/registry.hpp"

namespace murkline::app {

std::vector<ProfileDto> profiles() {
    std::vector<ProfileDto> out;
    for (const Profile& profile : builtin_profiles()) {
        out.push_back(ProfileDto{profile.id, profile.name, profile.suggest_chrome_scrub});
    }
    return out;
}

std::vector<std::string> all_detector_ids() {
    // The registry is built only to read its detectors' names; the set drops any name that appears
    // twice.
    const DetectorRegistry registry = build_registry({}, false);
    std::set<std::string> names;  // std::string orders byte by byte
    for (const auto& detector : registry.detectors) names.emplace(detector->name());
    return {names.begin(), names.end()};
}

std::vector<std::string> detectors_for_profile(const std::string& profile_id) {
    const Profile profile = profile_by_id(profile_id);
    std::vector<std::string> names(profile.detectors.begin(), profile.detectors.end());
    std::sort(names.begin(), names.end());
    return names;
}

murkline::Result<std::vector<ScrubPresetDto>> chrome_scrub_presets(AppState& state) {
    auto session = state.session.lock();
    if (!session->image) return murkline::make_error(std::string(kNoImageLoaded));
    const double width = session->image->width;
    const double height = session->image->height;
    // Images 2560 pixels wide or more double every preset height: on 2560x1440 the top panel is 64
    // high and the taskbar runs from y 1280 to 1440.
    const double scale = session->image->width >= 2560 ? 2.0 : 1.0;
    const double taskbar_top = height - 80.0 * scale;
    // On an image shorter than the taskbar the taskbar's top is clamped to 0 while its height
    // stays 80 times the scale.
    return std::vector<ScrubPresetDto>{
        {"topPanel", "Top Panel", 0, 0, width, 32.0 * scale},
        {"taskbar", "Taskbar / Dock", 0, taskbar_top > 0 ? taskbar_top : 0.0, width, 80.0 * scale},
        {"browserBar", "Browser Bar", 0, 0, width, 120.0 * scale},
        {"terminalTitle", "Title Bar", 0, 0, width, 36.0 * scale},
    };
}

std::optional<std::string> take_pending_open(AppState& state) {
    auto pending = state.pending_open.lock();
    // Moving out of an optional leaves it holding a moved-from string, so the reset under the same
    // lock is what makes the path come out only once.
    std::optional<std::string> taken = std::move(*pending);
    pending->reset();
    return taken;
}

}  // namespace murkline::app
