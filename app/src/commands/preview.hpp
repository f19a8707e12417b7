#pragma once
// Burning the page's regions into a copy of the current image: a preview, or
// the prepared export that export_image and copy_redacted then write.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "records/answers.hpp"
#include "records/region_dto.hpp"
#include "state/app_state.hpp"

namespace murkline::app {

inline constexpr std::string_view kImageChanged = "Image changed";
inline constexpr std::string_view kImageChangedReviewExport = "Image changed \u2014 review it before exporting";

// The data URL of the burned image; changes nothing.
murkline::Result<std::string> burn_preview(AppState& state, std::uint64_t revision,
                                           const std::vector<RegionDto>& regions);
// Keeps the burned image as the one prepared export under a fresh snapshot id.
murkline::Result<PreparedExportDto> prepare_export(AppState& state, std::uint64_t revision,
                                                   const std::vector<RegionDto>& regions);
// Releases the prepared export when its id matches; otherwise nothing.
void finish_export(AppState& state, const std::string& snapshot_id);

}  // namespace murkline::app
