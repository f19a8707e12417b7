// Takes the clipboard with a PNG file and answers every request for it only
// after a pause, like a busy program would. Writes its ready file once it owns
// the clipboard; ends when another program takes the clipboard or on SIGTERM.
//     slow_clipboard_owner PNG-FILE PAUSE-MS READY-FILE
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string png;
unsigned pause_ms = 0;

void provide(GtkClipboard*, GtkSelectionData* selection, guint, gpointer) {
    g_usleep(static_cast<gulong>(pause_ms) * 1000);
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar*>(png.data()), static_cast<gint>(png.size()));
}

void lost(GtkClipboard*, gpointer) { gtk_main_quit(); }

gboolean quit(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || !gtk_init_check(&argc, &argv)) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(in), {});
    pause_ms = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    static const GtkTargetEntry targets[] = {{const_cast<gchar*>("image/png"), 0, 0}};
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    if (!gtk_clipboard_set_with_data(clipboard, targets, 1, provide, lost, nullptr)) return 3;
    gdk_display_sync(gdk_display_get_default());
    std::ofstream(argv[3]) << "ready";
    g_unix_signal_add(SIGTERM, quit, nullptr);
    gtk_main();
    return 0;
}
