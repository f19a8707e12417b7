/*
 * In the test build, injects a script that copies the page's region count and status line into
 * document.title on each DOM change, and copies each non-empty page title onto the GTK window; in
 * other builds install_test_hook does nothing.
 */
#include "app_test_hook.hpp"

namespace murkline::app {

#ifdef MURKLINE_TEST_HOOK
namespace {

constexpr const char* kMirrorScript = R"JS((() => {
  const mirror = () => {
    const count = document.getElementById('region-count');
    const status = document.getElementById('status-line');
    if (!count || !status) return;
    document.title = `Murkline · ${count.textContent} regions · ${status.textContent}`;
  };
  new MutationObserver(mirror).observe(document.body, { subtree: true, childList: true, characterData: true });
  mirror();
})();)JS";

void on_title(WebKitWebView* view, GParamSpec*, gpointer window) {
    const char* title = webkit_web_view_get_title(view);
    // An empty or missing page title is skipped, so the window keeps the title it last had.
    if (title != nullptr && *title != '\0') gtk_window_set_title(GTK_WINDOW(window), title);
}

}  // namespace

void install_test_hook(MainWindow& window) {
    WebKitUserScript* script = webkit_user_script_new(kMirrorScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(window.view()), script);
    // The content manager holds its own reference to the script, so this one is dropped here.
    webkit_user_script_unref(script);
    g_signal_connect(window.view(), "notify::title", G_CALLBACK(on_title), window.window());
}
#else
void install_test_hook(MainWindow&) {}
#endif

}  // namespace murkline::app
