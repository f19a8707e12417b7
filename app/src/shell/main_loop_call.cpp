#include "main_loop_call.hpp"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace murkline::app {

namespace {

gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool on_main_thread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

void post_to_main_loop(std::function<void()> work) {
    // Attaching a source wakes the context; unlike g_main_context_invoke it
    // never runs the work on the calling thread.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_posted, new std::function<void()>(std::move(work)), free_posted);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

namespace main_loop_detail {

bool in_callback() { return g_main_depth() > 0; }

void turn_until(const std::function<bool()>& done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace main_loop_detail
}  // namespace murkline::app
