#pragma once
// One running instance per user. The first launch takes an exclusive lock
// file and listens on a Unix-domain socket beside it; a later launch finds the
// lock held, sends its working directory and argument list over the socket
// and ends. Both live in a private directory (mode 0700) of the user:
// $XDG_RUNTIME_DIR/<identifier>, or without it <identifier> in the user's
// cache directory ($XDG_CACHE_HOME, else ~/.cache), which no other user can
// create first.
// Each side checks the other's user id on the socket before trusting it.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace murkline::app {

struct InstanceMessage {
    std::string working_dir;
    // The launch's startup-notification token (DESKTOP_STARTUP_ID or
    // XDG_ACTIVATION_TOKEN), which lets the running instance take the focus.
    std::string startup_id;
    std::vector<std::string> args;  // program path first
};

// The wire form: "MLI1", a 32-bit little-endian count, then per string a
// 32-bit little-endian length and the bytes: the working directory, the
// startup id, then the arguments.
std::string encode_instance_message(const InstanceMessage& message);
std::optional<InstanceMessage> decode_instance_message(std::string_view bytes);

// Bounds on what a later launch may hand over.
inline constexpr std::size_t kMaxInstanceMessageBytes = 1 << 20;
inline constexpr std::size_t kMaxInstanceStrings = 4096;

// One hand-over read as its bytes come, without waiting for any: the sender
// writes its message and then shuts its side down.
class IncomingHandOver {
public:
    enum class Progress { more, done, failed };
    // Takes what the connection holds now. `done` once the sender has ended a
    // well-formed message (then message() has it); `failed` on a read error,
    // too many bytes or a malformed message.
    Progress read_from(int fd);
    const std::optional<InstanceMessage>& message() const { return message_; }

private:
    std::string bytes_;
    std::optional<InstanceMessage> message_;
};

// Creates (or checks) the private directory that holds the lock and the
// socket. An existing directory must be a real directory (not a link) owned
// by this user with no access for group or others.
Result<std::filesystem::path> prepare_instance_directory(const std::filesystem::path& dir);
// Fails when neither a runtime directory nor a home directory is known.
Result<std::filesystem::path> default_instance_directory(std::string_view identifier);

// The first instance's side: holds the lock and the listening socket until
// it is destroyed.
class InstanceServer {
public:
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    // The listening socket (non-blocking), for the event loop to watch.
    int listen_fd() const { return listen_fd_; }

    // Accepts one waiting connection and reads its message, waiting at most
    // `timeout` for the sender. Answers the sender once the message is read.
    // None when nothing was waiting, the peer is another user, or the message
    // is malformed or too large.
    std::optional<InstanceMessage> accept_message(std::chrono::milliseconds timeout);

    // Accepts one waiting connection without blocking: its descriptor
    // (non-blocking, owned by the caller), or -1 when nothing was waiting.
    // A connection from another user is closed at once and gives -1.
    int accept_connection();
    // Tells a sender that its message was taken.
    static void acknowledge(int fd);

private:
    friend struct InstanceAcquirer;
    InstanceServer(int lock_fd, int listen_fd, std::filesystem::path socket_path);
    int lock_fd_;
    int listen_fd_;
    std::filesystem::path socket_path_;
};

struct InstanceRole {
    // Set when this process is the first instance; empty when its message
    // was handed to the running one.
    std::unique_ptr<InstanceServer> server;
};

// Becomes the first instance, or hands `message` to the running one. An
// error when the running instance holds the lock but does not take the
// message within `timeout`, or when the directory is unusable.
Result<InstanceRole> acquire_single_instance(const std::filesystem::path& dir, const InstanceMessage& message,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace murkline::app
