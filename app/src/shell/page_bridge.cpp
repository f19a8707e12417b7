#include "page_bridge.hpp"

#include <jsc/jsc.h>

#include <memory>

#include "bridge_script.hpp"
#include "command_queue.hpp"
#include "main_loop_call.hpp"
#include "native_dialogs.hpp"
#include "shell_config.hpp"
#include "ui_scheme.hpp"

namespace murkline::app {
namespace {

using Json = nlohmann::json;

// Texts from outside (paths, messages) may carry bytes that are not UTF-8;
// they are replaced rather than failing the whole answer.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, const BridgeAnswer& answer) {
    const std::string text = bridge_reply(answer);
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

std::string string_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string text;
    if (value != nullptr && jsc_value_is_string(value)) {
        char* raw = jsc_value_to_string(value);
        text = raw;
        g_free(raw);
    }
    if (value != nullptr) g_object_unref(value);
    return text;
}

// A save dialog offering an image type is one for an exported image; any
// other is for a text file. The grant it gives is for that kind of write only.
SaveKind save_kind(const Json& args) {
    static constexpr const char* kImageExtensions[] = {"png", "jpg", "jpeg"};
    if (!args.is_object() || !args.contains("filters") || !args["filters"].is_array()) return SaveKind::text;
    for (const Json& filter : args["filters"]) {
        if (!filter.is_object() || !filter.contains("extensions") || !filter["extensions"].is_array()) continue;
        for (const Json& extension : filter["extensions"]) {
            if (!extension.is_string()) continue;
            const std::string text = extension.get<std::string>();
            for (const char* image : kImageExtensions) {
                if (g_ascii_strcasecmp(text.c_str(), image) == 0) return SaveKind::image;
            }
        }
    }
    return SaveKind::text;
}

// Commands that read or change no part of the session and never wait for
// anything slow: they run beside the command thread, so that a language
// change reaches the tray and the profile names while a long scan runs.
constexpr std::string_view kBesideTheSession[] = {"set_tray_labels", "profiles"};

bool runs_beside_the_session(std::string_view name) {
    for (std::string_view cheap : kBesideTheSession) {
        if (cheap == name) return true;
    }
    return false;
}

}  // namespace

bool json_nesting_exceeds(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::string bridge_reply(const BridgeAnswer& answer) {
    if (answer.ok) return "{\"ok\":true,\"value\":" + (answer.text.empty() ? std::string("null") : answer.text) + "}";
    return dump(Json{{"ok", false}, {"error", answer.text}});
}

std::string bridge_emit_script(std::string_view event, const Json& payload) {
    return "window.__MURKLINE__&&window.__MURKLINE__.__emit(" + dump(Json(std::string(event))) + "," + dump(payload) +
           ");";
}

PageBridge::PageBridge(WebKitWebView* view, GtkWindow* dialog_parent, CommandHandler commands)
    : view_(view),
      dialog_parent_(dialog_parent),
      commands_(std::move(commands)),
      queue_(std::make_unique<CommandQueue>()),
      side_queue_(std::make_unique<CommandQueue>()) {
    content_ = webkit_web_view_get_user_content_manager(view_);
    g_object_ref(content_);
    // Both halves go into the app's own documents in the main frame only: a
    // frame inside the page, or a document from anywhere else, gets neither.
    const std::string app_documents = std::string(kUiOrigin) + "/*";
    const char* const allow[] = {app_documents.c_str(), nullptr};
    const std::string world(kBridgeWorldName);
    WebKitUserScript* scripts[] = {
        webkit_user_script_new(bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr),
        webkit_user_script_new_for_world(bridge_relay_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow, nullptr),
    };
    for (WebKitUserScript* script : scripts) {
        webkit_user_content_manager_add_script(content_, script);
        webkit_user_script_unref(script);
    }

    const std::string handler(kBridgeHandlerName);
    const std::string signal = "script-message-with-reply-received::" + handler;
    message_handler_ = g_signal_connect(content_, signal.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, handler.c_str(), world.c_str());
    dialog_handler_ = g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
}

PageBridge::~PageBridge() {
    g_signal_handler_disconnect(content_, message_handler_);
    g_signal_handler_disconnect(view_, dialog_handler_);
    webkit_user_content_manager_unregister_script_message_handler_in_world(
        content_, std::string(kBridgeHandlerName).c_str(), std::string(kBridgeWorldName).c_str());
    // No call is taken any more; the running ones end before the handler goes.
    stop_commands();
    g_object_unref(content_);
}

void PageBridge::stop_commands() {
    // Turning the main loop while a queue stops may deliver further calls;
    // they find no queue and are not run.
    std::unique_ptr<CommandQueue> stopping = std::move(queue_);
    std::unique_ptr<CommandQueue> stopping_side = std::move(side_queue_);
    if (stopping) stopping->stop();
    if (stopping_side) stopping_side->stop();
    stopping.reset();
    stopping_side.reset();
}

void PageBridge::emit(std::string_view event, const Json& payload) {
    const std::string script = bridge_emit_script(event, payload);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer self) {
    auto* bridge = static_cast<PageBridge*>(self);
    JSCContext* context = jsc_value_get_context(message);
    // Only the relay in an app document holds the handler; should anything
    // else in the bridge's world post while the view shows another document,
    // it is refused.
    const char* shown = webkit_web_view_get_uri(bridge->view_);
    if (shown == nullptr || !is_app_uri(shown)) {
        send_reply(reply, context, {false, "the shell bridge is unavailable"});
        return TRUE;
    }
    if (!jsc_value_is_object(message)) {
        send_reply(reply, context, {false, "malformed bridge call"});
        return TRUE;
    }
    bridge->handle(string_property(message, "name"), string_property(message, "args"), jsc_value_get_context(message),
                   reply);
    return TRUE;
}

void PageBridge::handle(const std::string& name, const std::string& args_text, JSCContext* context,
                        WebKitScriptMessageReply* reply) {
    // A dialog or a command answers after this returns, so the reply and the
    // context its value is built in are held until then. They are let go on
    // the main thread only.
    struct Held {
        Held(WebKitScriptMessageReply* r, JSCContext* c)
            : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
        ~Held() {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        WebKitScriptMessageReply* reply;
        JSCContext* context;
    };
    auto held = std::make_shared<Held>(reply, context);
    auto done = [held](BridgeAnswer result) { send_reply(held->reply, held->context, result); };

    if (name.starts_with("dialog_")) {
        Json args;
        if (!json_nesting_exceeds(args_text, 16)) {
            try {
                args = Json::parse(args_text);
            } catch (const Json::exception&) {
                args = Json::object();
            }
        }
        if (name == "dialog_open") return show_open_dialog(dialog_parent_, args, done);
        if (name == "dialog_save") {
            // The chosen path becomes writable by the page, once, for the
            // kind of file the dialog was opened for.
            const SaveKind kind = save_kind(args);
            return show_save_dialog(dialog_parent_, args, [paths = save_paths_, kind, done](BridgeAnswer answer) {
                if (answer.ok) {
                    const Json chosen = Json::parse(answer.text, nullptr, false);
                    if (chosen.is_string()) paths->grant(chosen.get<std::string>(), kind);
                }
                done(std::move(answer));
            });
        }
        if (name == "dialog_message") return show_message_dialog(dialog_parent_, args, done);
        if (name == "dialog_ask") return show_ask_dialog(dialog_parent_, args, done);
    }

    // Commands run one at a time on the command thread, in arrival order; the
    // answer goes back to the page from the main loop. Once the bridge stops
    // taking calls nothing more is run.
    CommandQueue* queue = runs_beside_the_session(name) ? side_queue_.get() : queue_.get();
    if (queue == nullptr) return;
    queue->push([this, name, args_text, held = std::move(held)]() mutable {
        std::optional<BridgeAnswer> result;
        try {
            result = commands_(name, args_text);
        } catch (const std::exception& error) {
            result = BridgeAnswer{false, std::string("command ") + name + " failed: " + error.what()};
        }
        if (!result) result = BridgeAnswer{false, "unknown command " + name};
        post_to_main_loop([held = std::move(held), answer = std::move(*result)] {
            send_reply(held->reply, held->context, answer);
        });
    });
}

gboolean PageBridge::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    auto* bridge = static_cast<PageBridge*>(self);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
    const std::string message = webkit_script_dialog_get_message(dialog);
    webkit_script_dialog_ref(dialog);
    const bool question = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    show_message_box(bridge->dialog_parent_, "Murkline", message, question, [dialog, question](bool yes) {
        if (question) webkit_script_dialog_confirm_set_confirmed(dialog, yes);
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    });
    return TRUE;
}

}  // namespace murkline::app
