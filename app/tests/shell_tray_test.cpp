// The tray icon as the desktop sees it: a status-notifier item on the
// (private) session bus, registered with a stand-in watcher, driven by the
// calls a host makes, against the real main window under Xvfb.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app_commands.hpp"
#include "app_platform.hpp"
#include "embedded_files.hpp"
#include "main_loop_call.hpp"
#include "main_window.hpp"
#include "save_dialog_paths.hpp"
#include "shell_call_log.hpp"
#include "shell_config.hpp"
#include "shell_main_loop.hpp"
#include "shell_private_bus.hpp"
#include "shell_status_watcher.hpp"
#include "state/app_state.hpp"
#include "tray.hpp"
#include "tray_actions.hpp"
#include "tray_icon.hpp"
#include "ui_scheme.hpp"

namespace murkline::app {
namespace {

using testing::StandInWatcher;

// Views the characters of `text` as unsigned bytes without copying, so the span is only valid
// while `text`'s storage lives; here every caller passes a constexpr string with static storage.
std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// A page that reports every tray event it receives, then says it is ready.
constexpr std::string_view kIndex =
    "<!doctype html><html><head><meta charset=\"utf-8\"><script src=\"page.js\"></script></head><body></body></html>";
// Listens for the three tray events in turn and reports each one it hears through the 'seen'
// command with its event name, then invokes 'ready'. SetUp waits for 'ready', so every listener is
// in place before a test starts.
constexpr std::string_view kScript =
    "(async () => {"
    "  for (const name of ['tray://capture', 'tray://paste', 'tray://open']) {"
    "    await window.__MURKLINE__.listen(name, e => window.__MURKLINE__.invoke('seen', {event: e.event}));"
    "  }"
    "  await window.__MURKLINE__.invoke('ready', {});"
    "})();";
// Served by the ui scheme under these names; index.html loads page.js by its relative name.
const EmbeddedFile kFiles[] = {
    {"index.html", bytes_of(kIndex)},
    {"page.js", bytes_of(kScript)},
};

// Labels in menu order as labels_of reports them, with the separator shown as "--separator". The
// menu test relies on these positions: 0 to 2 are page events, 3 is the separator, 4 shows the
// window and 5 quits.
const std::vector<std::string> kDefaultMenu{
    "Capture region", "Paste from clipboard", "Open image\u2026", "--separator", "Show Murkline", "Quit Murkline",
};

// Each case gives pixel rows and the ARGB bytes expected, or nullopt when the rows must be
// refused. In "rgba", 1,2,3,4 becomes 4,1,2,3, so alpha moves to the front. In the padded case
// (width 1, rowstride 4, 3 channels), byte 9 is skipped and row two starts at offset 4; the last
// row needs only 3 bytes, so 4 + 3 = 7 bytes are enough. A 2x1 RGBA image needs 8 bytes, so 7 are
// too few, and a stride of 4 is shorter than its 8-byte row.
TEST(TrayIconTest, RowsBecomeNetworkOrderArgb) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> pixels;
        int width, height, rowstride, channels;
        std::optional<std::vector<std::uint8_t>> argb;
    };
    const Case cases[] = {
        {"rgba", {1, 2, 3, 4, 5, 6, 7, 8}, 2, 1, 8, 4, std::vector<std::uint8_t>{4, 1, 2, 3, 8, 5, 6, 7}},
        {"rgb is opaque", {1, 2, 3}, 1, 1, 3, 3, std::vector<std::uint8_t>{255, 1, 2, 3}},
        {"padded rows, last row short", {1, 2, 3, 9, 4, 5, 6}, 1, 2, 4, 3,
         std::vector<std::uint8_t>{255, 1, 2, 3, 255, 4, 5, 6}},
        {"too little data", {1, 2, 3, 4, 5, 6, 7}, 2, 1, 8, 4, std::nullopt},
        {"stride shorter than a row", {1, 2, 3, 4, 5, 6, 7, 8}, 2, 1, 4, 4, std::nullopt},
        {"two channels", {1, 2}, 1, 1, 2, 2, std::nullopt},
        {"no pixels", {}, 0, 0, 0, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        auto icon = icon_pixmap_from_rows(c.pixels, c.width, c.height, c.rowstride, c.channels);
        // ASSERT stops this case before `*c.argb` is read whenever only one side has a value.
        ASSERT_EQ(icon.has_value(), c.argb.has_value()) << c.what;
        if (icon) {
            EXPECT_EQ(icon->argb, *c.argb) << c.what;
        }
    }
    // Bytes that do not decode as a PNG give an empty result, not an icon.
    EXPECT_FALSE(icon_pixmap_from_png(bytes_of("not a png"))) << "broken bytes";
}

// Each test gets a fresh AppState and a MainWindow on the reporting page; the tray is only built
// when a test asks for it.
class TrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The mark is set by the test main before it re-starts under dbus-run-session, so without
        // it the tray would reach the desktop's own bus.
        if (std::getenv(kPrivateBusMark) == nullptr) GTEST_SKIP() << "no private session bus";
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        state_ = std::make_unique<AppState>(default_app_config(), std::nullopt);
        // Built once per process and shared by every test, because the scheme is registered on it
        // only once.
        static WebKitWebContext* context = [] {
            WebKitWebContext* c = webkit_web_context_new_ephemeral();
            register_ui_scheme(c, kFiles);
            return c;
        }();
        // 'ready' and 'seen' are answered here with null; any other command goes to the real
        // command layer with this fixture's state, so set_tray_labels reaches the tray items
        // stored by start_tray.
        auto commands = [this](const std::string& name, const std::string& args) -> std::optional<BridgeAnswer> {
            if (name == "ready") ready_ = true;
            if (name == "seen") {
                // Whether the window was already shown when the page heard of it.
                // This handler runs on the command thread; the window is
                // asked on the main loop.
                GtkWidget* widget = GTK_WIDGET(window_->window());
                // If the main-loop call yields nothing, the event is logged as "hidden".
                const bool visible =
                    run_on_main_loop([widget] { return gtk_widget_get_visible(widget) != FALSE; }).value_or(false);
                seen_.add(nlohmann::json::parse(args).value("event", "") + (visible ? " shown" : " hidden"));
            }
            if (name == "ready" || name == "seen") return BridgeAnswer{true, "null"};
            return run_page_command(*state_, nullptr, save_paths_, name, args);
        };
        window_ = std::make_unique<MainWindow>(kMainWindow, context, commands);
        window_->load_page();
        // The page only says 'ready' after its listeners are registered, so events sent later are
        // not lost.
        ASSERT_TRUE(pump_until([&] { return ready_.load(); })) << "the page did not start";
    }

    // The tray's callbacks hold the raw window pointer, so the tray goes first.
    void TearDown() override {
        tray_.reset();
        window_.reset();
    }

    // The tray as start-up builds it, its items stored in the state.
    void start_tray() {
        // Menu choices and clicks go to the same handlers start-up uses, given the window that
        // SetUp made.
        auto tray = Tray::create([this](std::string_view id) { handle_tray_menu_event(window_.get(), id); },
                                 [this](const TrayClick& click) { handle_tray_click(window_.get(), click); });
        ASSERT_TRUE(tray) << tray.error();
        tray_ = std::move(tray.value());
        TrayItems items;
        // Each item gets a ShellTrayItem wrapper, stored under the state's lock under its id,
        // where the label command looks for it.
        for (const TrayEntry& entry : kTrayItems) {
            items.emplace_back(std::string(entry.id), std::make_shared<ShellTrayItem>(tray_->item(entry.id)));
        }
        *state_->tray_items.lock() = std::move(items);
    }

    // The tray's service name once the watcher has it.
    std::string registered_tray(StandInWatcher& watcher) {
        // The watcher must own its name before the tray starts, so the tray registers with it at
        // once; a tray that was already started is not built again.
        EXPECT_TRUE(watcher.owned());
        if (!tray_) start_tray();
        return watcher.wait_for_registration();
    }

    GtkWidget* window() const { return GTK_WIDGET(window_->window()); }

    // Returns once the window is no longer visible, or once pump_until gives up.
    void hide_window() {
        window_->hide();
        pump_until([&] { return !gtk_widget_get_visible(window()); });
    }

    // Returns an empty string when the call succeeds and the bus error text when it does not.
    std::string call_item(StandInWatcher& watcher, const std::string& service, const char* method,
                          GVariant* parameters) {
        auto reply = testing::bus_call(watcher.connection(), service, "/StatusNotifierItem",
                                       "org.kde.StatusNotifierItem", method, parameters);
        return reply->value == nullptr ? reply->error : "";
    }

    std::unique_ptr<AppState> state_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<Tray> tray_;
    SaveDialogPaths save_paths_;
    // Atomic because the command thread sets it while the main loop reads it.
    std::atomic<bool> ready_ = false;
    // Written from the command thread as the page reports each tray event.
    CallLog seen_;
};

TEST_F(TrayTest, ItemRegistersAndDescribesItself) {
    StandInWatcher watcher;
    const std::string service = registered_tray(watcher);
    // The suffix after the dash is not checked, only the prefix.
    ASSERT_TRUE(service.starts_with("org.kde.StatusNotifierItem-")) << service;

    // Each property as property_text renders it: IconName is empty because the icon is sent as
    // pixmaps, and there is no overlay.
    const std::pair<const char*, const char*> properties[] = {
        {"Id", "murkline"},   {"Title", "Murkline"},        {"Category", "ApplicationStatus"},
        {"Status", "Active"}, {"ItemIsMenu", "false"},      {"Menu", "/MenuBar"},
        {"IconName", ""},     {"OverlayIconPixmap", "[]"},
    };
    for (const auto& [name, value] : properties) {
        EXPECT_EQ(testing::property_text(watcher.connection(), service, name), value) << name;
    }

    auto tooltip = testing::item_property(watcher.connection(), service, "ToolTip");
    ASSERT_TRUE(tooltip->value != nullptr) << tooltip->error;
    const char* tip_title = nullptr;
    const char* tip_text = nullptr;
    // The ToolTip is (icon name, pixmaps, title, text); the two nullptrs skip the first two
    // fields.
    g_variant_get(tooltip->value, "(&sa(iiay)&s&s)", nullptr, nullptr, &tip_title, &tip_text);
    EXPECT_STREQ(tip_title, "Murkline \u2014 destructive screenshot redaction");
    EXPECT_STREQ(tip_text, "");

    // The window icon first, then the bundle's larger sizes; pixels as
    // alpha, red, green, blue bytes.
    auto icons = testing::item_property(watcher.connection(), service, "IconPixmap");
    ASSERT_TRUE(icons->value != nullptr) << icons->error;
    std::vector<int> sizes;
    for (gsize i = 0; i < g_variant_n_children(icons->value); ++i) {
        GVariant* icon = g_variant_get_child_value(icons->value, i);
        int width = 0, height = 0;
        GVariant* pixels = nullptr;
        // "@ay" hands out a new reference to the byte array, which is released below along with
        // the child.
        g_variant_get(icon, "(ii@ay)", &width, &height, &pixels);
        EXPECT_EQ(width, height);
        // 4 bytes per pixel of a square icon; a 16 px icon is 1024 bytes.
        EXPECT_EQ(g_variant_get_size(pixels), static_cast<gsize>(width) * height * 4) << width;
        if (width == kWindowIconSize) {
            const auto* argb = static_cast<const std::uint8_t*>(g_variant_get_data(pixels));
            const auto& rgba = window_icon_rgba();
            for (std::size_t p = 0; p < rgba.size(); p += 4) {
                // Moves the RGBA byte 3 (alpha) to the front, so RGBA r,g,b,a is expected as
                // a,r,g,b.
                ASSERT_EQ((std::vector<int>{argb[p], argb[p + 1], argb[p + 2], argb[p + 3]}),
                          (std::vector<int>{rgba[p + 3], rgba[p], rgba[p + 1], rgba[p + 2]}))
                    << "pixel " << p / 4;
            }
        }
        sizes.push_back(width);
        g_variant_unref(pixels);
        g_variant_unref(icon);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 128, 256}));

    EXPECT_EQ(testing::labels_of(testing::menu_entries(watcher.connection(), service, "/MenuBar")), kDefaultMenu);
}

// The tray starts with no watcher at all; it must still own its name and register with each
// watcher that appears afterwards, even when the same panel comes back.
TEST_F(TrayTest, WatcherThatComesLaterStillGetsTheItem) {
    start_tray();
    ASSERT_TRUE(pump_until([&] { return tray_->icon() != nullptr; })) << "the icon never reached the bus";
    const std::string service = tray_->icon()->bus_name();
    GDBusConnection* client = testing::new_bus_client();
    ASSERT_TRUE(client != nullptr);
    // A separate client connection asks the bus daemon, so the check does not depend on the tray's
    // own view of its name.
    ASSERT_TRUE(pump_until([&] {
        auto owner = testing::bus_call(client, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", service.c_str()));
        gboolean has = FALSE;
        if (owner->value != nullptr) g_variant_get(owner->value, "(b)", &has);
        return has == TRUE;
    }));
    g_object_unref(client);

    // The panel starts, then restarts.
    for (int start = 0; start < 2; ++start) {
        // Each pass creates and then destroys a watcher, the way a panel starts and restarts; the
        // tray must register again under the same name.
        StandInWatcher watcher;
        ASSERT_TRUE(watcher.owned());
        EXPECT_EQ(watcher.wait_for_registration(), service) << "start " << start;
        EXPECT_EQ(testing::property_text(watcher.connection(), service, "Id"), "murkline");
    }
}

TEST_F(TrayTest, LeftClickShowsAndFocusesTheHiddenWindowOtherClicksDoNothing) {
    StandInWatcher watcher;
    const std::string service = registered_tray(watcher);
    hide_window();
    // Each reply comes after the click's effect has run.
    EXPECT_EQ(call_item(watcher, service, "SecondaryActivate", g_variant_new("(ii)", 10, 10)), "");
    EXPECT_EQ(call_item(watcher, service, "ContextMenu", g_variant_new("(ii)", 10, 10)), "");
    EXPECT_EQ(call_item(watcher, service, "Scroll", g_variant_new("(is)", 120, "vertical")), "");
    EXPECT_FALSE(gtk_widget_get_visible(window()));
    EXPECT_TRUE(seen_.all().empty());

    // Only Activate, the primary click, shows the window; focus may come later, so it is polled.
    EXPECT_EQ(call_item(watcher, service, "Activate", g_variant_new("(ii)", 10, 10)), "");
    EXPECT_TRUE(gtk_widget_get_visible(window()));
    EXPECT_TRUE(pump_until([&] { return gtk_window_is_active(window_->window()) == TRUE; })) << "not focused";
    EXPECT_TRUE(seen_.all().empty()) << "a click tells the page nothing";
}

TEST_F(TrayTest, MenuChoicesShowTheWindowThenTellThePage) {
    StandInWatcher watcher;
    const std::string service = registered_tray(watcher);
    const auto menu = testing::menu_entries(watcher.connection(), service, "/MenuBar");
    ASSERT_EQ(testing::labels_of(menu), kDefaultMenu);
    struct Case {
        int entry;
        const char* event;  // null: the page hears nothing
    };
    // Entry 3, the separator, is skipped; entry 4 (Show) only shows the window and sends no event
    // to the page.
    const Case cases[] = {
        {0, "tray://capture"},
        {1, "tray://paste"},
        {2, "tray://open"},
        {4, nullptr},
    };
    for (const Case& c : cases) {
        // Each case starts from a hidden window and an empty log, so "shown" proves the window was
        // visible before the page heard the event.
        hide_window();
        seen_.clear();
        EXPECT_EQ(testing::choose_menu_entry(watcher.connection(), service, "/MenuBar", menu[c.entry].id), "")
            << menu[c.entry].label;
        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_visible(window()); })) << menu[c.entry].label;
        if (c.event != nullptr) {
            ASSERT_TRUE(pump_until([&] { return !seen_.all().empty(); })) << c.event;
            EXPECT_EQ(seen_.all(), (std::vector<std::string>{std::string(c.event) + " shown"}));
        }
    }

    // Quit ends the event loop; a stuck loop is ended by the watchdog.
    bool watchdog = false;
    // Lives on this frame, which stays active until gtk_main returns, so the idle callback's
    // pointer stays valid.
    struct Quit {
        GDBusConnection* connection;
        std::string service;
        int id;
    } quit{watcher.connection(), service, menu[5].id};
    // The Quit click is sent from inside the loop started below, so the quit handler ends that
    // loop; the call has no reply callback.
    g_idle_add(
        [](gpointer data) {
            auto* q = static_cast<Quit*>(data);
            g_dbus_connection_call(q->connection, q->service.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                                   g_variant_new("(isvu)", q->id, "clicked", g_variant_new_int32(0), 0u), nullptr,
                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
            return G_SOURCE_REMOVE;
        },
        &quit);
    // If Quit never ends the loop, this sets the flag and quits after 120 seconds so the test
    // fails instead of hanging.
    const guint guard = g_timeout_add_seconds(
        120,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        &watchdog);
    gtk_main();
    EXPECT_FALSE(watchdog) << "quit did not end the event loop";
    // A guard that has fired has already been removed by its own G_SOURCE_REMOVE; it is only
    // removed here when it has not fired.
    if (!watchdog) g_source_remove(guard);
}

TEST_F(TrayTest, LabelsFromThePageReachTheExportedMenu) {
    StandInWatcher watcher;
    const std::string service = registered_tray(watcher);
    const auto answer = run_page_command(
        *state_, nullptr, save_paths_, "set_tray_labels",
        R"({"labels":{"quit":"Beenden","open":"Bild _\u00f6ffnen\u2026","Quit":"X","exit":"Y"}})");
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->ok) << answer->text;
    std::vector<std::string> expected = kDefaultMenu;
    expected[2] = "Bild __\u00f6ffnen\u2026";  // the underscore is shown, not an access key
    expected[5] = "Beenden";
    EXPECT_EQ(testing::labels_of(testing::menu_entries(watcher.connection(), service, "/MenuBar")), expected);
}

}  // namespace
}  // namespace murkline::app
