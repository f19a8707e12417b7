#pragma once
// Screen capture through the desktop's snip tool, with the pieces a test can
// replace: the tool itself, the clipboard it leaves its image on and the way
// time passes.

#include <cstdint>
#include <filesystem>
#include <functional>

#include "common/result.hpp"
#include "platform/calling_window.hpp"
#include "records/answers.hpp"
#include "state/app_state.hpp"

namespace murkline::app {

struct CaptureTiming {
    unsigned pause_after_hide_ms = 220;
    unsigned step_ms = 150;
    unsigned appear_ms = 5000;    // longest wait for the tool to appear
    unsigned running_ms = 180000;  // longest wait while it runs
    unsigned image_ms = 3000;     // longest wait for a new clipboard image
};

struct CaptureServices {
    std::function<murkline::Status()> open_snip_tool;
    std::function<bool()> snip_tool_running;
    std::function<void(unsigned ms)> sleep;
    std::filesystem::path temp_dir;  // the system's temporary directory
    CaptureTiming timing;
};

// TMPDIR, else /tmp, made absolute against the current directory.
std::filesystem::path system_temp_directory();

// The real tool, the configuration's wait (a plain sleep when it has none),
// and the system temporary directory (made absolute).
CaptureServices default_capture_services(const AppConfig& config);

murkline::Result<ImageInfoDto> capture_screenshot_with(CallingWindow& window, AppState& state,
                                                       const CaptureServices& services);

// A new directory "murkline-capture-" + 6 letters and digits, mode 0700.
murkline::Result<std::filesystem::path> make_capture_directory(const std::filesystem::path& parent);

}  // namespace murkline::app
