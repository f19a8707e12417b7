#include "instance_watch.hpp"

#include <glib-unix.h>

namespace murkline::app {
namespace {

// A sender that stalls cannot hold the window longer than this.
constexpr std::chrono::milliseconds kReadTimeout{2000};

struct Watch {
    InstanceServer* server;
    InstanceHandler handler;
};

gboolean on_ready(gint, GIOCondition, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    if (auto message = watch->server->accept_message(kReadTimeout)) watch->handler(std::move(*message));
    return G_SOURCE_CONTINUE;
}

}  // namespace

unsigned watch_instance_server(InstanceServer& server, InstanceHandler handler) {
    auto* watch = new Watch{&server, std::move(handler)};
    return g_unix_fd_add_full(G_PRIORITY_DEFAULT, server.listen_fd(), G_IO_IN, on_ready, watch,
                              [](gpointer p) { delete static_cast<Watch*>(p); });
}

}  // namespace murkline::app
