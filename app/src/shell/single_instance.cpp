/*
 * Lets only one process per user run: the first to take an exclusive flock on the lock file in a
 * private directory binds a Unix socket beside it and becomes the server, and every later process
 * sends its working directory, startup id and arguments over that socket, then waits for a
 * one-byte acknowledgement. acquire_single_instance hands the work to InstanceAcquirer::run, which
 * prepares the directory and then loops between locking and handing over, retrying every 50 ms
 * while the lock holder has no listener. The server reads one message per accepted connection from
 * peers of the same user, and acknowledges only once the message decodes. Its destructor unlinks
 * the socket before it closes the lock descriptor.
 */
#include "single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

namespace murkline::app {
namespace {

// Every message starts with these bytes, followed by a u32 string count and then each string as a
// u32 length and its bytes.
constexpr std::string_view kMagic = "MLI1";
// The server sends this byte only after a message decoded; the sender treats any other byte, or a
// close without a byte, as a failure.
constexpr char kAck = 'K';
constexpr const char* kLockName = "instance.lock";
constexpr const char* kSocketName = "instance.sock";

using Clock = std::chrono::steady_clock;

std::string system_error(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// Little-endian, low byte first: 5 becomes 05 00 00 00.
void put_u32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Consumes four bytes from the front of the view and leaves it untouched when fewer remain; the
// cast to unsigned char keeps bytes of 0x80 and above from sign-extending before the shift.
bool get_u32(std::string_view& in, std::uint32_t& value) {
    if (in.size() < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    in.remove_prefix(4);
    return true;
}

// A deadline already past gives 0 rather than a negative value, because poll would wait forever on
// a negative timeout.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits for `events` on `fd` until the deadline; false on timeout or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    // After EINTR the timeout is recomputed from the same deadline, so retries never extend the
    // total wait.
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, remaining_ms(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

// SO_PEERCRED reports the connected peer's credentials; if they cannot be read, the peer counts as
// another user.
bool peer_is_this_user(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return false;
    return cred.uid == ::geteuid();
}

// The path must leave room for its terminating NUL, so a path as long as sun_path is refused.
bool socket_address(const std::filesystem::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Owns one descriptor and closes it on destruction unless release() has handed it out; -1 means it
// holds none.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The send does not block, so EAGAIN waits for POLLOUT within the deadline; MSG_NOSIGNAL turns a
// closed peer into an error instead of SIGPIPE, and a send of zero bytes also fails.
bool send_all(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for(fd, POLLOUT, deadline)) return false;
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// Only no_listener is retried by the caller; failed ends the attempt to start.
enum class HandOver { delivered, no_listener, failed };

// One attempt at handing the message to the running instance.
HandOver hand_over(const std::filesystem::path& socket_path, std::string_view bytes, Clock::time_point deadline) {
    sockaddr_un address{};
    if (!socket_address(socket_path, address)) return HandOver::failed;
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return HandOver::failed;
    // ENOENT (no socket file) and ECONNREFUSED (no one listening) both mean the lock holder is
    // still starting or is shutting down.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return (errno == ENOENT || errno == ECONNREFUSED) ? HandOver::no_listener : HandOver::failed;
    }
    // Never hand a command line to a socket another user is listening on.
    if (!peer_is_this_user(fd.get())) return HandOver::failed;
    if (!send_all(fd.get(), bytes, deadline)) return HandOver::failed;
    ::shutdown(fd.get(), SHUT_WR);
    // A wake-up that finds no byte yet (EAGAIN) keeps waiting; a close without a byte means the
    // server rejected the message.
    while (wait_for(fd.get(), POLLIN, deadline)) {
        char reply = 0;
        const ssize_t got = ::recv(fd.get(), &reply, 1, MSG_DONTWAIT);
        if (got == 1) return reply == kAck ? HandOver::delivered : HandOver::failed;
        if (got == 0) return HandOver::failed;
        if (errno != EINTR && errno != EAGAIN) return HandOver::failed;
    }
    return HandOver::failed;
}

}  // namespace

// The count covers the args plus working_dir and startup_id. With working_dir "/a", startup_id ""
// and args {"x"}, the magic is followed by 03000000, 02000000 "/a", 00000000, 01000000 "x".
std::string encode_instance_message(const InstanceMessage& message) {
    std::string out(kMagic);
    put_u32(out, static_cast<std::uint32_t>(message.args.size() + 2));
    auto put_string = [&out](const std::string& text) {
        put_u32(out, static_cast<std::uint32_t>(text.size()));
        out += text;
    };
    put_string(message.working_dir);
    put_string(message.startup_id);
    for (const std::string& arg : message.args) put_string(arg);
    return out;
}

// Rejects wrong magic, oversized input, a count below 2 or above kMaxInstanceStrings, any length
// longer than the bytes left, and trailing bytes; checking each length before substr keeps a
// forged length from reading past the end.
std::optional<InstanceMessage> decode_instance_message(std::string_view bytes) {
    if (bytes.size() > kMaxInstanceMessageBytes || !bytes.starts_with(kMagic)) return std::nullopt;
    bytes.remove_prefix(kMagic.size());
    std::uint32_t count = 0;
    if (!get_u32(bytes, count) || count < 2 || count > kMaxInstanceStrings) return std::nullopt;
    InstanceMessage message;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0;
        if (!get_u32(bytes, length) || length > bytes.size()) return std::nullopt;
        std::string text(bytes.substr(0, length));
        bytes.remove_prefix(length);
        if (i == 0) {
            message.working_dir = std::move(text);
        } else if (i == 1) {
            message.startup_id = std::move(text);
        } else {
            message.args.push_back(std::move(text));
        }
    }
    if (!bytes.empty()) return std::nullopt;
    return message;
}

// Tried in order: XDG_RUNTIME_DIR, XDG_CACHE_HOME, HOME/.cache, then the passwd home/.cache; only
// absolute values count, since a relative one would depend on the current directory.
Result<std::filesystem::path> default_instance_directory(std::string_view identifier) {
    auto absolute = [](const char* value) { return value != nullptr && value[0] == '/'; };
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (absolute(runtime)) return std::filesystem::path(runtime) / std::string(identifier);
    // Without a runtime directory the user's cache directory holds it: any
    // fixed name in a shared directory such as /tmp could be taken first by
    // another user, who would then keep the program from starting.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (absolute(cache)) return std::filesystem::path(cache) / std::string(identifier);
    const char* home = std::getenv("HOME");
    if (!absolute(home)) {
        const passwd* entry = ::getpwuid(::geteuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (absolute(home)) return std::filesystem::path(home) / ".cache" / std::string(identifier);
    return make_error("no private directory for the instance lock: neither XDG_RUNTIME_DIR nor a home directory is set");
}

// Only one missing level above dir is created. An existing directory (EEXIST) is accepted, but
// only if lstat shows a real directory, not a symlink, owned by the effective user with no group
// or other permission bits.
Result<std::filesystem::path> prepare_instance_directory(const std::filesystem::path& dir) {
    // A missing cache directory is made as the base directories are: private.
    const std::filesystem::path parent = dir.parent_path();
    std::error_code missing;
    if (!parent.empty() && !std::filesystem::exists(parent, missing)) {
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
            return make_error(system_error("cannot create " + parent.string()));
        }
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return make_error(system_error("cannot create " + dir.string()));
    }
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0) return make_error(system_error("cannot inspect " + dir.string()));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        return make_error(dir.string() + " is not a private directory of this user; remove it, or set XDG_RUNTIME_DIR");
    }
    return dir;
}

// Takes ownership of both descriptors; the destructor closes them.
InstanceServer::InstanceServer(int lock_fd, int listen_fd, std::filesystem::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

InstanceServer::~InstanceServer() {
    // Remove the socket while the lock is still held, so no later instance's
    // fresh socket is removed by mistake.
    ::unlink(socket_path_.c_str());
    ::close(listen_fd_);
    ::close(lock_fd_);
}

// Can be called repeatedly as data arrives, with bytes_ accumulating across calls; it drains the
// socket until EAGAIN, fails once the total passes the size limit, and decodes at end of stream.
IncomingHandOver::Progress IncomingHandOver::read_from(int fd) {
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            bytes_.append(buffer, static_cast<std::size_t>(got));
            if (bytes_.size() > kMaxInstanceMessageBytes) return Progress::failed;
        } else if (got == 0) {
            message_ = decode_instance_message(bytes_);
            return message_ ? Progress::done : Progress::failed;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return Progress::more;
        } else if (errno != EINTR) {
            return Progress::failed;
        }
    }
}

// The listener does not block, so -1 means no connection is pending or accept failed; connections
// from other users are closed by Fd and skipped.
int InstanceServer::accept_connection() {
    for (;;) {
        Fd fd(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (fd.get() < 0) return -1;
        if (peer_is_this_user(fd.get())) return fd.release();
    }
}

// A failed send is ignored; the sender then sees no acknowledgement and reports failure.
void InstanceServer::acknowledge(int fd) {
    const char ack = kAck;
    (void)::send(fd, &ack, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The timeout starts after the accept and bounds the whole read, so a sender that stalls is
// dropped; nullopt also covers the case where no connection was pending.
std::optional<InstanceMessage> InstanceServer::accept_message(std::chrono::milliseconds timeout) {
    Fd fd(accept_connection());
    if (fd.get() < 0) return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    IncomingHandOver incoming;
    for (;;) {
        switch (incoming.read_from(fd.get())) {
            case IncomingHandOver::Progress::done:
                acknowledge(fd.get());
                return incoming.message();
            case IncomingHandOver::Progress::failed:
                return std::nullopt;
            case IncomingHandOver::Progress::more:
                if (!wait_for(fd.get(), POLLIN, deadline)) return std::nullopt;
                break;
        }
    }
}

struct InstanceAcquirer {
    static Result<InstanceRole> run(const std::filesystem::path& dir, const InstanceMessage& message,
                                    std::chrono::milliseconds timeout) {
        auto prepared = prepare_instance_directory(dir);
        if (!prepared) return make_error(prepared.error());
        const std::filesystem::path lock_path = dir / kLockName;
        const std::filesystem::path socket_path = dir / kSocketName;
        sockaddr_un address{};
        if (!socket_address(socket_path, address)) return make_error(socket_path.string() + ": path too long");
        const std::string bytes = encode_instance_message(message);
        // The same limits the decoder applies are checked here, so a message the server would
        // refuse is never sent and the u32 count cannot be truncated.
        if (bytes.size() > kMaxInstanceMessageBytes || message.args.size() + 2 > kMaxInstanceStrings) {
            return make_error("the command line is too long to hand to the running instance");
        }

        const auto deadline = Clock::now() + timeout;
        for (;;) {
            // O_NOFOLLOW refuses a symlink planted at the lock path; the file is reopened on every
            // attempt, and the previous descriptor closes when the loop repeats.
            Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (lock.get() < 0) return make_error(system_error("cannot open " + lock_path.string()));
            // The lock lasts as long as this descriptor stays open, which is until the server's
            // destructor closes it or the process exits.
            if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
                // First instance: whatever socket is left belongs to a process
                // that no longer holds the lock.
                ::unlink(socket_path.c_str());
                Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
                if (listener.get() < 0) return make_error(system_error("cannot create socket"));
                if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                    return make_error(system_error("cannot bind " + socket_path.string()));
                }
                ::chmod(socket_path.c_str(), 0600);
                if (::listen(listener.get(), 16) != 0) return make_error(system_error("cannot listen"));
                InstanceRole role;
                role.server.reset(new InstanceServer(lock.release(), listener.release(), socket_path));
                return role;
            }
            // EWOULDBLOCK (another holder) and EINTR both go on to a hand-over attempt.
            if (errno != EWOULDBLOCK && errno != EINTR)
                return make_error(system_error("cannot lock " + lock_path.string()));

            // failed is final: something accepted the connection but did not acknowledge, or the
            // peer belongs to another user.
            switch (hand_over(socket_path, bytes, deadline)) {
                case HandOver::delivered:
                    return InstanceRole{};
                case HandOver::failed:
                    return make_error("Murkline is already running but did not take the command line");
                case HandOver::no_listener:
                    break;  // it is still starting, or just ending: try again
            }
            // hand_over uses the same deadline, so the total time across all attempts stays within
            // timeout.
            if (remaining_ms(deadline) == 0) {
                return make_error("Murkline is already running but does not answer");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
};

Result<InstanceRole> acquire_single_instance(const std::filesystem::path& dir, const InstanceMessage& message,
                                             std::chrono::milliseconds timeout) {
    return InstanceAcquirer::run(dir, message, timeout);
}

}  // namespace murkline::app
