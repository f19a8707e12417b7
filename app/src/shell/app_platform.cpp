#include "app_platform.hpp"

#include "platform/desktop_clipboard.hpp"
#include "tray.hpp"

namespace murkline::app {
namespace {

// Commands run on the main thread without returning to the event loop, so a
// hide must reach the display server before the command goes on (a screen
// capture must not see the window).
void flush_display(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (display != nullptr) gdk_display_sync(display);
}

}  // namespace

bool ShellWindow::hide() {
    window_.hide();
    flush_display(window_.window());
    return true;
}

bool ShellWindow::show() {
    gtk_widget_show(GTK_WIDGET(window_.window()));
    gtk_window_deiconify(window_.window());
    flush_display(window_.window());
    return true;
}

bool ShellWindow::focus() {
    gtk_window_present(window_.window());
    return true;
}

ShellTrayItem::ShellTrayItem(DbusmenuMenuitem* item) : item_(item) {
    if (item_ != nullptr) g_object_ref(item_);
}

ShellTrayItem::~ShellTrayItem() {
    if (item_ != nullptr) g_object_unref(item_);
}

bool ShellTrayItem::set_text(const std::string& text) { return set_menu_item_text(item_, text); }

void install_platform(AppConfig& config) { config.open_clipboard = open_desktop_clipboard; }

}  // namespace murkline::app
