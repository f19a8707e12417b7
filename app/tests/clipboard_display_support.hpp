#pragma once
// Helpers of the tests that use the display's real clipboard through xclip.

#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "desktop_clipboard.hpp"
#include "hang_watchdog.hpp"

namespace murkline::app::testing {

// Whether the display tests can run. Also keeps GTK from loading its
// accessibility bridge, whose D-Bus connection is never freed and would be
// reported by the leak checker of the sanitizer build.
inline bool display_and_xclip_available() {
    ::setenv("NO_AT_BRIDGE", "1", 0);
    return std::getenv("DISPLAY") != nullptr && std::system("command -v xclip >/dev/null 2>&1") == 0;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Runs a shell command while this process keeps answering requests for the
// clipboard content it owns.
inline int run_while_pumping(const std::string& command) {
    std::atomic<bool> done = false;
    int status = -1;
    std::thread worker([&] {
        status = std::system(command.c_str());
        done = true;
    });
    while (!done) pump_display_events_for(5);
    worker.join();
    return status;
}

// True once the clipboard offers `target` (asked through xclip), false when it
// never does within the hang watchdog's minutes.
inline bool wait_for_target(const std::string& target) {
    const std::string probe =
        "xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx '" + target + "'";
    const auto deadline = std::chrono::steady_clock::now() + hang_watchdog();
    while (std::chrono::steady_clock::now() < deadline) {
        if (run_while_pumping(probe) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Ends an xclip that serves the clipboard, by its process id, if it still runs
// (it also ends by itself when another program takes the clipboard).
inline void stop_xclip(pid_t pid) {
    if (pid <= 0) return;
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string cmdline{std::istreambuf_iterator<char>(in), {}};
    if (cmdline.starts_with("xclip")) ::kill(pid, SIGTERM);
}

// An xclip in the foreground mode, started in the background, that offers
// `file` as `target` until stopped. Its streams go to /dev/null so that the
// test runner is not kept waiting for them.
class XclipOffer {
public:
    XclipOffer(const std::string& target, const std::filesystem::path& file) {
        const std::string command = "xclip -quiet -selection clipboard -t " + target + " -i " + quoted(file) +
                                    " </dev/null >/dev/null 2>&1 & echo $!";
        if (FILE* out = ::popen(command.c_str(), "r")) {
            long pid = 0;
            if (std::fscanf(out, "%ld", &pid) == 1) pid_ = static_cast<pid_t>(pid);
            ::pclose(out);
        }
    }
    ~XclipOffer() { stop_xclip(pid_); }
    XclipOffer(const XclipOffer&) = delete;
    XclipOffer& operator=(const XclipOffer&) = delete;
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

}  // namespace murkline::app::testing
