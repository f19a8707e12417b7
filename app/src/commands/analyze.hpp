#pragma once
// The main request: the planned regions of the current image for a profile.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "records/region_dto.hpp"
#include "redaction/redaction.hpp"
#include "state/app_state.hpp"

namespace murkline::app {

inline constexpr std::string_view kImageChangedRetryScan = "Image changed \u2014 retry the scan";
inline constexpr std::string_view kNoImageLoaded = "No image loaded";

// Builds the OCR service on first use (and again after a failed build), reads
// the image once per revision, plans with the session's pseudonyms.
murkline::Result<std::vector<RegionDto>> analyze(AppState& state, std::uint64_t revision,
                                                 const std::string& profile_id,
                                                 const std::vector<std::string>& allowlist);

// The region the page is sent for a planned redaction.
RegionDto redaction_to_region(const Redaction& redaction);

}  // namespace murkline::app
