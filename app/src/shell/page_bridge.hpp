#pragma once
// The page's side door into the program: receives the page's invoke() calls
// from the web view's script message handler, answers the native dialogs
// itself on the main loop, queues every other call for the command handler
// on its command thread (a few cheap ones on a second thread beside it), and
// emits named events to the page.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "save_dialog_paths.hpp"

namespace murkline::app {

class CommandQueue;

// A command's answer: `text` is the result as JSON when `ok`, else the error
// message shown to the page.
struct BridgeAnswer {
    bool ok = false;
    std::string text;
};

// Runs one command with its arguments as JSON text, on the bridge's command
// thread (one call at a time, in arrival order); none when no command has
// that name. GTK work inside it is handed to the main loop.
using CommandHandler = std::function<std::optional<BridgeAnswer>(const std::string& name, const std::string& args)>;

// Whether JSON text nests arrays and objects deeper than `limit` (text inside
// strings does not count). Deep nesting is refused before anything parses it.
bool json_nesting_exceeds(std::string_view text, std::size_t limit);

// The JSON text the page's invoke() receives for an answer.
std::string bridge_reply(const BridgeAnswer& answer);

// The script that delivers an event with its payload to the page's listeners.
std::string bridge_emit_script(std::string_view event, const nlohmann::json& payload);

class PageBridge {
public:
    // Installs the bridge script and the message handler on the view's user
    // content manager. `dialog_parent` is the window the native dialogs belong to.
    PageBridge(WebKitWebView* view, GtkWindow* dialog_parent, CommandHandler commands);
    ~PageBridge();
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    void emit(std::string_view event, const nlohmann::json& payload);
    // Takes no call any more, drops those not started and waits for the
    // running ones, turning the main loop meanwhile. After it no command runs,
    // so what the commands use may go.
    void stop_commands();
    // The paths the save dialog answered, for the commands that write files.
    SaveDialogPaths& save_paths() { return *save_paths_; }

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                               gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    void handle(const std::string& name, const std::string& args_text, JSCContext* context,
                WebKitScriptMessageReply* reply);

    WebKitWebView* view_;
    GtkWindow* dialog_parent_;
    CommandHandler commands_;
    std::shared_ptr<SaveDialogPaths> save_paths_ = std::make_shared<SaveDialogPaths>();
    std::unique_ptr<CommandQueue> queue_;
    // For the commands that touch no session state (see page_bridge.cpp).
    std::unique_ptr<CommandQueue> side_queue_;
    WebKitUserContentManager* content_;
    gulong message_handler_ = 0;
    gulong dialog_handler_ = 0;
};

}  // namespace murkline::app
