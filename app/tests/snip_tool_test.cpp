#include "platform/process_list.hpp"
#include "platform/snip_tool.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace murkline::app {
namespace {

using namespace std::string_literals;

TEST(ProgramOfCmdline, FollowsInterpretersToTheirScript) {
    struct Case { std::string cmdline; std::string program; };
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
    std::string templ = (fs::temp_directory_path() / "murkline-path-XXXXXX").string();
    const fs::path dir = mkdtemp(templ.data());
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    std::ofstream(dir / "a" / "tool") << "not executable";
    std::ofstream(dir / "b" / "tool") << "#!/bin/sh\n";
    fs::permissions(dir / "b" / "tool", fs::perms::owner_all);
    fs::create_directories(dir / "c" / "tool");  // a directory passes access(X_OK) but cannot be started
    const std::string path = (dir / "c").string() + ":" + (dir / "a").string() + ":" + (dir / "b").string();
    EXPECT_EQ(find_on_path("tool", path), (dir / "b" / "tool").string());
    EXPECT_EQ(find_on_path("missing", path), "");
    fs::remove_all(dir);
}

TEST(AnyProcessNamed, FindsThisTestAndNotAnUnknownName) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    const std::string_view names[] = {self};
    EXPECT_TRUE(any_process_named(names));
    const std::string_view unknown[] = {"no-such-program-murkline"};
    EXPECT_FALSE(any_process_named(unknown));
}

}  // namespace
}  // namespace murkline::app
