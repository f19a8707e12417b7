#pragma once
// The one mutable state of the running program. Each of its seven parts sits
// behind its own lock; where a command holds several, it takes them in the
// order session, ocr, resource_dir, clipboard, page_images (see guarded.hpp).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clipboard.hpp"
#include "platform/tray_menu.hpp"
#include "state/guarded.hpp"
#include "state/ocr_service.hpp"
#include "state/page_images.hpp"
#include "state/session_state.hpp"

namespace murkline::app {

using TrayItems = std::vector<std::pair<std::string, std::shared_ptr<TrayMenuItem>>>;

// How the state reaches the world outside it. Fixed when the state is built;
// tests replace the pieces they need to control.
struct AppConfig {
    // Asset-relative paths ("assets/...") are tried here when the resource
    // directory does not have them: the project directory of the build.
    std::filesystem::path asset_fallback_base;
    // Environment lookup; none when the variable is unset.
    std::function<std::optional<std::string>(const char* name)> getenv;
    // Builds the OCR service from a model directory.
    OcrServiceBuilder build_ocr_service;
    // Opens the system clipboard; none when the platform has none.
    std::function<std::unique_ptr<Clipboard>()> open_clipboard;
    // Waits about `milliseconds` while a command polls the desktop (screen
    // capture). The desktop shell keeps the display's events flowing
    // meanwhile; without one it is a plain sleep.
    std::function<void(unsigned milliseconds)> wait;
    // Where images too large for a data URL are fetched by the page; none:
    // every image is a data URL (nothing serves the page's scheme).
    std::optional<PageImageRoute> page_image_route;
};

// The process environment, the project directory and the real OCR engine;
// no clipboard and a plain sleep (the desktop shell supplies its own).
AppConfig default_app_config();

struct AppState {
    explicit AppState(AppConfig app_config = default_app_config(),
                      std::optional<std::string> launch_path = std::nullopt);

    const AppConfig config;

    Guarded<std::optional<std::string>> pending_open;
    Guarded<TrayItems> tray_items;
    Guarded<SessionState> session;
    Guarded<std::unique_ptr<OcrService>> ocr;  // empty until the first successful build
    Guarded<std::optional<std::filesystem::path>> resource_dir;
    // Empty until first used. Shared, so that a command can use the handle
    // after letting go of the lock: the clipboard waits on the main loop.
    Guarded<std::shared_ptr<Clipboard>> clipboard;
    // Held only for a moment: the page's scheme takes from it on the main
    // loop while a command may hold the session for a long burn.
    Guarded<PageImages> page_images;
};

}  // namespace murkline::app
