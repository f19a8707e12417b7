/*
 * Builds the main window with its page-command callback and takes the shell apart in the order the
 * header gives, so the commands stop while the state, window and calling window they use still
 * exist.
 */
#include "app_shell.hpp"

#include <glib.h>

#include <string>

#include "app_commands.hpp"

namespace murkline::app {

void open_main_window(Shell& shell, WebKitWebContext* context) {
    // The callback captures the shell by reference and reads shell.window and shell.calling_window
    // only when a command runs, so it sees the calling window assigned just below; the shell must
    // outlive the window.
    shell.window = std::make_unique<MainWindow>(
        shell.config.window, context, [&shell](const std::string& name, const std::string& args) {
            return run_page_command(*shell.state, shell.calling_window.get(), shell.window->save_paths(), name, args);
        });
    shell.calling_window = std::make_unique<ShellWindow>(*shell.window);
}

void close_shell(Shell& shell) {
    if (shell.calling_window) shell.calling_window->mark_closing();
    if (shell.window) shell.window->stop_commands();
    {
        auto clipboard = shell.state->clipboard.lock();
        clipboard->reset();
    }
    // Zeroing the id keeps a second close from removing the source again.
    if (shell.instance_watch != 0) g_source_remove(shell.instance_watch);
    shell.instance_watch = 0;
    shell.tray.reset();
    shell.calling_window.reset();
    shell.window.reset();
    shell.instance.reset();
}

}  // namespace murkline::app
