#pragma once
// Profiles, detector lists, window-chrome presets and the launch file.

#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "detection/profiles.hpp"
#include "records/answers.hpp"
#include "state/app_state.hpp"

namespace murkline::app {

std::vector<ProfileDto> profiles();
// Every detector name once, in byte order.
std::vector<std::string> all_detector_ids();
// The enabled detector names of a profile (the default one for an unknown id), sorted.
std::vector<std::string> detectors_for_profile(const std::string& profile_id);

murkline::Result<std::vector<ScrubPresetDto>> chrome_scrub_presets(AppState& state);
// The launch path the first time, none afterwards.
std::optional<std::string> take_pending_open(AppState& state);

}  // namespace murkline::app
