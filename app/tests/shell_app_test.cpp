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
#include "commands/image_store.hpp"
#include "embedded_files.hpp"
#include "main_window.hpp"
#include "shell_call_log.hpp"
#include "shell_main_loop.hpp"
#include "shell_page_script.hpp"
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

// Answers the save dialog the page opened with `path`, once it is shown.
bool answer_save_dialog(const fs::path& path) {
    GtkWidget* dialog = wait_for_shown_toplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
    if (dialog == nullptr) return false;
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), path.parent_path().c_str());
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), path.filename().c_str());
    // The folder is taken in once the chooser has read it.
    const bool set = pump_until([&] {
        char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        const bool same = chosen != nullptr && path == chosen;
        g_free(chosen);
        return same;
    });
    if (!set) return false;
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return true;
}

// A save dialog's answer lets the page write that one file, once, and only as
// the kind of file the dialog was opened for; a write that fails keeps the
// grant for the next try.
TEST_F(AppTest, SaveDialogGrantsAreSpentOnlyBySuccessfulWritesOfTheirKind) {
    start(std::nullopt);
    ASSERT_TRUE(pump_until([&] { return called("ocr_ready"); }));
    store_new_image(*state_->session.lock(), RgbPixmap(4, 2), std::nullopt);
    const std::string invoke =
        "const call = (name, args) => window.__MURKLINE__.invoke(name, args).then("
        "  v => 'ok', e => String(e));";
    const std::string not_chosen(kPathNotChosen);

    const std::string export_to_path =
        "window.__MURKLINE__.invoke('prepare_export', {revision: 1, regions: []}).then(p => call('export_image', "
        "{snapshotId: p.id, format: 'png', quality: 0.9, outPath: path}))";
    struct Case {
        const char* what;
        const char* filters;
        const char* name;
        std::string other_kind;  // a write of the other kind to the same path
        std::string failing;     // a write of the dialog's kind that fails...
        bool blocked;            // ...because a directory stands at the path
        std::string failure;     // the start of its message
        std::string writing;     // a write of the dialog's kind that succeeds
    };
    const Case cases[] = {
        {"image export", "[{name: 'PNG', extensions: ['png']}, {name: 'JPEG', extensions: ['jpg', 'jpeg']}]",
         "out.png", "call('write_text_file', {path, contents: 'text'})",
         "call('export_image', {snapshotId: 'gone', format: 'png', quality: 0.9, outPath: path})", false,
         "Export expired", export_to_path},
        {"mapping", "[{name: 'CSV', extensions: ['csv']}]", "mapping.csv", export_to_path,
         "call('write_text_file', {path, contents: 'x'})", true, "Is a directory",
         "call('write_text_file', {path, contents: 'label,category,value'})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = dir_ / c.name;
        auto chosen = start_script(window_->view(),
                                   "return await window.__MURKLINE__.invoke('dialog_save', {filters: " +
                                       std::string(c.filters) + "});");
        ASSERT_TRUE(answer_save_dialog(target));
        ASSERT_TRUE(pump_until([&] { return chosen->done; }));
        ASSERT_EQ(chosen->json, nlohmann::json(target.string()).dump());

        const std::string path = "const path = " + nlohmann::json(target.string()).dump() + ";";
        auto run = [&](const std::string& write) {
            return run_script(window_->view(), invoke + path + "return await " + write + ";");
        };
        EXPECT_EQ(run(c.other_kind), nlohmann::json(not_chosen).dump()) << "written as the other kind";
        EXPECT_FALSE(fs::exists(target));
        if (c.blocked) fs::create_directory(target);
        const std::string failed = run(c.failing);
        EXPECT_TRUE(failed.starts_with("\"" + c.failure)) << failed;
        if (c.blocked) fs::remove(target);
        EXPECT_EQ(run(c.writing), "\"ok\"") << "the failed write used the grant up";
        EXPECT_TRUE(fs::is_regular_file(target));
        EXPECT_EQ(run(c.writing), nlohmann::json(not_chosen).dump()) << "the grant was not used up";
    }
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
