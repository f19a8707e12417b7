#pragma once
// The main window: a GTK window holding the web view that shows the page.
// Closing it only hides it; the program lives on in the tray.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "page_bridge.hpp"
#include "shell_config.hpp"

namespace murkline::app {

// The event a file drop reaches the page as, payload {paths: [..]}.
inline constexpr std::string_view kFileDropEvent = "murkline://file-drop";

class MainWindow {
public:
    // `context` must have the page's scheme registered (register_ui_scheme).
    MainWindow(const WindowConfig& config, WebKitWebContext* context, CommandHandler commands);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Loads the configured page from the app origin.
    void load_page();
    // Shows, restores and focuses the window.
    void show_and_focus();
    void hide();
    void emit(std::string_view event, const nlohmann::json& payload);
    // Ends the page's commands: none runs after it returns (PageBridge).
    void stop_commands() { bridge_->stop_commands(); }
    // The paths the page may write, as its save dialog answered them.
    SaveDialogPaths& save_paths() { return bridge_->save_paths(); }

    std::string_view label() const { return config_.label; }
    GtkWindow* window() const { return window_; }
    WebKitWebView* view() const { return view_; }

private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                    gpointer self);

    WindowConfig config_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::unique_ptr<PageBridge> bridge_;
};

// The default window icon as a pixbuf (a new reference).
GdkPixbuf* window_icon_pixbuf();

}  // namespace murkline::app
