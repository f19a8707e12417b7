// The real page against the real commands, through the shell's bridge: the
// program's start-up path without its event loop. Needs a display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app_commands.hpp"
#include "commands/command_call.hpp"
#include "app_platform.hpp"
#include "embedded_files.hpp"
#include "main_window.hpp"
#include "shell_call_log.hpp"
#include "shell_main_loop.hpp"
#include "state/app_state.hpp"
#include "tray.hpp"
#include "ui_scheme.hpp"

namespace murkline::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path source_dir() {
    const char* dir = std::getenv("MURKLINE_SOURCE_DIR");
    return dir != nullptr ? fs::path(dir) : fs::current_path();
}

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        if (!find_embedded_file(embedded_ui_files(), "index.html")) GTEST_SKIP() << "this build has no page";
        dir_ = fs::temp_directory_path() / ("murkline-app-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        window_.reset();
        calling_window_.reset();
        tray_.reset();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // What start-up does: the state, the window with the page, the tray with
    // its items stored in the state.
    void start(std::optional<std::string> launch_file) {
        state_ = std::make_unique<AppState>(default_app_config(), launch_file);
        static WebKitWebContext* context = [] {
            WebKitWebContext* c = webkit_web_context_new_ephemeral();
            register_ui_scheme(c, embedded_ui_files());
            return c;
        }();
        window_ = std::make_unique<MainWindow>(kMainWindow, context,
                                               [this](const std::string& name, const std::string& args) {
                                                   // The arguments are noted before the call, which the
                                                   // test waits for on the main thread.
                                                   if (name == "open_image") open_args_.push_back(args);
                                                   calls_.add(name);
                                                   return run_page_command(*state_, calling_window_.get(), window_->save_paths(), name, args);
                                               });
        calling_window_ = std::make_unique<ShellWindow>(*window_);
        auto tray = Tray::create([](std::string_view) {}, [](const TrayClick&) {});
        ASSERT_TRUE(tray) << tray.error();
        tray_ = std::move(tray.value());
        TrayItems items;
        for (const TrayEntry& entry : kTrayItems) {
            items.emplace_back(std::string(entry.id), std::make_shared<ShellTrayItem>(tray_->item(entry.id)));
        }
        *state_->tray_items.lock() = std::move(items);
        window_->load_page();
    }

    bool called(const std::string& name) const {
        for (const std::string& call : calls_.all()) {
            if (call == name) return true;
        }
        return false;
    }

    std::string label(const char* id) const {
        return dbusmenu_menuitem_property_get(tray_->item(id), DBUSMENU_MENUITEM_PROP_LABEL);
    }

    std::unique_ptr<AppState> state_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<ShellWindow> calling_window_;
    std::unique_ptr<Tray> tray_;
    CallLog calls_;
    std::vector<std::string> open_args_;
    fs::path dir_;
};

TEST_F(AppTest, LaunchFileReachesThePageOnce) {
    const fs::path image = source_dir() / "assets" / "icons" / "32x32.png";
    start(image.string());
    ASSERT_TRUE(pump_until([&] { return called("open_image"); })) << testing::PrintToString(calls_.all());
    EXPECT_EQ(open_args_, (std::vector<std::string>{"{\"path\":" + nlohmann::json(image.string()).dump() + "}"}));
    EXPECT_FALSE(state_->pending_open.lock()->has_value()) << "the launch file is taken once";
}

TEST_F(AppTest, PageWritesOnlyWhereTheSaveDialogAnswered) {
    start(std::nullopt);
    ASSERT_TRUE(pump_until([&] { return called("ocr_ready"); }));
    const fs::path target = dir_ / "mapping.csv";
    const std::string script = "try { await window.__MURKLINE__.invoke('write_text_file', {path: " +
                               nlohmann::json(target.string()).dump() +
                               ", contents: 'x'}); return 'written'; } catch (e) { return e; }";
    struct Out { bool done = false; std::string json; } out;
    webkit_web_view_call_async_javascript_function(
        window_->view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            auto* o = static_cast<Out*>(data);
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
            if (value != nullptr) {
                char* text = jsc_value_to_json(value, 0);
                o->json = text != nullptr ? text : "";
                g_free(text);
                g_object_unref(value);
            }
            o->done = true;
        },
        &out);
    ASSERT_TRUE(pump_until([&] { return out.done; }));
    EXPECT_EQ(out.json, nlohmann::json(std::string(kPathNotChosen)).dump());
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(AppTest, TrayLabelsFollowThePageLanguage) {
    start(std::nullopt);
    ASSERT_TRUE(pump_until([&] { return called("ocr_ready"); }));
    EXPECT_EQ(label("quit"), "Quit Murkline");
    EXPECT_EQ(label("open"), "Open image\u2026");

    calls_.clear();
    WebKitWebView* view = window_->view();
    webkit_web_view_evaluate_javascript(view,
                                        "localStorage.setItem('murkline.appLanguage', 'de-DE'); location.reload();", -1,
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(pump_until([&] { return called("ocr_ready"); }));
    EXPECT_NE(label("quit"), "Quit Murkline");
    EXPECT_NE(label("capture"), "Capture region");
    EXPECT_FALSE(label("quit").empty());
}

}  // namespace
}  // namespace murkline::app
