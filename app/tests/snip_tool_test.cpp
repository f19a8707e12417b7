/*
 * Tests the helpers that find and start a screen-snipping tool: reading a program name from a
 * NUL-separated command line, searching a PATH string, spotting running processes by name, and
 * starting a tool and watching it until it ends. The start test puts a shell script named
 * spectacle in a scratch directory and makes that directory the whole PATH. The script records its
 * arguments and runs until a stop file appears. The real PATH is restored at the end.
 */
#include "platform/process_list.hpp"
#include "platform/snip_tool.hpp"
#include "hang_watchdog.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace murkline::app {
namespace {

using namespace std::string_literals;

TEST(ProgramOfCmdline, FollowsInterpretersToTheirScript) {
    // Each case pairs a raw command line with the name the test expects: an interpreter's script
    // basename (options skipped), a non-interpreter's own name, empty for empty, and a bare
    // interpreter's own name.
    struct Case { std::string cmdline; std::string program; };
    // The s suffix keeps the embedded NULs; a plain literal would end at the first one.
    for (const Case& c : {Case{"/usr/bin/gnome-screenshot\0-a\0-c\0"s, "gnome-screenshot"},
                          Case{"/bin/sh\0/tmp/x/gnome-screenshot\0-a\0"s, "gnome-screenshot"},
                          Case{"bash\0-e\0./spectacle\0"s, "spectacle"},
                          Case{"/usr/bin/vim\0gnome-screenshot\0"s, "vim"},
                          Case{""s, ""}, Case{"/bin/sh\0"s, "sh"}}) {
        EXPECT_EQ(program_of_cmdline(c.cmdline), c.program);
    }
}

TEST(FindOnPath, TakesTheFirstExecutableAndSkipsOthers) {
    namespace fs = std::filesystem;
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable string.
    std::string templ = (fs::temp_directory_path() / "murkline-path-XXXXXX").string();
    const fs::path dir = mkdtemp(templ.data());
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    std::ofstream(dir / "a" / "tool") << "not executable";
    std::ofstream(dir / "b" / "tool") << "#!/bin/sh\n";
    fs::permissions(dir / "b" / "tool", fs::perms::owner_all);
    fs::create_directories(dir / "c" / "tool");  // a directory passes access(X_OK) but cannot be started
    // Searched in the order c, a, b: c's tool is a directory and a's is not executable, so only
    // b's full path may be returned.
    const std::string path = (dir / "c").string() + ":" + (dir / "a").string() + ":" + (dir / "b").string();
    EXPECT_EQ(find_on_path("tool", path), (dir / "b" / "tool").string());
    EXPECT_EQ(find_on_path("missing", path), "");
    fs::remove_all(dir);
}

TEST(AnyProcessNamed, FindsThisTestAndNotAnUnknownName) {
    // The basename of this test binary, which must be running while the test runs.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    const std::string_view names[] = {self};
    EXPECT_TRUE(any_process_named(names));
    const std::string_view unknown[] = {"no-such-program-murkline"};
    EXPECT_FALSE(any_process_named(unknown));
}

// Polls `condition` until it holds, or the hang watchdog's minutes are up.
template <class Condition>
bool eventually(Condition condition) {
    // The wait is bounded by whatever duration hang_watchdog() returns.
    const auto deadline = std::chrono::steady_clock::now() + murkline::app::hang_watchdog();
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check, so a condition that turns true right at the deadline still counts.
    return condition();
}

TEST(OpenSnipTool, StartsTheFirstKnownToolOnPathAndSeesItRunUntilItEnds) {
    namespace fs = std::filesystem;
    std::string templ = (fs::temp_directory_path() / "murkline-snip-XXXXXX").string();
    const fs::path dir = mkdtemp(templ.data());
    // A script stands in for the tool; it is seen through its interpreter's command line.
    const fs::path tool = dir / "spectacle";
    // It runs until the test tells it to stop, however slow the machine.
    std::ofstream(tool) << "#!/bin/sh\nprintf '%s ' \"$@\" > \"$0.args\"\n"
                           "while [ ! -e \"$0.stop\" ]; do /bin/sleep 0.05; done  # PATH holds only the tool\n";
    fs::permissions(tool, fs::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    // Keeps unset apart from empty so that the original PATH state can be restored exactly.
    const std::optional<std::string> saved = old_path ? std::optional<std::string>(old_path) : std::nullopt;

    // Asked by name rather than through snip_tool_running(), so that a stand-in
    // of another tool started by a concurrent test does not disturb this one.
    const std::string_view names[] = {"spectacle"};
    auto running = [&names] { return any_process_named(names); };
    ::setenv("PATH", dir.c_str(), 1);
    // Fails if a real spectacle is already running on this machine.
    EXPECT_FALSE(running());
    ASSERT_TRUE(open_snip_tool());
    EXPECT_TRUE(eventually(running));
    // The stop file ends the script's loop, so the process should disappear.
    std::ofstream(dir / "spectacle.stop").put('\n');
    EXPECT_TRUE(eventually([&] { return !running(); }));
    snip_tool_running();  // reaps the finished child
    std::ifstream args(dir / "spectacle.args");
    // The script writes each argument followed by a space, hence the trailing space.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(args), {}), "-r -b -c -n ");

    ::setenv("PATH", (dir / "nothing-here").c_str(), 1);
    // With no known tool on PATH, the call is refused with kSnipToolMessage.
    const Status none = open_snip_tool();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), kSnipToolMessage);

    if (saved) ::setenv("PATH", saved->c_str(), 1); else ::unsetenv("PATH");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace murkline::app
