/*
 * Builds the production configuration and the state's starting values. Each guarded part is tagged
 * with its StatePart for the lock-order checks, and only pending_open starts with a value, the
 * launch path.
 */
#include "state/app_state.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#ifndef MURKLINE_PROJECT_DIR
// Without a build-time project directory, the fallback resolves against the current working
// directory.
#define MURKLINE_PROJECT_DIR "."
#endif

namespace murkline::app {

AppConfig default_app_config() {
    AppConfig config;
    config.asset_fallback_base = MURKLINE_PROJECT_DIR;
    // Copies the value into a string, so callers never keep a pointer into the process
    // environment.
    config.getenv = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
    config.build_ocr_service = build_model_ocr_service;
    // Always yields an empty pointer: no clipboard.
    config.open_clipboard = [] { return std::unique_ptr<Clipboard>(); };
    config.wait = [](unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); };
    return config;
}

AppState::AppState(AppConfig app_config, std::optional<std::string> launch_path)
    : config(std::move(app_config)),
      pending_open(StatePart::PendingOpen, std::move(launch_path)),
      tray_items(StatePart::TrayItems),
      session(StatePart::Session),
      ocr(StatePart::Ocr),
      resource_dir(StatePart::ResourceDir),
      clipboard(StatePart::Clipboard),
      page_images(StatePart::PageImages) {}

}  // namespace murkline::app
