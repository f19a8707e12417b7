// capture_screenshot through the dispatcher with the real services: a
// stand-in snip tool found first on PATH, the display's clipboard, /proc and
// real waiting times (so only the few paths that need them are run here).
#include <gtest/gtest.h>

#include "clipboard_display_support.hpp"
#include "image_test_files.hpp"
#include "platform/snip_tool.hpp"
#include "test_support.hpp"

namespace murkline::app {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Stands in for the desktop's area screenshot tool: notes its arguments,
// "lets the user pick" for a moment, then leaves the PNG it was given on the
// clipboard (through an xclip that stays to serve it) or exits with nothing.
// Like a real tool it exits only once the clipboard holds the image, so a
// slow start of xclip on a busy machine cannot look like a cancelled snip
// (the loop is a watchdog of about a minute, not a timing).
constexpr const char* kStandIn = R"(#!/bin/sh
printf '%s\n' "$@" > "$SNIP_ARGS"
sleep 0.4
if [ -n "$SNIP_PNG" ]; then
  xclip -quiet -selection clipboard -t image/png -i "$SNIP_PNG" </dev/null >/dev/null 2>&1 &
  echo $! > "$SNIP_PID"
  tries=0
  until xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -q image/png; do
    tries=$((tries + 1))
    [ "$tries" -gt 600 ] && break
    sleep 0.1
  done
fi
)";

class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentVariable() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1); else ::unsetenv(name_);
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

struct RealCaptureFixture : ::testing::Test {
    ScratchDir dir;
    std::unique_ptr<AppState> state;
    FakeWindow window;
    std::vector<std::unique_ptr<EnvironmentVariable>> environment;

    void SetUp() override {
        if (!display_and_xclip_available()) GTEST_SKIP() << "needs a display and xclip";
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "tmp");
        const fs::path tool = dir / "bin" / "gnome-screenshot";
        write_bytes(tool, Bytes(kStandIn, kStandIn + std::string_view(kStandIn).size()));
        fs::permissions(tool, fs::perms::owner_all);
        set("TMPDIR", (dir / "tmp").string());
        set("SNIP_ARGS", (dir / "args").string());
        set("SNIP_PID", (dir / "pid").string());
        AppConfig config = test_config(dir.path());
        config.open_clipboard = open_desktop_clipboard;
        config.wait = pump_display_events_for;
        state = std::make_unique<AppState>(std::move(config));
    }
    void TearDown() override {
        if (fs::exists(dir / "pid")) {
            std::ifstream in(dir / "pid");
            long pid = 0;
            in >> pid;
            stop_xclip(static_cast<pid_t>(pid));
        }
        environment.clear();
    }
    void set(const char* name, const std::string& value) {
        environment.push_back(std::make_unique<EnvironmentVariable>(name, value));
    }
    void tool_on_path() {
        const char* path = std::getenv("PATH");
        set("PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
    }
    CommandAnswer capture() { return call(*state, "capture_screenshot", "{}", &window); }
};

TEST_F(RealCaptureFixture, TakesTheImageTheToolCopied) {
    tool_on_path();
    write_bytes(dir / "snip.png", encoded(red_blue(), ".png"));
    set("SNIP_PNG", (dir / "snip.png").string());
    const Json info = answer_value(capture());
    ASSERT_TRUE(info.is_object());
    EXPECT_EQ(info["path"], "(capture)");
    EXPECT_EQ(info["revision"], 1);
    EXPECT_EQ(state->session.lock()->image->pixels, (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255}));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"hide", "show", "focus"}));
    const Bytes args = read_bytes(dir / "args");
    EXPECT_EQ(std::string(args.begin(), args.end()), "-a\n-c\n");
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_FALSE(snip_tool_running());
}

TEST_F(RealCaptureFixture, ToolThatCopiesNothingIsCancelled) {
    tool_on_path();
    EXPECT_EQ(capture(), err_text("CANCELLED"));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"hide", "show", "focus"}));
    EXPECT_TRUE(fs::exists(dir / "args"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_EQ(state->session.lock()->revision, 0u);
}

TEST_F(RealCaptureFixture, NoToolOnPathGivesTheSnipMessage) {
    fs::create_directories(dir / "empty");
    set("PATH", (dir / "empty").string());
    EXPECT_EQ(capture(), err_text(kSnipToolMessage));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"hide", "show", "focus"}));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

}  // namespace
}  // namespace murkline::app
