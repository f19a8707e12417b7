/*
 * Maps tray events to window actions: menu ids go through handle_tray_menu_event, icon clicks
 * through handle_tray_click, and both tolerate a null window.
 */
#include "tray_actions.hpp"

#include <gtk/gtk.h>

namespace murkline::app {

void show_main_window(MainWindow* window) {
    if (window != nullptr) window->show_and_focus();
}

void show_and_emit(MainWindow* window, std::string_view event) {
    show_main_window(window);
    if (window != nullptr) window->emit(event, nullptr);
}

void handle_tray_menu_event(MainWindow* window, std::string_view id) {
    if (id == "capture") return show_and_emit(window, "tray://capture");
    if (id == "paste") return show_and_emit(window, "tray://paste");
    if (id == "open") return show_and_emit(window, "tray://open");
    if (id == "show") return show_main_window(window);
    // Quit needs no window, so it runs even when window is null.
    if (id == "quit") gtk_main_quit();
}

void handle_tray_click(MainWindow* window, const TrayClick& click) {
    if (click.button == TrayButton::Left && click.released) show_main_window(window);
}

}  // namespace murkline::app
