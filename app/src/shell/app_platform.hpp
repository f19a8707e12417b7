#pragma once
// The shell's side of the platform interfaces the commands use.

#include <libdbusmenu-glib/menuitem.h>

#include <atomic>

#include "main_window.hpp"
#include "platform/calling_window.hpp"
#include "platform/tray_menu.hpp"
#include "state/app_state.hpp"

namespace murkline::app {

// The main window as the window a command was called from.
class ShellWindow : public CallingWindow {
public:
    explicit ShellWindow(MainWindow& window) : window_(window) {}
    bool hide() override;
    bool show() override;
    bool focus() override;
    bool closing() const override { return closing_.load(); }
    // Called on the main loop when the program starts to quit.
    void mark_closing() { closing_.store(true); }

private:
    MainWindow& window_;
    std::atomic<bool> closing_{false};
};

// One item of the tray menu.
class ShellTrayItem : public TrayMenuItem {
public:
    explicit ShellTrayItem(DbusmenuMenuitem* item);
    ~ShellTrayItem() override;
    ShellTrayItem(const ShellTrayItem&) = delete;
    ShellTrayItem& operator=(const ShellTrayItem&) = delete;
    bool set_text(const std::string& text) override;

private:
    DbusmenuMenuitem* item_;
};

// Fills in the platform pieces of the state's configuration.
void install_platform(AppConfig& config);

}  // namespace murkline::app
