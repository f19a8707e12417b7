// capture_screenshot with a scripted snip tool, clipboard and clock: the
// outcomes, the three waiting phases counted in slept steps, the window's
// hide/show/focus order and the temporary directory that never outlives it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "commands/screen_capture.hpp"
#include "image_test_files.hpp"
#include "platform/snip_tool.hpp"
#include "test_support.hpp"

namespace murkline::app {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Records each window call in the shared log in call order, so tests can compare the exact
// hide/open/show/focus sequence.
class LoggingWindow final : public CallingWindow {
public:
    explicit LoggingWindow(std::vector<std::string>& log) : log_(log) {}
    bool refuse = false;  // every call fails (and is ignored by the command)
    bool quitting = false;  // the program is quitting
    bool hide() override { return note("hide"); }
    bool show() override { return note("show"); }
    bool focus() override { return note("focus"); }
    bool closing() const override { return quitting; }

private:
    // Logs before answering, so a refused call still shows up in the sequence.
    bool note(const char* what) {
        log_.emplace_back(what);
        return !refuse;
    }
    std::vector<std::string>& log_;
};

// A 2x1 RGBA image. The capture drops alpha, so a stored result has the RGB bytes
// 10,20,30,40,50,60 whatever the alpha is, even 0 for the second pixel.
const ClipboardImage kShot{2, 1, {10, 20, 30, 255, 40, 50, 60, 0}};

struct CaptureFixture : ::testing::Test {
    ScratchDir dir;
    FakeClipboard* clipboard = nullptr;
    // Built after dir, so dir.path() already exists. clipboard is filled through
    // with_fake_clipboard, and every test dereferences it.
    AppState state{with_fake_clipboard(test_config(dir.path()), clipboard)};
    std::vector<std::string> log;
    // Declared after log because it keeps a reference to it, and members are built in declaration
    // order.
    LoggingWindow window{log};

    // The script of one capture.
    std::function<bool(int call)> tool_running = [](int) { return false; };
    std::function<murkline::Status()> tool = [] { return murkline::ok_status(); };
    std::function<void(unsigned slept)> after_sleep = [](unsigned) {};

    // A virtual clock: the total milliseconds handed to the sleep service, which never really
    // waits.
    unsigned slept = 0;
    unsigned slept_when_opened = 0;
    // Counts snip_tool_running checks. Each check passes its 1-based count to tool_running, so
    // call <= 3 means running for the first three checks.
    int running_calls = 0;

    void SetUp() override { fs::create_directories(dir / "tmp"); }

    // Wires the script into the capture. Opening the tool logs "open" and notes the clock, and
    // each running check bumps the counter. Each sleep advances the clock and then lets
    // after_sleep change the clipboard or the window at an exact total.
    CaptureServices services() {
        CaptureServices s;
        s.temp_dir = dir / "tmp";
        s.open_snip_tool = [this] {
            log.emplace_back("open");
            slept_when_opened = slept;
            return tool();
        };
        s.snip_tool_running = [this] { return tool_running(++running_calls); };
        s.sleep = [this](unsigned ms) {
            slept += ms;
            after_sleep(slept);
        };
        return s;
    }
    murkline::Result<ImageInfoDto> capture() { return capture_screenshot_with(window, state, services()); }

    // The tool leaves `image` on the clipboard as a new content.
    void copies(const ClipboardImage& image) {
        // The capture sees new content by the sequence number changing, so setting image alone, as
        // some cases do, is not a copy.
        clipboard->image = image;
        ++clipboard->sequence;
    }
    // The capture directory made for this run (there is exactly one while it runs).
    fs::path capture_dir() {
        // Exactly one entry is expected, since a run makes a single directory and removes it
        // afterwards.
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir / "tmp")) found.push_back(entry.path());
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? fs::path() : found.front();
    }
    bool temp_is_empty() { return fs::is_empty(dir / "tmp"); }
};

// Opening a.png first makes the revision 1. The capture must then give revision 2 and drop the old
// image's file path and OCR cache.
TEST_F(CaptureFixture, SnippedImageBecomesTheNewSessionImage) {
    ASSERT_TRUE(call(state, "open_image",
                     to_compact_text(Json{{"path", [&] {
                                               write_bytes(dir / "a.png", encoded(red_blue(), ".png"));
                                               return (dir / "a.png").string();
                                           }()}}))
                    .ok);
    state.session.lock()->ocr_cache = OcrCache{{ocr_line("x", 0, 0)}, 1, 1};
    fs::path seen_dir;
    tool = [&] {
        seen_dir = capture_dir();
        copies(kShot);
        return murkline::ok_status();
    };
    tool_running = [](int call) { return call <= 3; };  // appears at once, runs for two more checks

    auto info = capture();
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->path, "(capture)");
    EXPECT_EQ(info->revision, 2u);
    EXPECT_EQ(info->width, 2u);
    EXPECT_EQ(info->height, 1u);
    const std::vector<std::uint8_t> rgb = {10, 20, 30, 40, 50, 60};
    EXPECT_EQ(decode_png_data_url(info->data_url)->pixels, rgb);
    {
        auto session = state.session.lock();
        EXPECT_EQ(session->image->pixels, rgb);
        EXPECT_FALSE(session->source_path);
        EXPECT_FALSE(session->ocr_cache);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"hide", "open", "show", "focus"}));
    // The pause is 220 ms. Checks 1 to 3 say running and check 4 says not, so the tool is seen at
    // once and two 150 ms steps pass while it runs. No image wait follows because the image is
    // already there: 220 + 300.
    EXPECT_EQ(slept_when_opened, 220u);
    EXPECT_EQ(slept, 220u + 2 * 150u);

    // The directory was private and fresh, and is gone.
    const std::string name = seen_dir.filename().string();
    // The name is the prefix plus six alphanumeric characters.
    ASSERT_EQ(name.size(), std::string("murkline-capture-").size() + 6) << name;
    EXPECT_TRUE(name.starts_with("murkline-capture-"));
    EXPECT_TRUE(std::all_of(name.end() - 6, name.end(), [](unsigned char c) { return std::isalnum(c); }));
    // The directory seen while the tool ran is gone once the call returns.
    EXPECT_TRUE(temp_is_empty());
}

// Where the snip tool and the clipboard lead, how long each phase waits, and
// that the window always comes back and the directory always goes.
TEST_F(CaptureFixture, OutcomesAndWaitingTimes) {
    // These are the pause before the tool opens and the polling step, in ms. The cases trace three
    // limits: 34 steps for the tool to appear, 1200 while it runs, and 20 for an image after it
    // ends.
    constexpr unsigned kPause = 220, kStep = 150;
    struct Case {
        const char* what;
        std::function<void(CaptureFixture&)> script;
        std::string outcome;  // "" for a stored image; else the start of the message
        unsigned slept;
        int running_calls;
    };
    const Case cases[] = {
        {"dismissed: nothing new on the clipboard", [](CaptureFixture& f) {
             // Appears at check 1, runs through check 2 (one step), and ends at check 3. Then 20
             // image steps pass with nothing new: 220 + 150 + 3000.
             f.tool_running = [](int call) { return call <= 2; };
         }, "CANCELLED", kPause + kStep + 20 * kStep, 3},
        {"an old image stays on the clipboard unchanged", [](CaptureFixture& f) {
             // The image is present but the sequence is unchanged, so it counts as old.
             f.clipboard->image = kShot;
             f.tool_running = [](int call) { return call == 1; };
         }, "CANCELLED", kPause + 20 * kStep, 2},
        {"a change during the pause is not the snip", [](CaptureFixture& f) {
             // The copy happens at total 220, the end of the pause, before the tool opens. It is
             // cancelled, so the baseline sequence is read after the pause.
             f.after_sleep = [&f](unsigned total) { if (total == 220) f.copies(kShot); };
             f.tool_running = [](int call) { return call == 1; };
         }, "CANCELLED", kPause + 20 * kStep, 2},
        {"text copied instead of an image", [](CaptureFixture& f) {
             // Only the sequence changes and no image appears, as when text is copied. The wait
             // runs all 20 steps.
             f.tool = [&f] { ++f.clipboard->sequence; return murkline::ok_status(); };
             f.tool_running = [](int call) { return call == 1; };
         }, "CANCELLED", kPause + 20 * kStep, 2},
        {"the image arrives a while after the change", [](CaptureFixture& f) {
             f.tool = [&f] { ++f.clipboard->sequence; return murkline::ok_status(); };
             f.tool_running = [](int call) { return call == 1; };
             // The image appears after the fourth image step (220 + 4 x 150), so the wait ends
             // there with success.
             f.after_sleep = [&f](unsigned total) { if (total == 220 + 4 * 150) f.clipboard->image = kShot; };
         }, "", kPause + 4 * kStep, 2},
        {"the tool never shows up", [](CaptureFixture& f) {
             // No check ever says running. After 34 checks and 34 steps the capture stops awaiting
             // the tool and reads the clipboard, with no further checks.
             f.tool = [&f] { f.copies(kShot); return murkline::ok_status(); };
         }, "", kPause + 34 * kStep, 34},
        {"the tool never shows up and nothing is copied", [](CaptureFixture&) {},
         "CANCELLED", kPause + 34 * kStep + 20 * kStep, 34},
        {"the tool is still running after the longest wait", [](CaptureFixture& f) {
             f.tool = [&f] { f.copies(kShot); return murkline::ok_status(); };
             // Always running: one check to appear, then 1200 steps (180 s), after which the
             // capture reads the clipboard anyway. That makes 1202 checks.
             f.tool_running = [](int) { return true; };
         }, "", kPause + 1200 * kStep, 1202},
        {"no snip tool can be started", [](CaptureFixture& f) {
             // A start failure returns its message unchanged after only the pause and makes no
             // running checks. The window is still shown again.
             f.tool = [] { return murkline::make_error(std::string(kSnipToolMessage)); };
         }, std::string(kSnipToolMessage), kPause, 0},
        {"an image shorter than its size says", [](CaptureFixture& f) {
             // A 2x2 RGBA image needs 16 bytes, and 15 are given.
             f.tool = [&f] { f.copies(ClipboardImage{2, 2, std::vector<std::uint8_t>(15, 1)}); return murkline::ok_status(); };
         }, "Malformed capture image", kPause + 34 * kStep, 34},
        {"an image without pixels", [](CaptureFixture& f) {
             // Zero width leaves nothing to encode, so the error comes from encoding.
             f.tool = [&f] { f.copies(ClipboardImage{0, 5, {}}); return murkline::ok_status(); };
         }, "encode failed: ", kPause + 34 * kStep, 34},
        {"the capture file cannot be written", [](CaptureFixture& f) {
             f.tool = [&f] {
                 // A directory sitting at the capture file's path makes the write fail.
                 fs::create_directories(f.capture_dir() / "capture.png" / "inside");
                 f.copies(kShot);
                 return murkline::ok_status();
             };
         }, "Cannot write capture: ", kPause + 34 * kStep, 34},
        {"the capture file cannot be read back", [](CaptureFixture& f) {
             f.tool = [&f] {
                 // The read yields /dev/null's empty content. The test's last check shows that
                 // cleanup removes the link, not its target.
                 fs::create_symlink("/dev/null", f.capture_dir() / "capture.png");
                 f.copies(kShot);
                 return murkline::ok_status();
             };
         }, "Cannot read capture: ", kPause + 34 * kStep, 34},
        {"a window that refuses to hide or show", [](CaptureFixture& f) {
             // Window failures are ignored: the capture succeeds and all four calls are still
             // logged.
             f.window.refuse = true;
             f.tool = [&f] { f.copies(kShot); return murkline::ok_status(); };
         }, "", kPause + 34 * kStep, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh script and clock for each case; the session carries on.
        log.clear();
        slept = slept_when_opened = 0;
        running_calls = 0;
        tool_running = [](int) { return false; };
        tool = [] { return murkline::ok_status(); };
        after_sleep = [](unsigned) {};
        window.refuse = false;
        // Cleared so an image from an earlier case is not this case's copy. The sequence number is
        // never reset.
        clipboard->image.reset();
        c.script(*this);
        // Revisions accumulate across cases, so success means one more than before this case.
        const std::uint64_t before = state.session.lock()->revision;

        auto info = capture();
        if (c.outcome.empty()) {
            ASSERT_TRUE(info) << info.error();
            EXPECT_EQ(info->revision, before + 1);
            EXPECT_EQ(state.session.lock()->image->pixels, (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60}));
        } else {
            ASSERT_FALSE(info);
            EXPECT_TRUE(info.error().starts_with(c.outcome)) << info.error();
            EXPECT_EQ(state.session.lock()->revision, before);
        }
        // Every outcome ends with the window shown and focused and the temporary directory
        // emptied.
        EXPECT_EQ(log, (std::vector<std::string>{"hide", "open", "show", "focus"}));
        EXPECT_EQ(slept_when_opened, kPause);
        EXPECT_EQ(slept, c.slept);
        EXPECT_EQ(running_calls, c.running_calls);
        EXPECT_TRUE(temp_is_empty());
    }
    // The read-back case linked to /dev/null, and cleanup must have left it in place.
    EXPECT_TRUE(fs::exists("/dev/null"));
}

// Quitting the program in any phase of the wait ends it at the next step as
// a cancelled capture; the window stays hidden, the session as it was.
TEST_F(CaptureFixture, QuittingEndsEveryWait) {
    constexpr unsigned kPause = 220, kStep = 150;
    struct Case {
        const char* what;
        std::function<bool(int)> running;
        bool copied;         // the snip leaves an image
        unsigned quit_after;  // slept time at which the program starts to quit
    };
    // In the last case an image is already there but the tool still runs, and quitting still ends
    // the capture.
    const Case cases[] = {
        {"while the tool is awaited", [](int) { return false; }, false, kPause + 3 * kStep},
        {"while the tool runs", [](int) { return true; }, false, kPause + 10 * kStep},
        {"while the image is awaited", [](int call) { return call == 1; }, false, kPause + 2 * kStep},
        {"with an image already on its way", [](int) { return true; }, true, kPause + 10 * kStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        slept = 0;
        window.quitting = false;
        tool_running = c.running;
        tool = [this, &c] {
            if (c.copied) copies(kShot);
            return murkline::ok_status();
        };
        // Closing turns true from the first sleep reaching quit_after. slept equalling quit_after
        // shows the capture stops right after that sleep.
        after_sleep = [this, &c](unsigned total) { window.quitting = total >= c.quit_after; };
        auto info = capture();
        ASSERT_FALSE(info);
        EXPECT_EQ(info.error(), "CANCELLED");
        EXPECT_EQ(slept, c.quit_after);
        // Quitting leaves the window hidden: no show or focus follows.
        EXPECT_EQ(log, (std::vector<std::string>{"hide", "open"}));
        EXPECT_EQ(state.session.lock()->revision, 0u);
        EXPECT_TRUE(temp_is_empty());
    }
}

// A missing temp directory fails before the window is hidden, so the log stays empty and the error
// names the path.
TEST_F(CaptureFixture, NoTemporaryDirectoryMeansTheWindowIsNotTouched) {
    CaptureServices s = services();
    s.temp_dir = dir / "no-such-directory";
    auto info = capture_screenshot_with(window, state, s);
    ASSERT_FALSE(info);
    EXPECT_NE(info.error().find((dir / "no-such-directory").string()), std::string::npos) << info.error();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(state.session.lock()->revision, 0u);
}

// Two directories in one parent differ, and each has mode 0700 (owner only).
TEST(CaptureDirectory, IsPrivateAndFreshEachTime) {
    ScratchDir dir;
    auto first = make_capture_directory(dir.path());
    auto second = make_capture_directory(dir.path());
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    struct stat info {};
    ASSERT_EQ(::stat(first->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A relative TMPDIR is joined to the current directory, and an empty one falls back to /tmp.
TEST(SystemTempDirectory, FollowsTmpdirMadeAbsolute) {
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, because setenv may overwrite the string that getenv returned.
    const std::string restore = saved ? saved : "";
    ::setenv("TMPDIR", "relative-tmp", 1);
    EXPECT_EQ(system_temp_directory(), fs::current_path() / "relative-tmp");
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(system_temp_directory(), fs::path("/tmp"));
    if (saved) ::setenv("TMPDIR", restore.c_str(), 1); else ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace murkline::app
