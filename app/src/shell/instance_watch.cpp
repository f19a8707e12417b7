/*
 * Accepts hand-over connections from the instance server's listening socket inside the GLib main
 * loop, and reads each one through its own fd source and timer so no read blocks the loop.
 * watch_instance_server creates a Watch that holds the handler and the open Connections, oldest
 * first. The listen source's destroy notify deletes the Watch, and its destructor closes every
 * connection still open. A connection ends when its read completes (acknowledged, then handed to
 * the handler), when the read fails, or when its timer fires, whichever comes first.
 */
#include "instance_watch.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace murkline::app {
namespace {

// A sender that stalls is dropped after this; it holds nothing else up.
constexpr guint kReadTimeoutMs = 2000;
// Hand-overs read at once; a connection past this drops the oldest one.
constexpr std::size_t kMaxOpenHandOvers = 16;

struct Watch;

// One connection being read from the main loop, with its own time limit.
struct Connection {
    Watch* watch;
    int fd;
    IncomingHandOver incoming;
    guint io = 0;
    guint timer = 0;
};

struct Watch {
    InstanceServer* server;
    InstanceHandler handler;
    std::vector<Connection*> open;  // oldest first
    guint listen_source = 0;
    ~Watch();
};

// Removes whichever of the two sources is still attached, so neither callback can later run on the
// freed connection. A callback that ends by returning G_SOURCE_REMOVE zeroes its own id first, so
// that source is not removed twice.
void close_connection(Connection* connection) {
    if (connection->io != 0) g_source_remove(connection->io);
    if (connection->timer != 0) g_source_remove(connection->timer);
    ::close(connection->fd);
    std::erase(connection->watch->open, connection);
    delete connection;
}

Watch::~Watch() {
    while (!open.empty()) close_connection(open.front());
}

gboolean on_connection_ready(gint, GIOCondition, gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    const IncomingHandOver::Progress progress = connection->incoming.read_from(connection->fd);
    if (progress == IncomingHandOver::Progress::more) return G_SOURCE_CONTINUE;
    connection->io = 0;  // this source ends by returning
    Watch* watch = connection->watch;
    std::optional<InstanceMessage> message;
    if (progress == IncomingHandOver::Progress::done) {
        InstanceServer::acknowledge(connection->fd);
        message = connection->incoming.message();
    }
    close_connection(connection);
    // The message was moved out before the close, so the handler runs after the connection is
    // freed.
    if (message) watch->handler(std::move(*message));
    return G_SOURCE_REMOVE;
}

gboolean on_connection_timeout(gpointer data) {
    auto* connection = static_cast<Connection*>(data);
    connection->timer = 0;
    close_connection(connection);
    return G_SOURCE_REMOVE;
}

gboolean on_listen_ready(gint, GIOCondition, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    for (;;) {
        const int fd = watch->server->accept_connection();
        // A negative fd means nothing more is waiting, so one wake-up drains every pending
        // connection.
        if (fd < 0) break;
        // With 16 open, the 17th evicts the oldest and leaves 16.
        if (watch->open.size() >= kMaxOpenHandOvers) close_connection(watch->open.front());
        auto* connection = new Connection{watch, fd, {}};
        watch->open.push_back(connection);
        connection->io = g_unix_fd_add(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_connection_ready,
                                       connection);
        connection->timer = g_timeout_add(kReadTimeoutMs, on_connection_timeout, connection);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

unsigned watch_instance_server(InstanceServer& server, InstanceHandler handler) {
    auto* watch = new Watch{&server, std::move(handler), {}};
    return g_unix_fd_add_full(G_PRIORITY_DEFAULT, server.listen_fd(), G_IO_IN, on_listen_ready, watch,
                              [](gpointer p) { delete static_cast<Watch*>(p); });
}

}  // namespace murkline::app
