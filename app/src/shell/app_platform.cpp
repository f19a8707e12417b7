#include "app_platform.hpp"

#include "desktop_clipboard.hpp"
#include "main_loop_call.hpp"
#include "tray.hpp"
#include "ui_scheme.hpp"

namespace murkline::app {
namespace {

// A hide must reach the display server before the command goes on (a screen
// capture must not see the window).
void flush_display(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (display != nullptr) gdk_display_sync(display);
}

}  // namespace

// Commands run on the command thread; the window is changed on the main loop.
bool ShellWindow::hide() {
    MainWindow* window = &window_;
    return run_on_main_loop([window] {
               window->hide();
               flush_display(window->window());
               return true;
           })
        .value_or(false);
}

bool ShellWindow::show() {
    GtkWindow* window = window_.window();
    return run_on_main_loop([window] {
               gtk_widget_show(GTK_WIDGET(window));
               gtk_window_deiconify(window);
               flush_display(window);
               return true;
           })
        .value_or(false);
}

bool ShellWindow::focus() {
    GtkWindow* window = window_.window();
    return run_on_main_loop([window] {
               gtk_window_present(window);
               return true;
           })
        .value_or(false);
}

ShellTrayItem::ShellTrayItem(DbusmenuMenuitem* item) : item_(item) {
    if (item_ != nullptr) g_object_ref(item_);
}

ShellTrayItem::~ShellTrayItem() {
    if (item_ != nullptr) {
        DbusmenuMenuitem* item = item_;
        run_on_main_loop([item] {
            g_object_unref(item);
            return true;
        });
    }
}

bool ShellTrayItem::set_text(const std::string& text) {
    DbusmenuMenuitem* item = item_;
    return run_on_main_loop([item, &text] { return set_menu_item_text(item, text); }).value_or(false);
}

void install_platform(AppConfig& config) {
    config.open_clipboard = open_desktop_clipboard;
    config.wait = pump_display_events_for;
    config.page_image_route = page_image_route();
}

}  // namespace murkline::app
