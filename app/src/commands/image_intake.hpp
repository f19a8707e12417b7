#pragma once
// Image intake, screen capture and export to file and clipboard.

#include <optional>
#include <string>

#include "common/pixmap.hpp"
#include "common/result.hpp"
#include "platform/calling_window.hpp"
#include "records/answers.hpp"
#include "state/app_state.hpp"

namespace murkline::app {

murkline::Result<ImageInfoDto> open_image(AppState& state, const std::string& path);
murkline::Result<ImageInfoDto> paste_image(AppState& state);
// The last steps every intake shares: the image as the page is shown it, made
// before the session lock is taken, then stored as the session's new image;
// the answer names `shown_path`.
murkline::Result<ImageInfoDto> store_intake_image(AppState& state, RgbPixmap image,
                                                  std::optional<std::string> source_path, std::string shown_path);

murkline::Result<ImageInfoDto> capture_screenshot(CallingWindow& window, AppState& state);
murkline::Status export_image(AppState& state, const std::string& snapshot_id, const std::string& format,
                              double quality, const std::string& out_path);
murkline::Status copy_redacted(AppState& state, const std::string& snapshot_id);

}  // namespace murkline::app
