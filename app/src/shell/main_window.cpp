#include "main_window.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "file_drop.hpp"
#include "ui_scheme.hpp"

namespace murkline::app {

GdkPixbuf* window_icon_pixbuf() {
    const auto& pixels = window_icon_rgba();
    GdkPixbuf* borrowed = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                                                   kWindowIconSize, kWindowIconSize * 4, nullptr, nullptr);
    GdkPixbuf* copy = gdk_pixbuf_copy(borrowed);
    g_object_unref(borrowed);
    return copy;
}

namespace {

// The page talks to nothing but the program. Beyond the content security
// policy, which governs what the page loads, the web view would still
// resolve host names and open connections ahead of time for links and
// hints, and start a navigation's connection before the policy refuses it.
void keep_connections_home(WebKitSettings* settings, WebKitWebContext* context) {
#if WEBKIT_CHECK_VERSION(2, 42, 0)
    static constexpr const char* kSpeculativeFeatures[] = {
        "LinkDNSPrefetch", "LinkPreconnect", "LinkPreconnectEarlyHints", "LinkPrefetch",
    };
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        for (const char* id : kSpeculativeFeatures) {
            if (g_strcmp0(webkit_feature_get_identifier(feature), id) == 0) {
                webkit_settings_set_feature_enabled(settings, feature, FALSE);
            }
        }
    }
    webkit_feature_list_unref(features);
#endif
    // Every network connection of the web view goes to a proxy that cannot
    // exist: nothing can listen on port 0, and a literal address needs no
    // name lookup. The page's own scheme and data URLs never use the network.
    WebKitNetworkProxySettings* nowhere = webkit_network_proxy_settings_new(kNoNetworkProxy, nullptr);
    webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                           WEBKIT_NETWORK_PROXY_MODE_CUSTOM, nowhere);
    webkit_network_proxy_settings_free(nowhere);
}

}  // namespace

MainWindow::MainWindow(const WindowConfig& config, WebKitWebContext* context, CommandHandler commands)
    : config_(config) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref_sink(window_);
    const std::string title(config_.title);
    gtk_window_set_title(window_, title.c_str());
    gtk_window_set_role(window_, std::string(config_.label).c_str());
    gtk_window_set_default_size(window_, config_.width, config_.height);
    gtk_window_set_resizable(window_, TRUE);
    GdkPixbuf* icon = window_icon_pixbuf();
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);

    GdkRGBA background{};
    background.red = ((config_.background_rgb >> 16) & 0xff) / 255.0;
    background.green = ((config_.background_rgb >> 8) & 0xff) / 255.0;
    background.blue = (config_.background_rgb & 0xff) / 255.0;
    background.alpha = 1.0;
    char css[96];
    g_snprintf(css, sizeof css, "window { background-color: #%06x; }", config_.background_rgb & 0xffffff);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    keep_connections_home(settings, context);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                         "user-content-manager", content, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    webkit_web_view_set_background_color(view_, &background);
    // The minimum is the page's own area, not counting the title bar.
    gtk_widget_set_size_request(GTK_WIDGET(view_), config_.min_width, config_.min_height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    bridge_ = std::make_unique<PageBridge>(view_, window_, std::move(commands));
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
    intercept_file_drops(GTK_WIDGET(view_), [this](std::vector<std::string> paths) {
        emit(kFileDropEvent, nlohmann::json{{"paths", paths}});
    });
    gtk_widget_show_all(GTK_WIDGET(window_));
}

MainWindow::~MainWindow() {
    bridge_.reset();
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
}

void MainWindow::load_page() {
    const std::string uri = std::string(kUiOrigin) + "/" + std::string(config_.page);
    webkit_web_view_load_uri(view_, uri.c_str());
}

void MainWindow::show_and_focus() {
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_deiconify(window_);
    gtk_window_present(window_);
}

void MainWindow::hide() { gtk_widget_hide(GTK_WIDGET(window_)); }

void MainWindow::emit(std::string_view event, const nlohmann::json& payload) { bridge_->emit(event, payload); }

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<MainWindow*>(self)->hide();
    return TRUE;
}

// The web view's own menu keeps only what edits or copies text: its Back,
// Forward, Stop and Reload would drop the image and the whole review without
// a question, and nothing else in it belongs to the program.
gboolean MainWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                     gpointer) {
    static constexpr WebKitContextMenuAction kKept[] = {
        WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
        WEBKIT_CONTEXT_MENU_ACTION_DELETE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
        WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
        WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
        WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
        WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
        WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
    };
    std::vector<WebKitContextMenuItem*> dropped;
    for (GList* entry = webkit_context_menu_get_items(menu); entry != nullptr; entry = entry->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
        const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
        bool kept = !webkit_context_menu_item_is_separator(item);
        if (kept) kept = std::find(std::begin(kKept), std::end(kKept), action) != std::end(kKept);
        if (!kept) dropped.push_back(item);
    }
    for (WebKitContextMenuItem* item : dropped) webkit_context_menu_remove(menu, item);
    // With nothing left no menu opens.
    return webkit_context_menu_get_n_items(menu) == 0;
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            // The page never leaves its own origin: links, drops and scripts
            // cannot load anything else into the window.
            if (uri == nullptr || !is_app_uri(uri)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace murkline::app
