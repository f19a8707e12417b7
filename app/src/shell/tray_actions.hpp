#pragma once
// What the tray's menu choices and icon clicks do to the main window and the
// page. All of it runs on the main thread.

#include <string_view>

#include "main_window.hpp"
#include "status_notifier_item.hpp"

namespace murkline::app {

// Shows, restores and focuses the window; nothing without one.
void show_main_window(MainWindow* window);
// `show_main_window`, then the event to the page with a null payload.
void show_and_emit(MainWindow* window, std::string_view event);

// A menu choice by item id: capture, paste and open show the window and tell
// the page; show shows it; quit ends the event loop. Other ids do nothing.
void handle_tray_menu_event(MainWindow* window, std::string_view id);
// A released left button shows the window; every other click does nothing.
void handle_tray_click(MainWindow* window, const TrayClick& click);

}  // namespace murkline::app
