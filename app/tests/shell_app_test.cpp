// The real page against the real commands, through the shell's bridge: the
// program's start-up path without its event loop. Needs a display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "app_commands.hpp"
#include "commands/command_call.hpp"
#include "commands/image_store.hpp"
#include "app_platform.hpp"
#include "commands/image_store.hpp"
#include "embedded_files.hpp"
#include "fakes.hpp"
#include "main_window.hpp"
#include "platform/image_file_decoder.hpp"
#include "redaction/image_encoding.hpp"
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
        serving_ = nullptr;
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // What start-up does: the state, the window with the page, the tray with
    // its items stored in the state.
    void start(std::optional<std::string> launch_file, AppConfig config = default_app_config()) {
        if (!config.page_image_route) config.page_image_route = page_image_route();
        state_ = std::make_unique<AppState>(std::move(config), launch_file);
        serving_ = state_.get();
        // One context for the whole run; it serves the running test's images.
        static WebKitWebContext* context = [] {
            WebKitWebContext* c = webkit_web_context_new_ephemeral();
            register_ui_scheme(c, embedded_ui_files(), [](std::string_view uri) -> PngBytes {
                return serving_ != nullptr ? take_page_image(*serving_, uri) : nullptr;
            });
            return c;
        }();
        // Each test's page starts with nothing an earlier one stored (its language, say).
        bool cleared = false;
        webkit_website_data_manager_clear(
            webkit_web_context_get_website_data_manager(context), WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, 0, nullptr,
            [](GObject* manager, GAsyncResult* result, gpointer done) {
                webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
                *static_cast<bool*>(done) = true;
            },
            &cleared);
        ASSERT_TRUE(pump_until([&] { return cleared; }));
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

    // The text of the status line once `done` holds for it.
    std::string wait_for_status(const std::function<bool(const std::string&)>& done) {
        std::string status;
        pump_until([&] {
            const auto text = nlohmann::json::parse(
                run_script(window_->view(), "return document.getElementById('status-line').textContent;",
                           hang_watchdog()),
                nullptr, false);
            status = text.is_string() ? text.get<std::string>() : "";
            return done(status);
        });
        return status;
    }

    static inline AppState* serving_ = nullptr;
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

TEST_F(AppTest, AShownImageIsServedOnceUnderItsOwnAddress) {
    AppConfig config = default_app_config();
    config.page_image_route = PageImageRoute{"murkline://app", 0};  // every image by address
    start(std::nullopt, std::move(config));
    ASSERT_TRUE(pump_until([&] { return called("ocr_ready"); }));
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 1, 2, 3};
    const std::string url = page_image_url(*state_, PageImageKind::Preview, png);
    const std::string other = page_image_url(*state_, PageImageKind::Export, png);
    take_page_image(*state_, other);
    const std::string script = "const out = [];"
                               "for (const url of " + nlohmann::json({url, url, other}).dump() + ") {"
                               "  try {"
                               "    const r = await fetch(url);"
                               "    out.push(r.status + ' ' + r.headers.get('content-type') + ' ' +"
                               "             (await r.arrayBuffer()).byteLength);"
                               "  } catch (e) { out.push('refused'); }"
                               "}"
                               "return out;";
    EXPECT_EQ(run_script(window_->view(), script), "[\"200 image/png 7\",\"404 text/plain; charset=utf-8 0\",\"404 text/plain; charset=utf-8 0\"]");
}

// Noise is what PNG cannot shrink: an 8K screenshot of it is a 100 MB file,
// whose data URL the web view would not decode.
RgbPixmap noise_image(std::uint32_t width, std::uint32_t height) {
    RgbPixmap image(width, height);
    std::mt19937_64 random(26);
    for (std::size_t i = 0; i < image.pixels.size(); i += 8) {
        const std::uint64_t bits = random();
        for (std::size_t j = 0; j < 8 && i + j < image.pixels.size(); ++j) {
            image.pixels[i + j] = static_cast<std::uint8_t>(bits >> (8 * j));
        }
    }
    return image;
}

struct StubOcr final : OcrService {
    murkline::Result<std::vector<OcrLine>> read(const RgbPixmap&) override { return std::vector<OcrLine>{}; }
};

TEST_F(AppTest, AVeryLargeImageIsShownAndBurned) {
    const RgbPixmap source = noise_image(7680, 4320);
    const fs::path file = dir_ / "noise.png";
    {
        auto png = encode_image(source, /*as_jpeg=*/false, 1.0);
        ASSERT_TRUE(png);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.value().data()),
                                                    static_cast<std::streamsize>(png.value().size()));
    }
    ASSERT_GT(fs::file_size(file) / 3 * 4, std::uintmax_t{100} << 20) << "the image is not large enough to matter";

    // The scan reads no text here: the test is about showing and writing the image.
    AppConfig config = default_app_config();
    config.build_ocr_service = [](const fs::path&) -> murkline::Result<std::unique_ptr<OcrService>> {
        return std::unique_ptr<OcrService>(std::make_unique<StubOcr>());
    };
    FakeClipboard* clipboard = nullptr;
    config.open_clipboard = [&clipboard] {
        auto owned = std::make_unique<FakeClipboard>();
        clipboard = owned.get();
        return std::unique_ptr<Clipboard>(std::move(owned));
    };
    start(file.string(), std::move(config));

    // The page shows the image and scans it (it scans only what it could show).
    const std::string shown = wait_for_status([](const std::string& status) {
        return status.starts_with("No detections") || status.starts_with("Image loading failed") ||
               status.starts_with("OCR failed");
    });
    EXPECT_EQ(shown, "No detections \u2014 review manually before exporting");
    EXPECT_EQ(run_script(window_->view(), "return document.getElementById('canvas').hidden;"), "false");

    // BURN, and the file chosen in the save dialog.
    run_script(window_->view(), "document.getElementById('btn-export').click(); return true;");
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(pump_until([&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w != nullptr; w = w->next) {
            if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
                dialog = GTK_WIDGET(w->data);
            }
        }
        g_list_free(windows);
        return dialog != nullptr;
    })) << "no save dialog";
    const fs::path target = dir_ / "burned.png";
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), dir_.c_str());
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "burned.png");
    // The chooser takes a new folder in the background.
    ASSERT_TRUE(pump_until([&] {
        gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        const bool ready = chosen != nullptr && target == chosen;
        g_free(chosen);
        return ready;
    }));
    // Save, clicked as a user would: the chooser checks the name before it answers.
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT)));
    ASSERT_TRUE(pump_until([&] { return dialog == nullptr || !gtk_widget_get_visible(dialog); }));
    if (dialog != nullptr) g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));

    const std::string exported = wait_for_status([](const std::string& status) {
        return status.starts_with("Exported") || status.starts_with("Image saved") || status.starts_with("Export error");
    });
    EXPECT_EQ(exported, "Exported burned.png \u00b7 copied to clipboard");
    // Nothing was marked, so the file and the clipboard hold the source's pixels.
    ASSERT_NE(clipboard, nullptr);
    const fs::path copied = dir_ / "copied.png";
    std::ofstream(copied, std::ios::binary)
        .write(reinterpret_cast<const char*>(clipboard->written_png.data()),
               static_cast<std::streamsize>(clipboard->written_png.size()));
    for (const fs::path& path : {target, copied}) {
        auto written = decode_image_file(path);
        ASSERT_TRUE(written) << path << ": " << written.error();
        EXPECT_TRUE(*written == source) << path << " differs from the source";
    }

    // Both images were fetched by the page, and nothing of them stays held.
    for (const auto& waiting : state_->page_images.lock()->waiting) EXPECT_FALSE(waiting);
}

}  // namespace
}  // namespace murkline::app
