#pragma once
// Runs script in a test's web view and waits for the page to load, turning
// the main loop meanwhile.

#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <string>

#include "shell_main_loop.hpp"

namespace murkline::app {

inline void pump_for(std::chrono::milliseconds time) {
    pump_until([] { return false; }, time);
}

struct ScriptResult {
    bool done = false;
    std::string json;
};

// The call holds its own share of the result: a caller that stopped waiting
// may have let go of it before the page answers.
inline void on_script_done(GObject* view, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::shared_ptr<ScriptResult>> held(static_cast<std::shared_ptr<ScriptResult>*>(data));
    ScriptResult* out = held->get();
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
        out->json = std::string("script error: ") + (error != nullptr ? error->message : "?");
        g_clear_error(&error);
    } else {
        char* text = jsc_value_to_json(value, 0);
        out->json = text != nullptr ? text : "undefined";
        g_free(text);
        g_object_unref(value);
    }
    out->done = true;
}

// Starts an async function body in the page's main frame, in the page's own
// script world or the named one; its result arrives as JSON text.
inline std::shared_ptr<ScriptResult> start_script(WebKitWebView* view, const std::string& body,
                                                  const char* world = nullptr) {
    auto result = std::make_shared<ScriptResult>();
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
                                                   on_script_done, new std::shared_ptr<ScriptResult>(result));
    return result;
}

inline std::string run_script(WebKitWebView* view, const std::string& body,
                              std::chrono::milliseconds limit = std::chrono::seconds(60), const char* world = nullptr) {
    auto result = start_script(view, body, world);
    if (!pump_until([&] { return result->done; }, limit)) return "timed out";
    return result->json;
}

// Waits until the view has finished loading what it was asked to load.
inline bool wait_for_load(WebKitWebView* view, const std::function<void()>& load) {
    bool finished = false;
    auto on_load = +[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
        if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
    };
    const gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &finished);
    load();
    const bool loaded = pump_until([&] { return finished; });
    g_signal_handler_disconnect(view, handler);
    return loaded;
}

}  // namespace murkline::app
