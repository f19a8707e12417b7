// The bridge's command thread with the real commands in a real web view: page
// calls that overlap are run one at a time and answered in arrival order,
// GTK work (the clipboard) is done on the main loop, and the main loop keeps
// turning while a command runs. Needs a display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app_commands.hpp"
#include "app_platform.hpp"
#include "app_shell.hpp"
#include "commands/image_store.hpp"
#include "commands/model_location.hpp"
#include "desktop_clipboard.hpp"
#include "embedded_files.hpp"
#include "image_test_files.hpp"
#include "instance_watch.hpp"
#include "main_loop_call.hpp"
#include "main_window.hpp"
#include "screenshot_render.hpp"
#include "shell_call_log.hpp"
#include "shell_config.hpp"
#include "shell_page_script.hpp"
#include "shell_toolkit_leaks.hpp"
#include "single_instance.hpp"
#include "spawn_process.hpp"
#include "tray.hpp"
#include "test_support.hpp"
#include "ui_scheme.hpp"

extern char** environ;

namespace murkline::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;
using testing::Bytes;
using testing::write_bytes;

constexpr std::string_view kPage = "<!doctype html><html><head><meta charset=\"utf-8\"></head><body></body></html>";
const EmbeddedFile kFiles[] = {
    {"index.html", {reinterpret_cast<const unsigned char*>(kPage.data()), kPage.size()}},
};

using testing::spawn_process;

std::vector<std::string> environment_with(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string& o : overrides) replaced |= text.starts_with(o.substr(0, o.find('=') + 1));
        if (!replaced) env.push_back(text);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

// Fires every call at once from the page, without waiting for any answer
// first; the answers come back with the order in which they arrived.
// "$last" in an argument stands for the snapshot id of the latest
// prepare_export answer the page has seen.
std::string fire_calls_script(const Json& calls) {
    return "window.lastId = window.lastId || 'none';"
           "const calls = " +
           calls.dump() +
           ".map(([n, a]) => [n, JSON.parse(JSON.stringify(a).split('\"$last\"').join(JSON.stringify(window.lastId)))]);"
           "const order = [];"
           "const results = await Promise.all(calls.map(([n, a], i) => window.__MURKLINE__.invoke(n, a).then("
           "  v => { order.push(i); if (n === 'prepare_export') window.lastId = v.id; return {ok: true, v}; },"
           "  e => { order.push(i); return {ok: false, e: String(e)}; })));"
           "return {order, results};";
}

class CommandThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("NO_AT_BRIDGE", "1", 0);
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    }

    void TearDown() override {
        window_.reset();
        calling_window_.reset();
        state_.reset();
        if (owner_ > 0) {
            ::kill(owner_, SIGTERM);
            ::waitpid(owner_, nullptr, 0);
        }
    }

    static WebKitWebContext* context() {
        static WebKitWebContext* context = [] {
            WebKitWebContext* c = webkit_web_context_new_ephemeral();
            register_ui_scheme(c, kFiles);
            return c;
        }();
        return context;
    }

    // The program's wiring: the state with the desktop clipboard, the window
    // whose bridge runs the real commands. Every command is logged when it
    // starts and ends, with how many ran at once.
    void open(AppConfig config) {
        install_platform(config);
        state_ = std::make_unique<AppState>(std::move(config));
        window_ = std::make_unique<MainWindow>(
            kMainWindow, context(), [this](const std::string& name, const std::string& args) {
                const int running = ++running_;
                int seen = most_running_.load();
                while (running > seen && !most_running_.compare_exchange_weak(seen, running)) {
                }
                log_.add("start " + name);
                if (on_start_) on_start_(name);
                auto answer = run_page_command(*state_, calling_window_.get(), window_->save_paths(), name, args);
                if (on_end_) on_end_(name);
                log_.add("end " + name);
                --running_;
                return answer;
            });
        calling_window_ = std::make_unique<ShellWindow>(*window_);
        ASSERT_TRUE(wait_for_load(window_->view(), [this] { window_->load_page(); }));
    }

    // Another program owns the clipboard with `png` and answers each request
    // for it after `pause_ms`.
    void slow_owner(const Bytes& png, unsigned pause_ms) {
        write_bytes(dir_ / "owned.png", png);
        owner_ = spawn_process({MURKLINE_SLOW_CLIPBOARD_OWNER, (dir_ / "owned.png").string(), std::to_string(pause_ms),
                        (dir_ / "owner-ready").string()},
                       environment_with({"NO_AT_BRIDGE=1"}));
        ASSERT_GT(owner_, 0);
        ASSERT_TRUE(pump_until([&] { return fs::exists(dir_ / "owner-ready"); })) << "the owner did not start";
    }

    // The stand-in OCR service is built only where model files are found.
    AppConfig fake_ocr_config(testing::FakeOcr& ocr) {
        testing::touch(dir_ / "assets" / "models" / "text-detection.onnx");
        testing::touch(dir_ / "assets" / "models" / "text-recognition.onnx");
        return testing::test_config(dir_.path(), {}, ocr.builder());
    }

    Json fire(const Json& calls) {
        const std::string text = run_script(window_->view(), fire_calls_script(calls), 10min);
        auto parsed = Json::parse(text, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << text;
        return parsed;
    }

    // The logged starts and ends pair up one command at a time, in the order
    // the page made the calls.
    void expect_one_at_a_time(const std::vector<std::string>& names) {
        std::vector<std::string> expected;
        for (const std::string& name : names) {
            expected.push_back("start " + name);
            expected.push_back("end " + name);
        }
        EXPECT_EQ(log_.all(), expected);
        EXPECT_EQ(most_running_.load(), 1);
    }

    testing::ScratchDir dir_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<ShellWindow> calling_window_;
    CallLog log_;
    std::atomic<int> running_{0};
    std::atomic<int> most_running_{0};
    std::function<void(const std::string&)> on_start_;
    std::function<void(const std::string&)> on_end_;
    pid_t owner_ = -1;
};

std::vector<int> zero_to(std::size_t n) {
    std::vector<int> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<int>(i));
    return out;
}

TEST_F(CommandThreadTest, OverlappingCallsAroundASlowClipboardAreAnsweredInOrder) {
    testing::FakeOcr ocr;
    ocr.lines = {testing::ocr_line("mail alice@brightwave.io", 4, 4, 6, 12)};
    open(fake_ocr_config(ocr));
    cv::Mat shot(60, 200, CV_8UC4, cv::Scalar(30, 20, 10, 255));
    slow_owner(testing::encoded(shot, ".png"), 1500);

    // A paste whose clipboard owner takes its time, with a preview, another
    // paste, a scan and an export close behind it.
    const Json calls = Json::array({
        {"paste_image", Json::object()},
        {"burn_preview", {{"revision", 1}, {"regions", Json::array()}}},
        {"paste_image", Json::object()},
        {"analyze", {{"revision", 2}, {"profileId", ""}, {"allowlist", Json::array()}}},
        {"prepare_export", {{"revision", 2}, {"regions", Json::array()}}},
    });
    const Json first = fire(calls);
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(first["order"].get<std::vector<int>>(), zero_to(calls.size()));
    const Json& r = first["results"];
    ASSERT_EQ(r.size(), calls.size());
    for (std::size_t i = 0; i < r.size(); ++i) EXPECT_TRUE(r[i]["ok"].get<bool>()) << i << ": " << r[i].dump();
    EXPECT_EQ(r[0]["v"]["revision"], 1);
    EXPECT_EQ(r[0]["v"]["width"], 200);
    EXPECT_TRUE(r[1]["v"].get<std::string>().starts_with("data:image/png;base64,"));
    EXPECT_EQ(r[2]["v"]["revision"], 2);
    EXPECT_NE(r[3]["v"].dump().find("\"category\":\"email\""), std::string::npos) << r[3].dump();

    // Copying to the clipboard with the mapping asked for right behind it.
    const Json second = fire(Json::array({
        {"copy_redacted", {{"snapshotId", "$last"}}},
        {"session_csv", Json::object()},
        {"copy_redacted", {{"snapshotId", "$last"}}},
        {"paste_image", Json::object()},
    }));
    ASSERT_TRUE(second.is_object());
    EXPECT_EQ(second["order"].get<std::vector<int>>(), zero_to(4));
    for (const Json& result : second["results"]) EXPECT_TRUE(result["ok"].get<bool>()) << result.dump();
    // What was copied pastes back: the prepared image, burned nowhere.
    EXPECT_EQ(second["results"][3]["v"]["revision"], 3);
    EXPECT_EQ(state_->session.lock()->image->pixels, testing::filled_image(200, 60, 10, 20, 30).pixels);

    expect_one_at_a_time({"paste_image", "burn_preview", "paste_image", "analyze", "prepare_export", "copy_redacted",
                          "session_csv", "copy_redacted", "paste_image"});
}

// Bursts of randomly chosen calls, fired without waiting, against the real
// commands, the desktop clipboard and a clipboard owner that answers slowly.
TEST_F(CommandThreadTest, RandomOverlappingCallsAreAllAnsweredInOrder) {
    testing::FakeOcr ocr;
    ocr.lines = {testing::ocr_line("host 10.0.0.7 key ghp_R8fK2mQ7vXa9TbW3nYc5pHd4sNe6gJu2kZw7", 2, 2, 3, 10)};
    open(fake_ocr_config(ocr));
    cv::Mat shot(40, 160, CV_8UC4, cv::Scalar(200, 100, 50, 255));
    slow_owner(testing::encoded(shot, ".png"), 40);
    write_bytes(dir_ / "file.png", testing::encoded(testing::red_blue(), ".png"));

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto revision = [&] { return pick(6); };
    const Json regions = Json::array(
        {{{"id", "00000000-0000-4000-8000-000000000001"}, {"x", 1}, {"y", 1}, {"w", 20}, {"h", 8},
          {"style", {{"kind", "solid"}, {"fill", "black"}}}, {"label", nullptr}, {"category", nullptr},
          {"category_display", nullptr}, {"severity", nullptr}, {"value", nullptr}, {"is_protected", false}}});

    std::vector<std::string> names;
    constexpr int kBursts = 6, kCallsPerBurst = 20;
    for (int burst = 0; burst < kBursts; ++burst) {
        Json calls = Json::array();
        for (int i = 0; i < kCallsPerBurst; ++i) {
            Json call;
            switch (pick(12)) {
                case 0: call = {"paste_image", Json::object()}; break;
                case 1: call = {"open_image", {{"path", (dir_ / "file.png").string()}}}; break;
                case 2: call = {"burn_preview", {{"revision", revision()}, {"regions", regions}}}; break;
                case 3: call = {"prepare_export", {{"revision", revision()}, {"regions", regions}}}; break;
                case 4: call = {"copy_redacted", {{"snapshotId", "$last"}}}; break;
                case 5: call = {"finish_export", {{"snapshotId", "$last"}}}; break;
                case 6: call = {"session_csv", Json::object()}; break;
                case 7: call = {"session_clear", Json::object()}; break;
                case 8:
                    call = {"analyze", {{"revision", revision()}, {"profileId", "pentest-report"},
                                        {"allowlist", Json::array()}}};
                    break;
                case 9: call = {"chrome_scrub_presets", Json::object()}; break;
                case 10: call = {"analyze", {{"revision", revision()}}}; break;  // refused: no profile
                default: call = {"no_such_command", Json::object()}; break;
            }
            names.push_back(call[0].get<std::string>());
            calls.push_back(call);
        }
        const Json answered = fire(calls);
        ASSERT_TRUE(answered.is_object()) << "burst " << burst;
        EXPECT_EQ(answered["order"].get<std::vector<int>>(), zero_to(calls.size())) << "burst " << burst;
        ASSERT_EQ(answered["results"].size(), calls.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const Json& result = answered["results"][i];
            if (calls[i][0] == "no_such_command") {
                EXPECT_EQ(result["e"], "unknown command no_such_command");
            } else if (calls[i][0] == "session_csv" || calls[i][0] == "paste_image" ||
                       calls[i][0] == "open_image" || calls[i][0] == "session_clear") {
                EXPECT_TRUE(result["ok"].get<bool>()) << calls[i].dump() << " " << result.dump();
            }
        }
    }
    expect_one_at_a_time(names);
}

// The desktop clipboard, counting the images written to it and noting where
// the handle was let go: releasing it is what hands the copy to the
// clipboard manager.
struct ClipboardWatch {
    std::atomic<int> writes{0};
    std::atomic<int> releases{0};
    std::atomic<bool> released_on_main_thread{false};
};

class WatchedClipboard final : public Clipboard {
public:
    WatchedClipboard(std::unique_ptr<Clipboard> inner, ClipboardWatch& watch)
        : inner_(std::move(inner)), watch_(watch) {}
    ~WatchedClipboard() override {
        watch_.released_on_main_thread = on_main_thread();
        ++watch_.releases;
    }
    murkline::Result<ClipboardImage> read_image() override { return inner_->read_image(); }
    murkline::Status write_image(std::span<const std::uint8_t> png, std::span<const std::uint8_t> bitmap) override {
        auto written = inner_->write_image(png, bitmap);
        if (written) ++watch_.writes;
        return written;
    }
    std::uint64_t sequence_number() override { return inner_->sequence_number(); }

private:
    std::unique_ptr<Clipboard> inner_;
    ClipboardWatch& watch_;
};

// The program's exit while the page still has thousands of calls queued: the
// commands stop before anything they use goes, in every run, and what was
// copied is handed on once the clipboard handle is let go.
TEST_F(CommandThreadTest, ExitWithAFloodOfQueuedCallsTearsDownCleanly) {
    testing::FakeOcr ocr;
    ocr.lines = {testing::ocr_line("mail alice@brightwave.io", 4, 4, 6, 12)};
    constexpr int kRuns = 12, kCalls = 3000;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ClipboardWatch watch;
        AppConfig config = fake_ocr_config(ocr);
        install_platform(config);
        config.open_clipboard = [&watch]() -> std::unique_ptr<Clipboard> {
            auto desktop = open_desktop_clipboard();
            if (!desktop) return nullptr;
            return std::make_unique<WatchedClipboard>(std::move(desktop), watch);
        };
        AppState state(std::move(config));
        store_new_image(*state.session.lock(), testing::filled_image(40, 20, 10, 20, 30), std::nullopt);

        Shell shell;
        shell.config = {kMainWindow, kFiles};
        shell.state = &state;
        open_main_window(shell, context());
        ASSERT_TRUE(wait_for_load(shell.window->view(), [&] { shell.window->load_page(); }));
        // Every kind of call the exit may find running: the session, the
        // clipboard, the save-path grants, the cheap commands beside them.
        // Most are quick, so that calls start all the time.
        const std::string flood =
            "const prepared = await window.__MURKLINE__.invoke('prepare_export', {revision: 1, regions: []});"
            "const slow = [['copy_redacted', {snapshotId: prepared.id}], ['burn_preview', {revision: 1, regions: []}],"
            "  ['analyze', {revision: 1, profileId: '', allowlist: []}]];"
            "const quick = [['session_csv', {}], ['write_text_file', {path: '/nowhere/x.csv', contents: 'x'}],"
            "  ['profiles', {}], ['set_tray_labels', {labels: {}}], ['take_pending_open', {}]];"
            "for (let i = 0; i < " + std::to_string(kCalls) + "; ++i) {"
            "  const [name, args] = i % 25 == 0 ? slow[(i / 25) % slow.length] : quick[i % quick.length];"
            "  window.__MURKLINE__.invoke(name, args).catch(() => {});"
            "}"
            "return 'queued';";
        ASSERT_EQ(run_script(shell.window->view(), flood), "\"queued\"");
        // The exit comes while the calls are being worked through.
        ASSERT_TRUE(pump_until([&] { return watch.writes.load() >= 1 + run % 3; }));
        close_shell(shell);

        EXPECT_FALSE(shell.window);
        EXPECT_EQ(watch.releases.load(), 1) << "the clipboard handle was not let go";
        EXPECT_TRUE(watch.released_on_main_thread.load());
        EXPECT_FALSE(*state.clipboard.lock());
    }
}

// A language change while a long scan holds the command thread: the tray
// menu and the profile names follow at once, not when the scan ends.
TEST_F(CommandThreadTest, TrayLabelsAndProfilesAnswerWhileAScanRuns) {
    testing::FakeOcr ocr;
    open(fake_ocr_config(ocr));
    store_new_image(*state_->session.lock(), testing::filled_image(40, 20, 10, 20, 30), std::nullopt);
    auto tray = Tray::create([](std::string_view) {}, [](const TrayClick&) {});
    ASSERT_TRUE(tray) << tray.error();
    TrayItems items;
    for (const TrayEntry& entry : kTrayItems) {
        items.emplace_back(std::string(entry.id), std::make_shared<ShellTrayItem>((*tray)->item(entry.id)));
    }
    *state_->tray_items.lock() = std::move(items);

    // The scan does not end until the test lets it.
    std::mutex mutex;
    std::condition_variable changed;
    bool scanning = false, released = false;
    on_start_ = [&](const std::string& name) {
        if (name != "analyze") return;
        std::unique_lock<std::mutex> hold(mutex);
        scanning = true;
        changed.wait(hold, [&] { return released; });
    };
    auto release = [&] {
        {
            std::lock_guard<std::mutex> hold(mutex);
            released = true;
        }
        changed.notify_all();
    };
    struct Releaser {
        std::function<void()> run;
        ~Releaser() { run(); }
    } releaser{release};

    auto scan = start_script(window_->view(),
                             "return await window.__MURKLINE__.invoke('analyze', "
                             "{revision: 1, profileId: '', allowlist: []});");
    ASSERT_TRUE(pump_until([&] {
        std::lock_guard<std::mutex> hold(mutex);
        return scanning;
    }));
    auto language = start_script(window_->view(),
                                 "await window.__MURKLINE__.invoke('set_tray_labels', {labels: {quit: 'Beenden'}});"
                                 "return (await window.__MURKLINE__.invoke('profiles', {})).length;");
    ASSERT_TRUE(pump_until([&] { return language->done; })) << "the labels waited for the scan";
    EXPECT_EQ(language->json, "3");
    EXPECT_FALSE(scan->done);
    EXPECT_STREQ(dbusmenu_menuitem_property_get((*tray)->item("quit"), DBUSMENU_MENUITEM_PROP_LABEL), "Beenden");

    release();
    ASSERT_TRUE(pump_until([&] { return scan->done; }));
    EXPECT_TRUE(scan->json.starts_with("[")) << scan->json;
    state_->tray_items.lock()->clear();
}

// A scan with the real models on a large screenshot: the main loop keeps
// turning the whole time, and a second launch made meanwhile is taken at once.
TEST_F(CommandThreadTest, MainLoopRunsWhileTheRealModelsScan) {
    {
        AppState probe;
        if (!ocr_ready(probe)) GTEST_SKIP() << "OCR models not installed in " << models_dir(probe);
    }
    auto font = testing::screenshot_font();
    if (!font) GTEST_SKIP() << "no DejaVu font to render the screenshot with";
    open(default_app_config());
    std::vector<testing::PlantedText> lines;
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 2; ++column) {
            auto planted = testing::planted_secrets()[static_cast<std::size_t>((row + column) % 5)];
            planted.x = 40 + 940.0 * column;
            planted.top = 60 + 55.0 * row;
            lines.push_back(planted);
        }
    }
    const RgbPixmap screenshot = testing::render_screenshot(1920, 1400, lines, *font);
    {
        auto session = state_->session.lock();
        store_new_image(*session, screenshot, std::nullopt);
    }

    // This process holds the single-instance lock, as a running program does.
    const fs::path instance_dir = dir_ / "com.murkline.app";
    auto role = acquire_single_instance(instance_dir, InstanceMessage{"/", "", {"murkline"}}, 5s);
    ASSERT_TRUE(role && role->server);
    std::atomic<bool> scanning = false;
    std::atomic<int> ticks = 0, ticks_at_start = -1, ticks_at_end = -1;
    bool handed_over = false, handed_over_while_scanning = false;
    std::vector<std::string> handed_args;
    const unsigned watch = watch_instance_server(*role->server, [&](InstanceMessage message) {
        handed_over = true;
        handed_over_while_scanning = scanning;
        handed_args = message.args;
    });
    const guint timer = g_timeout_add(
        50,
        [](gpointer count) -> gboolean {
            ++*static_cast<std::atomic<int>*>(count);
            return G_SOURCE_CONTINUE;
        },
        &ticks);
    on_start_ = [&](const std::string& name) {
        if (name != "analyze") return;
        ticks_at_start = ticks.load();
        scanning = true;
    };
    on_end_ = [&](const std::string& name) {
        if (name != "analyze") return;
        scanning = false;
        ticks_at_end = ticks.load();
    };

    auto scan = start_script(window_->view(),
                             "return await window.__MURKLINE__.invoke('analyze', "
                             "{revision: 1, profileId: 'public-blog', allowlist: []});");
    ASSERT_TRUE(pump_until([&] { return scanning.load() || scan->done; }, 10min));
    ASSERT_FALSE(scan->done) << "the scan answered before it was seen running";

    // A second launch while the scan runs.
    std::ofstream(dir_ / "leaks.supp") << kToolkitLeakSuppressions;
    const fs::path image = dir_ / "second.png";
    write_bytes(image, testing::encoded(testing::red_blue(), ".png"));
    const pid_t later = spawn_process({MURKLINE_PROGRAM, image.string()},
                              environment_with({"XDG_RUNTIME_DIR=" + dir_.path().string(),
                                                "LSAN_OPTIONS=suppressions=" + (dir_ / "leaks.supp").string()}));
    ASSERT_GT(later, 0);
    int status = -1;
    ASSERT_TRUE(pump_until([&] { return ::waitpid(later, &status, WNOHANG) == later; }, 10min));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(pump_until([&] { return scan->done; }, 10min));

    g_source_remove(timer);
    g_source_remove(watch);
    EXPECT_NE(scan->json.find("\"email\""), std::string::npos) << scan->json.substr(0, 300);
    EXPECT_TRUE(handed_over);
    EXPECT_TRUE(handed_over_while_scanning) << "the hand-over waited for the scan";
    EXPECT_EQ(handed_args, (std::vector<std::string>{MURKLINE_PROGRAM, image.string()}));
    EXPECT_GE(ticks_at_end - ticks_at_start, 2) << "the main loop stood still during the scan";
}

}  // namespace
}  // namespace murkline::app
