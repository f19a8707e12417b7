#pragma once
// Native open, save and message dialogs for the page, answered asynchronously
// so the event loop keeps running while they are open.

#include <gtk/gtk.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "page_bridge.hpp"

namespace murkline::app {

using DialogDone = std::function<void(BridgeAnswer)>;

// {filters: [{name, extensions}], multiple} -> a path, a list of paths
// (multiple), or null when cancelled.
void show_open_dialog(GtkWindow* parent, const nlohmann::json& args, DialogDone done);
// {defaultPath, filters} -> a path or null. Asks before replacing a file.
void show_save_dialog(GtkWindow* parent, const nlohmann::json& args, DialogDone done);
// {message, title?} -> null once dismissed.
void show_message_dialog(GtkWindow* parent, const nlohmann::json& args, DialogDone done);
// {message, title?} -> true for yes, false for no or dismissed.
void show_ask_dialog(GtkWindow* parent, const nlohmann::json& args, DialogDone done);

// A modal message box with OK (or Yes/No when `question`); `done` receives
// whether the user said yes/OK.
void show_message_box(GtkWindow* parent, const std::string& title, const std::string& message, bool question,
                      std::function<void(bool)> done);

}  // namespace murkline::app
