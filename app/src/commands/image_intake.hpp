#pragma once
// Image intake, screen capture and export to file and clipboard.

#include <string>

#include "common/result.hpp"
#include "platform/calling_window.hpp"
#include "records/answers.hpp"
#include "state/app_state.hpp"

namespace murkline::app {

murkline::Result<ImageInfoDto> open_image(AppState& state, const std::string& path);
murkline::Result<ImageInfoDto> paste_image(AppState& state);
murkline::Result<ImageInfoDto> capture_screenshot(CallingWindow& window, AppState& state);
murkline::Status export_image(AppState& state, const std::string& snapshot_id, const std::string& format,
                              double quality, const std::string& out_path);
murkline::Status copy_redacted(AppState& state, const std::string& snapshot_id);

}  // namespace murkline::app
