#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "commands/launch_file.hpp"

namespace murkline::app {
namespace {

namespace fs = std::filesystem;

class LaunchFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("murkline-launch-" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "shots");
        for (const char* name : {"a.png", "b.png", "-dash.png", "\xff.png"}) std::ofstream(dir_ / name) << "x";
        fs::create_symlink(dir_ / "a.png", dir_ / "link-to-file");
        fs::create_symlink(dir_ / "shots", dir_ / "link-to-dir");
        fs::create_symlink(dir_ / "gone.png", dir_ / "dangling");
        ::mkfifo((dir_ / "fifo").c_str(), 0600);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(LaunchFileTest, PicksTheFirstQualifyingArgument) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::string> expected;
    };
    const std::string dash = "-dash.png";  // relative, so it starts with "-"
    const Case cases[] = {
        {"option then two files", {"murkline", "-v", path("a.png"), path("b.png")}, path("a.png")},
        {"directory, missing file, file",
         {"murkline", path("shots"), path("missing.png"), path("b.png")},
         path("b.png")},
        {"file named with a leading dash", {"murkline", dash}, std::nullopt},
        {"link to a file", {"murkline", path("link-to-file")}, path("link-to-file")},
        {"link to a directory, dangling link", {"murkline", path("link-to-dir"), path("dangling")}, std::nullopt},
        {"FIFO is not a regular file", {"murkline", path("fifo"), path("a.png")}, path("a.png")},
        {"empty argument", {"murkline", "", path("b.png")}, path("b.png")},
        {"name that is not UTF-8", {"murkline", path("\xff.png"), path("b.png")}, path("b.png")},
        {"program path alone", {path("a.png")}, std::nullopt},
        {"no arguments at all", {}, std::nullopt},
    };
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    for (const Case& c : cases) {
        EXPECT_EQ(first_file_argument(c.args), c.expected) << c.what;
    }
    fs::current_path(previous);
}

TEST(LaterLaunchArgumentsTest, RelativeNamesAreReadFromTheLaunchDirectory) {
    struct Case {
        std::vector<std::string> args;
        std::string working_dir;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{"murkline", "shot.png", "-v", "/abs/b.png", ""},
         "/home/me",
         {"murkline", "/home/me/shot.png", "-v", "/abs/b.png", ""}},
        {{"murkline", "../up.png"}, "/home/me", {"murkline", "/home/me/../up.png"}},
        {{"./murkline", "shot.png"}, "", {"./murkline", "shot.png"}},
        {{"murkline", "shot.png"}, "relative/dir", {"murkline", "shot.png"}},
        {{}, "/home/me", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(arguments_from(c.args, c.working_dir), c.expected) << c.working_dir;
    }
}

}  // namespace
}  // namespace murkline::app
