// The program itself, started as a user would start it, twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell_private_bus.hpp"
#include "shell_status_watcher.hpp"
#include "hang_watchdog.hpp"
#include "shell_toolkit_leaks.hpp"
#include "spawn_process.hpp"

// The child's environment is built from this process's own, read through environ, with the entries
// that start() replaces left out.
extern char** environ;

namespace murkline::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets a scratch directory named after this process's id, so parallel test processes
// never share one. Every process that start() launches is recorded in started_, so TearDown kills
// and reaps it even when an assertion ends the test early.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("murkline-program-" + std::to_string(::getpid()));
        fs::create_directories(base_ / "home");
        fs::create_directories(base_ / "runtime");
        // The runtime directory is made owner-only (0700), as a per-user runtime directory is.
        fs::permissions(base_ / "runtime", fs::perms::owner_all);
        // The file only has to exist so that it can be passed as a path on the command line; its
        // content is never meant to be a real image.
        std::ofstream(base_ / "shot.png") << "not really an image";
        // The suppressions written here reach the program through the LSAN_OPTIONS entry that
        // start() adds.
        std::ofstream(base_ / "leaks.supp") << kToolkitLeakSuppressions;
    }
    void TearDown() override {
        // wait_exit erases processes that have already ended, so this loop only meets ones still
        // running or never waited for. On a pid that is not this process's child, such as the snip
        // tool, waitpid simply fails.
        for (pid_t pid : started_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove_all(base_);
    }

    // Starts the program with a private runtime directory and home; `path`
    // goes in front of PATH.
    pid_t start(const std::vector<std::string>& args, bool with_display = true, const fs::path& path = {}) {
        // Inherited variables the fixture sets itself are dropped first, so each appears only once
        // with the fixture's value.
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.starts_with("XDG_RUNTIME_DIR=") || text.starts_with("HOME=") ||
                text.starts_with("XDG_DATA_HOME=") || text.starts_with("XDG_CACHE_HOME=") ||
                text.starts_with("LSAN_OPTIONS=")) {
                continue;
            }
            // Without a display, both the X and the Wayland variables are removed, so the program
            // has no display to reach.
            if (!with_display && (text.starts_with("DISPLAY=") || text.starts_with("WAYLAND_DISPLAY="))) continue;
            // substr(5) skips "PATH=". For example, tools "/t/tools" and PATH "/usr/bin" give
            // "PATH=/t/tools:/usr/bin". If this process has no PATH, the prefix is not added at
            // all.
            if (!path.empty() && text.starts_with("PATH=")) {
                env.push_back("PATH=" + path.string() + ":" + text.substr(5));
                continue;
            }
            env.push_back(text);
        }
        // XDG_RUNTIME_DIR was filtered out above, so when with_runtime_dir_ is false the program
        // starts without one.
        if (with_runtime_dir_) env.push_back("XDG_RUNTIME_DIR=" + (base_ / "runtime").string());
        env.push_back("HOME=" + (base_ / "home").string());
        env.push_back("LSAN_OPTIONS=suppressions=" + (base_ / "leaks.supp").string());
        // argv[0] is MURKLINE_PROGRAM, the program under test, followed by the test's arguments.
        std::vector<std::string> argv{MURKLINE_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        const pid_t pid = testing::spawn_process(std::move(argv), std::move(env));
        // A failed spawn is not recorded, so TearDown never signals -1, which kill would take to
        // mean every process it may signal.
        if (pid < 0) return -1;
        started_.push_back(pid);
        return pid;
    }

    // The exit code, or none when the process is still running after `limit`.
    std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
        // Polls with WNOHANG every 20 ms instead of blocking, so a hung program costs at most
        // `limit`.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(started_, pid);
                // Erasing the pid keeps TearDown from signalling a reaped pid that could be
                // reused. A death by signal maps to 128 plus the signal number; for example,
                // SIGKILL (9) gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    fs::path base_;
    std::vector<pid_t> started_;
    // Read by start(); only the cache-directory test turns it off.
    bool with_runtime_dir_ = true;
};

// One running instance must take over three later launches, each of which exits 0 while the first
// keeps running. SIGTERM then ends the first with 0 and removes its socket.
TEST_F(ProgramTest, LaterLaunchesHandOverAndEnd) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    if (std::getenv(kPrivateBusMark) == nullptr) GTEST_SKIP() << "no private session bus";
    testing::StandInWatcher watcher;
    ASSERT_TRUE(watcher.owned());
    const pid_t first = start({(base_ / "shot.png").string()});
    ASSERT_GT(first, 0);
    // The tray icon registers once the window and the tray exist.
    ASSERT_FALSE(watcher.wait_for_registration().empty()) << "the first instance did not come up";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool with_display;
    };
    // The third case has no display, yet it must still exit 0 by handing over. The same launch
    // with no running instance exits 1, as NoDisplayIsABuildError shows.
    const Case cases[] = {
        {"with a directory, then an image", {"-v", base_.string(), (base_ / "shot.png").string()}, true},
        {"with nothing", {}, true},
        {"without a display of its own", {(base_ / "shot.png").string()}, false},
    };
    for (const Case& c : cases) {
        const pid_t later = start(c.args, c.with_display);
        ASSERT_GT(later, 0);
        EXPECT_EQ(wait_exit(later, hang_watchdog()), std::optional<int>(0)) << c.what;
    }
    // A short 100 ms limit: here the expected result is that the first instance is still running.
    EXPECT_EQ(wait_exit(first, 100ms), std::nullopt) << "the first instance ended";

    ::kill(first, SIGTERM);
    EXPECT_EQ(wait_exit(first, hang_watchdog()), std::optional<int>(0));
    // The socket file under the runtime directory is gone after the clean SIGTERM exit.
    EXPECT_FALSE(fs::exists(base_ / "runtime" / "com.murkline.app" / "instance.sock"));
}

// The tray menu has six entries and the sixth is Quit. Choosing it through the bus ends the
// program with 0 and removes the instance socket.
TEST_F(ProgramTest, TrayQuitEndsTheProgramWithCodeZero) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    if (std::getenv(kPrivateBusMark) == nullptr) GTEST_SKIP() << "no private session bus";
    testing::StandInWatcher watcher;
    ASSERT_TRUE(watcher.owned());
    const pid_t program = start({});
    ASSERT_GT(program, 0);
    const std::string service = watcher.wait_for_registration();
    ASSERT_FALSE(service.empty()) << "the program did not come up";
    EXPECT_EQ(testing::property_text(watcher.connection(), service, "Id"), "murkline");
    const std::string menu = testing::property_text(watcher.connection(), service, "Menu");
    const auto entries = testing::menu_entries(watcher.connection(), service, menu);
    // The size check comes first, so that indexing entries[5] is only reached on a six-entry menu.
    ASSERT_EQ(entries.size(), 6u);
    ASSERT_EQ(entries[5].label, "Quit Murkline");
    EXPECT_EQ(testing::choose_menu_entry(watcher.connection(), service, menu, entries[5].id), "");
    EXPECT_EQ(wait_exit(program, 300s), std::optional<int>(0));
    EXPECT_FALSE(fs::exists(base_ / "runtime" / "com.murkline.app" / "instance.sock"));
}

// Quitting while a screen capture waits for the snip tool ends the wait: the
// program exits with code 0 while the tool is still open, whether the quit
// comes from the tray or as SIGTERM. (The capture's own wait for a running
// tool is three minutes; less than that is the bound here.)
TEST_F(ProgramTest, QuitDuringAScreenCaptureEndsTheWait) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    if (std::getenv(kPrivateBusMark) == nullptr) GTEST_SKIP() << "no private session bus";
    // A snip tool that notes its process id and stays open until it is ended.
    const fs::path tools = base_ / "tools";
    const fs::path tool_pid = base_ / "tool.pid";
    fs::create_directories(tools);
    // A fake gnome-screenshot that writes its own pid ($$) to tool.pid and then loops forever.
    // Because start() puts `tools` first on PATH, the program finds it before any real tool.
    std::ofstream(tools / "gnome-screenshot") << "#!/bin/sh\necho $$ > '" << tool_pid.string()
                                              << "'\nwhile :; do sleep 1; done\n";
    // owner_all includes the execute bit the script needs in order to run.
    fs::permissions(tools / "gnome-screenshot", fs::perms::owner_all);

    for (const bool from_tray : {true, false}) {
        SCOPED_TRACE(from_tray ? "tray quit" : "SIGTERM");
        // The previous round's pid file is removed, so started() reads only this round's tool.
        fs::remove(tool_pid);
        // A fresh watcher each round, since each new program registers its tray item again.
        testing::StandInWatcher watcher;
        ASSERT_TRUE(watcher.owned());
        const pid_t program = start({}, true, tools);
        ASSERT_GT(program, 0);
        const std::string service = watcher.wait_for_registration();
        ASSERT_FALSE(service.empty()) << "the program did not come up";
        const std::string menu = testing::property_text(watcher.connection(), service, "Menu");
        const auto entries = testing::menu_entries(watcher.connection(), service, menu);
        ASSERT_EQ(entries.size(), 6u);
        ASSERT_EQ(entries[0].label, "Capture region");
        // The page may not listen yet when the tray first shows: asked again
        // until the tool runs.
        const auto started = [&] {
            std::ifstream in(tool_pid);
            pid_t pid = 0;
            return (in >> pid) ? pid : 0;
        };
        pid_t tool = 0;
        // Up to 60 clicks, each followed by up to 40 polls of 50 ms, that is 2 s, for about two
        // minutes in all.
        for (int attempt = 0; attempt < 60 && tool == 0; ++attempt) {
            testing::choose_menu_entry(watcher.connection(), service, menu, entries[0].id);
            for (int i = 0; i < 40 && (tool = started()) == 0; ++i) std::this_thread::sleep_for(50ms);
        }
        ASSERT_GT(tool, 0) << "the capture did not start the snip tool";
        started_.push_back(tool);  // ended with the program's, should the test stop early

        if (from_tray) {
            EXPECT_EQ(testing::choose_menu_entry(watcher.connection(), service, menu, entries[5].id), "");
        } else {
            ::kill(program, SIGTERM);
        }
        // The limit is capped at 150 s, below the capture's own three-minute wait. An exit within
        // it therefore comes from the quit, not from the capture giving up.
        EXPECT_EQ(wait_exit(program, std::min<std::chrono::milliseconds>(hang_watchdog(), 150s)),
                  std::optional<int>(0));
        // Signal 0 only checks that the process exists; a 0 result means the tool is still running
        // after the program has ended.
        EXPECT_EQ(::kill(tool, 0), 0) << "the snip tool ended before the program";
        ::kill(tool, SIGKILL);
    }
}

// Without a runtime directory the instance lives in the user's cache
// directory, so a directory that someone else made in /tmp under the name a
// fixed scheme would use keeps nothing from starting.
TEST_F(ProgramTest, WithoutARuntimeDirectoryTheInstanceLivesInTheCache) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    if (std::getenv(kPrivateBusMark) == nullptr) GTEST_SKIP() << "no private session bus";
    // The fixed name in /tmp that a per-user scheme without a runtime directory could pick.
    const fs::path squatted = fs::path("/tmp") / ("com.murkline.app-" + std::to_string(::geteuid()));
    std::error_code ec;
    // create_directory fails if the directory already exists. Only a directory made here is opened
    // to everyone and removed later.
    const bool made_squatted = fs::create_directory(squatted, ec);
    if (made_squatted) fs::permissions(squatted, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    // The guard removes the directory even when an ASSERT returns early; an empty path means there
    // is nothing to remove.
    struct Remove {
        fs::path dir;
        ~Remove() {
            std::error_code ignored;
            if (!dir.empty()) fs::remove_all(dir, ignored);
        }
    } remove_squatted{made_squatted ? squatted : fs::path()};

    with_runtime_dir_ = false;
    testing::StandInWatcher watcher;
    ASSERT_TRUE(watcher.owned());
    const pid_t first = start({});
    ASSERT_GT(first, 0);
    ASSERT_FALSE(watcher.wait_for_registration().empty()) << "the program did not come up";
    // The instance directory is expected under HOME/.cache, and HOME is the fixture's private
    // home.
    const fs::path instance = base_ / "home" / ".cache" / "com.murkline.app";
    EXPECT_TRUE(fs::exists(instance / "instance.sock"));
    // Both the instance directory and .cache must be owner-only (0700).
    EXPECT_EQ(fs::status(instance).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(instance.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    const pid_t later = start({(base_ / "shot.png").string()});
    ASSERT_GT(later, 0);
    EXPECT_EQ(wait_exit(later, hang_watchdog()), std::optional<int>(0));
    // The later launch has handed over, and the first instance must still be running.
    EXPECT_EQ(wait_exit(first, 100ms), std::nullopt) << "the first instance ended";
    ::kill(first, SIGTERM);
    EXPECT_EQ(wait_exit(first, hang_watchdog()), std::optional<int>(0));
}

// A lone launch without a display has no instance to hand over to and must exit with code 1.
TEST_F(ProgramTest, NoDisplayIsABuildError) {
    const pid_t only = start({}, false);
    ASSERT_GT(only, 0);
    EXPECT_EQ(wait_exit(only, hang_watchdog()), std::optional<int>(1));
}

}  // namespace
}  // namespace murkline::app
