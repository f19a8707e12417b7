#include "app_main.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app_shell.hpp"
#include "app_test_hook.hpp"
#include "embedded_files.hpp"
#include "instance_watch.hpp"
#include "commands/launch_file.hpp"
#include "main_window.hpp"
#include "shell_config.hpp"
#include "single_instance.hpp"
#include "state/app_state.hpp"
#include "tray.hpp"
#include "tray_actions.hpp"
#include "ui_scheme.hpp"

namespace murkline::app {
namespace {

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// The configuration is put together on a thread of its own with an 8 MiB
// stack; a failure there ends the process with code 101.
ShellConfig assemble_config() {
    struct Job {
        std::optional<ShellConfig> config;
    } job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 8u << 20);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
            auto* work = static_cast<Job*>(data);
            try {
                work->config = ShellConfig{kMainWindow, embedded_ui_files()};
            } catch (...) {
                std::_Exit(101);
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    if (created != 0) fail(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
    pthread_join(thread, nullptr);
    return *job.config;
}

std::string startup_id() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return {};
}

std::string current_directory() {
    std::error_code error;
    auto path = std::filesystem::current_path(error);
    return error ? std::string() : path.string();
}

// The directory holding the program's executable.
std::optional<std::filesystem::path> resource_directory() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty()) return std::nullopt;
    return exe.parent_path();
}

void handle_second_instance(Shell& shell, const InstanceMessage& message) {
    // The launch's token lets the window manager hand the focus over.
    if (shell.window && !message.startup_id.empty()) {
        gtk_window_set_startup_id(shell.window->window(), message.startup_id.c_str());
    }
    show_main_window(shell.window.get());
    if (auto path = first_file_argument(arguments_from(message.args, message.working_dir))) {
        if (shell.window) shell.window->emit("open-file", *path);
    }
}

// The setup hook: records the resource directory and builds the tray.
Status app_setup(Shell& shell) {
    if (auto dir = resource_directory()) {
        auto resource_dir = shell.state->resource_dir.lock();
        *resource_dir = *dir;
    }
    auto tray = Tray::create([&shell](std::string_view id) { handle_tray_menu_event(shell.window.get(), id); },
                             [&shell](const TrayClick& click) { handle_tray_click(shell.window.get(), click); });
    if (!tray) return make_error(tray.error());
    shell.tray = std::move(tray.value());
    TrayItems items;
    for (const TrayEntry& entry : kTrayItems) {
        items.emplace_back(std::string(entry.id), std::make_shared<ShellTrayItem>(shell.tray->item(entry.id)));
    }
    {
        auto stored = shell.state->tray_items.lock();
        *stored = std::move(items);
    }
    return ok_status();
}

// The event loop's first ready event: the window and its page, then setup.
gboolean on_ready(gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    WebKitWebContext* context = webkit_web_context_get_default();
    register_ui_scheme(context, shell.config.files, page_images_of(*shell.state));
    open_main_window(shell, context);
    install_test_hook(*shell.window);
    shell.window->load_page();
    if (auto status = app_setup(shell); !status) fail("error while running Murkline: " + status.error());
    shell.instance_watch = watch_instance_server(
        *shell.instance, [&shell](InstanceMessage message) { handle_second_instance(shell, message); });
    return G_SOURCE_REMOVE;
}

gboolean on_terminate(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int app_main(int argc, char** argv) {
    g_set_prgname("murkline");
    std::vector<std::string> args(argv, argv + argc);

    // Steps in order: the single-instance service and the native dialogs are
    // part of the shell below; the launch file, the state, the hooks, the
    // configuration, then the build.
    const std::optional<std::string> launch_file = first_file_argument(args);
    AppConfig app_config = default_app_config();
    install_platform(app_config);
    // The state lives as long as the process; it is never destroyed.
    static AppState* const state = new AppState(std::move(app_config), launch_file);

    Shell shell;
    shell.state = state;
    shell.config = assemble_config();

    // Build: a later launch hands its command line over and ends here,
    // before it opens any window.
    auto instance_dir = default_instance_directory(kIdentifier);
    if (!instance_dir) fail("error while building Murkline: " + instance_dir.error());
    shell.instance_dir = *instance_dir;
    auto role = acquire_single_instance(shell.instance_dir, InstanceMessage{current_directory(), startup_id(), args});
    if (!role) fail("error while building Murkline: " + role.error());
    if (!role->server) return 0;
    shell.instance = std::move(role->server);
    if (!gtk_init_check(&argc, &argv)) fail("error while building Murkline: cannot open the display");

    g_idle_add(on_ready, &shell);
    g_unix_signal_add(SIGTERM, on_terminate, nullptr);
    g_unix_signal_add(SIGINT, on_terminate, nullptr);
    gtk_main();
    // The exit event: releasing the clipboard handle hands what this program
    // put on the clipboard to the clipboard manager, so it survives the exit.
    close_shell(shell);
    return 0;
}

}  // namespace murkline::app
