/*
 * Shows GTK file choosers and message boxes for the page's requests, and reports each result
 * through a completion callback once the user answers, without blocking. Open and save dialogs
 * read their options (multiple, filters, defaultPath) from the page's JSON arguments, and a value
 * of the wrong type counts as absent. start_chooser hands the callback, with the chooser, to a
 * heap ChooserRun that on_chooser_response takes over and frees. An answer is either success with
 * JSON text ("null" on cancel, a path string or array on accept) or failure with a message when a
 * chosen name is not UTF-8.
 */
#include "native_dialogs.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murkline::app {
namespace {

using Json = nlohmann::json;

// Gives an empty string when args is not an object, the key is missing or its value is not a
// string, so callers treat absent and wrong-typed alike.
std::string text_field(const Json& args, const char* key) {
    if (args.is_object()) {
        auto it = args.find(key);
        if (it != args.end() && it->is_string()) return it->get<std::string>();
    }
    return {};
}

// Adds the page's {name, extensions} filters; a malformed entry is skipped.
// Extensions match in any letter case ("PNG" as well as "png").
void add_filters(GtkFileChooser* chooser, const Json& args) {
    if (!args.is_object() || !args.contains("filters") || !args["filters"].is_array()) return;
    for (const Json& entry : args["filters"]) {
        if (!entry.is_object() || !entry.contains("extensions") || !entry["extensions"].is_array()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        const std::string name = text_field(entry, "name");
        gtk_file_filter_set_name(filter, name.c_str());
        for (const Json& extension : entry["extensions"]) {
            if (!extension.is_string()) continue;
            std::string pattern = "*.";
            for (const char c : extension.get<std::string>()) {
                const char lower = g_ascii_tolower(c), upper = g_ascii_toupper(c);
                // A letter becomes a two-case bracket class, so "Png" gives "*.[pP][nN][gG]". A
                // character with no case, such as a digit, stays as it is, so "7z" gives
                // "*.7[zZ]".
                if (lower == upper) {
                    // Glob metacharacters in an extension are taken literally.
                    if (c == '*' || c == '?' || c == '[' || c == ']') {
                        pattern += '[';
                        pattern += c;
                        pattern += ']';
                    } else {
                        pattern += c;
                    }
                } else {
                    pattern += '[';
                    pattern += lower;
                    pattern += upper;
                    pattern += ']';
                }
            }
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// A chosen path as a JSON string; file names that are not UTF-8 cannot reach
// the page intact, so they are refused rather than mangled.
std::optional<Json> path_json(char* filename) {
    if (filename == nullptr) return std::nullopt;
    // The name is copied before it is freed: path_json owns the string it is given, on every path.
    std::string path(filename);
    g_free(filename);
    if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr)) return std::nullopt;
    return Json(path);
}

struct ChooserRun {
    GtkFileChooserNative* chooser;
    bool multiple;
    DialogDone done;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Taking the run here frees it on every return. The chooser reference from
    // gtk_file_chooser_native_new is dropped only after done has run.
    std::unique_ptr<ChooserRun> run(static_cast<ChooserRun*>(data));
    // Any response other than accept, such as cancel or closing the dialog, answers success with
    // "null".
    BridgeAnswer answer{true, "null"};
    if (response == GTK_RESPONSE_ACCEPT) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (run->multiple) {
            Json paths = Json::array();
            GSList* names = gtk_file_chooser_get_filenames(chooser);
            bool usable = true;
            for (GSList* item = names; item != nullptr; item = item->next) {
                auto path = path_json(static_cast<char*>(item->data));
                if (path) {
                    paths.push_back(*path);
                } else {
                    // One name that is not UTF-8 fails the whole selection instead of returning
                    // only part of it.
                    usable = false;
                }
            }
            // This frees only the list nodes; path_json already freed each name.
            g_slist_free(names);
            answer = usable ? BridgeAnswer{true, paths.dump()}
                            : BridgeAnswer{false, "The chosen file name is not valid UTF-8 text"};
        } else {
            auto path = path_json(gtk_file_chooser_get_filename(chooser));
            answer = path ? BridgeAnswer{true, path->dump()}
                          : BridgeAnswer{false, "The chosen file name is not valid UTF-8 text"};
        }
    }
    run->done(answer);
    g_object_unref(run->chooser);
}

void start_chooser(GtkFileChooserNative* chooser, bool multiple, DialogDone done) {
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // on_chooser_response takes ownership of this run and deletes it.
    auto* run = new ChooserRun{chooser, multiple, std::move(done)};
    g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), run);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

struct MessageRun {
    std::function<void(bool)> done;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<MessageRun> run(static_cast<MessageRun*>(data));
    // The dialog is destroyed before done runs, so the callback never sees it still open.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // Yes (question) or OK (info) give true; No or closing the window gives false.
    run->done(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK);
}

}  // namespace

void show_message_box(GtkWindow* parent, const std::string& title, const std::string& message, bool question,
                      std::function<void(bool)> done) {
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                               question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Murkline" : title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new MessageRun{std::move(done)});
    gtk_widget_show(dialog);
}

void show_open_dialog(GtkWindow* parent, const Json& args, DialogDone done) {
    // Only a boolean true selects several files; a missing or non-boolean value means one.
    const bool multiple =
        args.is_object() && args.contains("multiple") && args["multiple"].is_boolean() && args["multiple"].get<bool>();
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("Open image", parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    add_filters(GTK_FILE_CHOOSER(chooser), args);
    start_chooser(chooser, multiple, std::move(done));
}

void show_save_dialog(GtkWindow* parent, const Json& args, DialogDone done) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("Save", parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* file_chooser = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_do_overwrite_confirmation(file_chooser, TRUE);
    gtk_file_chooser_set_local_only(file_chooser, TRUE);
    add_filters(file_chooser, args);
    // A default path with a directory opens the dialog there.
    const std::string default_path = text_field(args, "defaultPath");
    if (!default_path.empty()) {
        char* folder = g_path_get_dirname(default_path.c_str());
        char* name = g_path_get_basename(default_path.c_str());
        // The folder is set only for an absolute path whose directory exists. "/home/x/out.png"
        // opens in /home/x with the name out.png, while "out.png" only sets the name, because its
        // dirname "." is relative.
        if (g_path_is_absolute(default_path.c_str()) && g_file_test(folder, G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(file_chooser, folder);
        }
        // A basename of "/" (from the path "/") or "." is not a file name, so the name field is
        // left empty.
        if (name[0] != '\0' && std::string(name) != "/" && std::string(name) != ".") {
            gtk_file_chooser_set_current_name(file_chooser, name);
        }
        g_free(folder);
        g_free(name);
    }
    start_chooser(chooser, false, std::move(done));
}

void show_message_dialog(GtkWindow* parent, const Json& args, DialogDone done) {
    show_message_box(parent, text_field(args, "title"), text_field(args, "message"), false,
                     [done = std::move(done)](bool) {
                         // An information box has only OK, so it answers null whichever way it
                         // closes.
                         done({true, "null"});
                     });
}

void show_ask_dialog(GtkWindow* parent, const Json& args, DialogDone done) {
    show_message_box(parent, text_field(args, "title"), text_field(args, "message"), true,
                     [done = std::move(done)](bool yes) {
                         // The answer is the JSON text true or false, never a failure.
                         done({true, yes ? "true" : "false"});
                     });
}

}  // namespace murkline::app
