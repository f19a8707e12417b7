/*
 * Tests the single-instance layer: the byte encoding of an instance message, the hand-over through
 * a lock and a socket, stale sockets, a lock holder that never answers, stalled senders, directory
 * privacy and the peer-user check. Forked children play the first instance or the lock holder.
 * They signal readiness and send results back through pipes and report failures as distinct exit
 * codes. Every wait is bounded by hang_watchdog.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "instance_watch.hpp"
#include "shell_main_loop.hpp"
#include "hang_watchdog.hpp"
#include "single_instance.hpp"

namespace murkline::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(InstanceMessageTest, RoundTripsAndRefusesMalformedBytes) {
    // The arguments include an empty string and a UTF-8 name with a space, so the codec must keep
    // both exactly.
    const InstanceMessage message{"/home/me", "startup-42", {"/usr/bin/murkline", "-v", "", "caf\xc3\xa9 shot.png"}};
    const std::string bytes = encode_instance_message(message);
    auto decoded = decode_instance_message(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->working_dir, message.working_dir);
    EXPECT_EQ(decoded->startup_id, message.startup_id);
    EXPECT_EQ(decoded->args, message.args);

    struct Case {
        const char* what;
        std::string bytes;
    };
    // The magic, then four bytes claiming more strings than follow.
    std::string too_many = "MLI1";
    too_many += std::string("\xff\xff\xff\x7f", 4);
    std::string overlong = bytes;
    overlong[8] = '\x7f';  // working directory length far past the end
    // Each malformed input differs from a valid one in a single way, so each rejection has exactly
    // one cause.
    const Case bad[] = {
        {"empty", ""},
        {"wrong magic", "XXXX" + bytes.substr(4)},
        {"truncated", bytes.substr(0, bytes.size() - 1)},
        {"trailing bytes", bytes + "z"},
        {"no strings", std::string("MLI1\0\0\0\0", 8)},
        {"no startup id", std::string("MLI1\1\0\0\0\0\0\0\0", 12)},
        {"too many strings", too_many},
        {"length past the end", overlong},
    };
    for (const Case& c : bad) EXPECT_FALSE(decode_instance_message(c.bytes)) << c.what;
}

// dir_ is only named here; prepare_instance_directory or acquire_single_instance creates it.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("murkline-instance-" + std::to_string(::getpid()));
        fs::create_directories(base_);
        dir_ = base_ / "com.murkline.app";
    }
    void TearDown() override { fs::remove_all(base_); }
    fs::path base_;
    fs::path dir_;
};

// poll() takes its timeout as an int in milliseconds.
constexpr int kWatchdogMs = static_cast<int>(std::chrono::milliseconds(hang_watchdog()).count());

// Waits for one byte on a pipe; false on timeout.
bool wait_byte(int fd, int timeout_ms) {
    pollfd entry{fd, POLLIN, 0};
    char byte = 0;
    // False when poll times out or fails, or when read sees end-of-file because the writer closed
    // the pipe.
    return ::poll(&entry, 1, timeout_ms) == 1 && ::read(fd, &byte, 1) == 1;
}

// Reads until end-of-file, which comes only once every write end is closed. The parent closes its
// own copy first, so this returns once the child exits.
std::string read_all(int fd) {
    std::string out;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
    return out;
}

TEST_F(SingleInstanceTest, SecondProcessHandsItsCommandLineToTheFirst) {
    int ready[2], result[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(result), 0);
    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        // The first instance: take the lock, say so, take one message.
        auto role = acquire_single_instance(dir_, InstanceMessage{"/", "", {"murkline"}});
        // Exit codes 2, 3 and 4 tell which step failed; the parent sees them through waitpid.
        if (!role || !role->server) ::_exit(2);
        (void)!::write(ready[1], "r", 1);
        pollfd entry{role->server->listen_fd(), POLLIN, 0};
        // Waits for a pending connection before accepting, so accept_message is only called once a
        // launch has connected.
        if (::poll(&entry, 1, kWatchdogMs) != 1) ::_exit(3);
        auto message = role->server->accept_message(hang_watchdog());
        if (!message) ::_exit(4);
        // The received message is re-encoded to carry it back to the parent through the pipe.
        const std::string bytes = encode_instance_message(*message);
        (void)!::write(result[1], bytes.data(), bytes.size());
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(result[1]);
    // The parent must not call acquire until the child holds the lock, or the parent would become
    // the instance itself.
    ASSERT_TRUE(wait_byte(ready[0], kWatchdogMs)) << "first instance did not start";

    const InstanceMessage sent{"/work", "", {"/usr/bin/murkline", "--flag", "/tmp/shot.png"}};
    // With the lock held elsewhere, acquire sends its message instead; a role without a server
    // means it handed over.
    auto role = acquire_single_instance(dir_, sent, hang_watchdog());
    ASSERT_TRUE(role) << role.error();
    EXPECT_FALSE(role->server) << "a second launch must not become an instance";

    auto received = decode_instance_message(read_all(result[0]));
    int status = 0;
    // The child's exit code reveals which step, if any, failed.
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(received);
    EXPECT_EQ(received->working_dir, sent.working_dir);
    EXPECT_EQ(received->args, sent.args);
    ::close(ready[0]);
    ::close(result[0]);

    // The first instance has ended: the next launch takes over despite the
    // socket file it may have left.
    auto next = acquire_single_instance(dir_, sent, 1s);
    // The child's lock ended with its process, so the next launch must become the server.
    ASSERT_TRUE(next) << next.error();
    EXPECT_TRUE(next->server);
}

TEST_F(SingleInstanceTest, StaleSocketIsReplacedAndLockHolderThatNeverAnswersIsReported) {
    // The directory has to exist before a socket file can be bound inside it.
    ASSERT_TRUE(prepare_instance_directory(dir_));
    // A socket file nobody listens on, left by a crash.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dir_ / "instance.sock").string();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // bind creates the socket file; closing without ever listening leaves a file that refuses
        // connections.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    {
        // acquire must notice that no one answers, replace the file and become the server.
        auto role = acquire_single_instance(dir_, InstanceMessage{"/", "", {"murkline"}}, 1s);
        ASSERT_TRUE(role) << role.error();
        EXPECT_TRUE(role->server);
    }

    // Another process holds the lock but never listens.
    const int lock = ::open((dir_ / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
    // The child inherits this descriptor; flock locks the shared open file description.
    ASSERT_GE(lock, 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Holds the lock until it is killed, or its test ends: a launch that
        // waited for the lock would hang.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent closes its copy at once, but the lock lives on through the child's copy until
        // the child dies.
        if (::flock(lock, LOCK_EX) != 0) ::_exit(2);
        (void)!::write(ready[1], "r", 1);
        for (;;) ::pause();
    }
    ::close(lock);
    ASSERT_TRUE(wait_byte(ready[0], kWatchdogMs));
    // Within 300 ms acquire must give up with an error instead of waiting for the lock.
    auto role = acquire_single_instance(dir_, InstanceMessage{"/", "", {"murkline"}}, 300ms);
    ASSERT_FALSE(role);
    EXPECT_EQ(role.error(), "Murkline is already running but does not answer");
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

// Whether the server still holds a client's connection open.
bool still_open(int fd) {
    // With MSG_DONTWAIT and MSG_PEEK, EAGAIN means open with no data. A result of 0 means the
    // server closed the connection, so the answer is false.
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
}

TEST_F(SingleInstanceTest, StalledSendersDoNotHoldUpARealHandOver) {
    auto role = acquire_single_instance(dir_, InstanceMessage{"/", "", {"murkline"}}, 1s);
    ASSERT_TRUE(role && role->server) << (role ? "" : role.error());
    // Five connections of this user that begin a message and then stall.
    std::vector<int> stalled;
    // Each sends only the four-byte magic, so the server can never finish reading a message from
    // them.
    for (int i = 0; i < 5; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dir_ / "instance.sock").string();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::send(fd, "MLI1", 4, MSG_NOSIGNAL), 4);
        stalled.push_back(fd);
    }
    std::vector<InstanceMessage> taken;
    std::vector<bool> stalled_open_when_taken;
    // The callback records each message and, at that moment, whether every stalled connection was
    // still open. The returned source id is removed at the end.
    const unsigned watch = watch_instance_server(*role->server, [&](InstanceMessage message) {
        taken.push_back(std::move(message));
        for (int fd : stalled) stalled_open_when_taken.push_back(still_open(fd));
    });

    // The real hand-over, made as a later launch makes it, behind the five.
    const InstanceMessage sent{"/work", "", {"/usr/bin/murkline", "/tmp/shot.png"}};
    std::atomic<bool> finished = false;
    std::optional<Result<InstanceRole>> later;
    // acquire blocks, so it runs on its own thread while this thread turns the main loop that
    // serves the server.
    std::thread launch([&] {
        later = acquire_single_instance(dir_, sent, 60s);
        finished = true;
    });
    ASSERT_TRUE(pump_until([&] { return finished.load(); }, 5min));
    launch.join();
    ASSERT_TRUE(later && *later) << (later && !*later ? later->error() : "no result");
    EXPECT_FALSE((*later)->server);
    // Only the real launch delivers a message; the stalled ones never complete one.
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].args, sent.args);
    EXPECT_EQ(stalled_open_when_taken, std::vector<bool>(stalled.size(), true))
        << "the hand-over waited for stalled senders to be dropped";

    // Each stalled sender is dropped at the end of its own time limit.
    EXPECT_TRUE(pump_until(
        [&] { return std::none_of(stalled.begin(), stalled.end(), [](int fd) { return still_open(fd); }); }, 5min));
    // The watch is removed before the descriptors it may refer to are closed.
    g_source_remove(watch);
    for (int fd : stalled) ::close(fd);
}

TEST_F(SingleInstanceTest, DirectoryMustBePrivateToThisUser) {
    ASSERT_TRUE(prepare_instance_directory(dir_));
    EXPECT_EQ(fs::status(dir_).permissions() & fs::perms::all, fs::perms::owner_all);
    ::chmod(dir_.c_str(), 0755);
    // Mode 0755 lets other users in, so the directory is refused.
    EXPECT_FALSE(prepare_instance_directory(dir_));
    ::chmod(dir_.c_str(), 0700);
    const fs::path link = base_ / "link";
    fs::create_symlink(dir_, link);
    // A symlink to a valid directory is refused as well.
    EXPECT_FALSE(prepare_instance_directory(link)) << "a link is not the directory itself";

    auto role = acquire_single_instance(dir_, InstanceMessage{"/", "", {"murkline"}}, 1s);
    ASSERT_TRUE(role) << role.error();
    // The socket file itself is made readable and writable by the owner only (0600).
    EXPECT_EQ(fs::status(dir_ / "instance.sock").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SingleInstanceTest, MessagesFromAnotherUserAreIgnored) {
    // Only root can switch to another user in the child.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    auto role = acquire_single_instance(dir_, InstanceMessage{"/", "", {"murkline"}}, 1s);
    ASSERT_TRUE(role && role->server);
    // Open the way in so that only the peer check stands between them.
    ::chmod(dir_.c_str(), 0755);
    ::chmod((dir_ / "instance.sock").c_str(), 0666);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The child switches to a different user and group; exit 2 if it cannot.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dir_ / "instance.sock").string();
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        // Its content does not matter: no message from this peer may be accepted.
        const std::string bytes = encode_instance_message({"/", "", {"murkline", "/etc/shadow"}});
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char reply = 0;
        ::_exit(::recv(fd, &reply, 1, 0) == 1 ? 4 : 0);
    }
    // Waits for the child's connection to arrive before accepting it.
    pollfd entry{role->server->listen_fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&entry, 1, kWatchdogMs), 1);
    // accept_message must return no message for a peer of another user, within two seconds.
    EXPECT_FALSE(role->server->accept_message(2000ms));
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    // Exit 0 means recv got no reply byte, so the server answered nothing.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user got an answer: " << status;
}

}  // namespace
}  // namespace murkline::app
