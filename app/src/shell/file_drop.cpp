/*
 * Takes over GTK drag-and-drop on a widget for external drags that offer text/uri-list. Motion
 * accepts them as copies, leave stops the emission, drop requests the URI list, and data-received
 * turns it into local UTF-8 paths for the handler. One heap DropState, shared by the four signal
 * handlers, holds the handler and whether a requested drop is pending. It is freed when the
 * drag-data-received connection is destroyed.
 */
#include "file_drop.hpp"

#include <memory>

namespace murkline::app {
namespace {

constexpr const char* kUriListTarget = "text/uri-list";

struct DropState {
    FileDropHandler on_drop;
    bool awaiting_data = false;
};

// An external drag offering files.
bool is_file_drag(GdkDragContext* context) {
    // A drag with a source widget started inside this application, so it is left to the widget's
    // own handling.
    if (gtk_drag_get_source_widget(context) != nullptr) return false;
    const GdkAtom uri_list = gdk_atom_intern_static_string(kUriListTarget);
    for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list) return true;
    }
    return false;
}

gboolean on_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
    if (!is_file_drag(context)) return FALSE;
    // Returning TRUE tells GTK this handler decided the drag's status.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
    // Stops the emission so later handlers on the widget, including its class handler, do not see
    // the end of a file drag.
    if (is_file_drag(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
    if (!is_file_drag(context)) return FALSE;
    auto* state = static_cast<DropState*>(data);
    // Marks the data as requested here, so on_data consumes only replies to this request and lets
    // every other drag-data-received emission pass through.
    state->awaiting_data = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriListTarget), time);
    return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
    auto* state = static_cast<DropState*>(data);
    if (!state->awaiting_data) return;
    state->awaiting_data = false;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::string text;
    const gint length = gtk_selection_data_get_length(selection);
    const guchar* bytes = gtk_selection_data_get_data(selection);
    if (length > 0 && bytes != nullptr)
        text.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    // The drag is finished as a successful copy, with no delete on the source side, before the
    // handler is called.
    gtk_drag_finish(context, TRUE, FALSE, time);
    state->on_drop(paths_from_uri_list(text));
}

}  // namespace

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
    std::vector<std::string> paths;
    while (!uri_list.empty()) {
        const std::size_t end = uri_list.find('\n');
        std::string_view line = uri_list.substr(0, end);
        uri_list = end == std::string_view::npos ? std::string_view{} : uri_list.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0'))
            line.remove_suffix(1);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::string uri(line);
        char* hostname = nullptr;
        GError* error = nullptr;
        char* path = g_filename_from_uri(uri.c_str(), &hostname, &error);
        // URIs that g_filename_from_uri rejects, such as non-file schemes, are skipped and their
        // error is cleared.
        if (path == nullptr) {
            g_clear_error(&error);
            continue;
        }
        const bool local = hostname == nullptr || std::string_view(hostname) == "localhost";
        std::string text(path);
        g_free(path);
        g_free(hostname);
        // Only URIs with no host or with "localhost" are kept, and only when the resulting path is
        // valid UTF-8.
        if (!local) continue;
        if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) continue;
        paths.push_back(std::move(text));
    }
    return paths;
}

void intercept_file_drops(GtkWidget* widget, FileDropHandler on_drop) {
    auto* state = new DropState{std::move(on_drop)};
    g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), state);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), state);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drag_drop), state);
    // This connection's destroy notify deletes the shared state once; the other three connections
    // use the same pointer without owning it.
    g_signal_connect_data(
        widget, "drag-data-received", G_CALLBACK(on_data), state,
        [](gpointer p, GClosure*) { delete static_cast<DropState*>(p); }, GConnectFlags{});
}

}  // namespace murkline::app
