#pragma once
// The running program's parts, as start-up builds them and the exit takes
// them apart: the instance service, the main window with its page and its
// commands, the calling window the commands see, the tray.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <span>

#include "app_platform.hpp"
#include "embedded_files.hpp"
#include "main_window.hpp"
#include "shell_config.hpp"
#include "single_instance.hpp"
#include "state/app_state.hpp"
#include "tray.hpp"

namespace murkline::app {

// What the shell is built from: the one window and the page's files.
struct ShellConfig {
    WindowConfig window;
    std::span<const EmbeddedFile> files;
};

struct Shell {
    ShellConfig config;
    AppState* state = nullptr;
    std::unique_ptr<InstanceServer> instance;
    std::filesystem::path instance_dir;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<ShellWindow> calling_window;
    std::unique_ptr<Tray> tray;
    unsigned instance_watch = 0;
};

// The main window in `context` (which has the page's scheme registered),
// its page calls running the program's commands against the shell's state.
// The page is not loaded yet.
void open_main_window(Shell& shell, WebKitWebContext* context);

// The exit: the commands end first, while everything they use is still
// there (a screen capture stops waiting); then the clipboard handle goes,
// which hands what the program copied to the clipboard manager; then the
// instance watch, the tray and the window.
void close_shell(Shell& shell);

}  // namespace murkline::app
