// The main window and the page bridge in a real web view. Needs a display
// (scripts/test runs the tests under Xvfb); skipped without one.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_script.hpp"
#include "embedded_files.hpp"
#include "main_window.hpp"
#include "shell_call_log.hpp"
#include "shell_main_loop.hpp"
#include "shell_page_script.hpp"
#include "shell_config.hpp"
#include "shell_toolkit_leaks.hpp"
#include "tray.hpp"
#include "ui_scheme.hpp"

// For the whole test program; unused outside the sanitizer build.
extern "C" const char* __lsan_default_suppressions() { return murkline::app::kToolkitLeakSuppressions; }

namespace murkline::app {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// The inline script marks the document if it runs, which the policy must stop; page.js sets
// pageScriptRan; the image is a data: URL, which the policy must let in.
constexpr std::string_view kIndex =
    "<!doctype html><html><head><meta charset=\"utf-8\">"
    "<script>document.documentElement.dataset.inline = 'ran';</script>"
    "<script src=\"page.js\"></script></head><body>"
    "<img id=\"dot\" "
    "src=\"data:image/"
    "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=\">"
    "</body></html>";
constexpr std::string_view kScript = "window.pageScriptRan = true;";
constexpr std::string_view kFrame = "<!doctype html><html><body><p>a frame of the app's own</p></body></html>";
// Served as i18n/ja.json; the fetch test expects exactly these bytes back inside the parsed JSON.
constexpr std::string_view kDictionary = "{\"Paste\": \"\xe8\xb2\xbc\xe3\x82\x8a\xe4\xbb\x98\xe3\x81\x91\"}";

std::span<const unsigned char> bytes_of(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Names are paths under the app origin; "i18n/ja.json" checks that a file in a subdirectory is
// served.
const EmbeddedFile kFiles[] = {
    {"index.html", bytes_of(kIndex)},
    {"page.js", bytes_of(kScript)},
    {"frame.html", bytes_of(kFrame)},
    {"i18n/ja.json", bytes_of(kDictionary)},
};

class WindowTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, and its result is kept so that each test can skip without a
    // display.
    static void SetUpTestSuite() { display_ = gtk_init_check(nullptr, nullptr); }

    void SetUp() override {
        if (!display_) GTEST_SKIP() << "no display";
        open_window(kFiles);
    }

    // A web context serving `files`, one per table for the whole run.
    static WebKitWebContext* context_for(std::span<const EmbeddedFile> files) {
        // Keyed by the address of the table, so kFiles and the embedded UI table each get one
        // context; contexts are never freed and live for the whole run, since the scheme is
        // registered only once on each.
        static std::map<const void*, WebKitWebContext*> contexts;
        WebKitWebContext*& context = contexts[files.data()];
        if (context == nullptr) {
            context = webkit_web_context_new_ephemeral();
            register_ui_scheme(context, files);
        }
        return context;
    }

    // Opens a window on `files` and waits until its page has loaded.
    void open_window(std::span<const EmbeddedFile> files) {
        // Cleared so the log only holds calls made by the page about to load.
        calls_.clear();
        window_ = std::make_unique<MainWindow>(
            kMainWindow, context_for(files),
            [this](const std::string& name, const std::string& args) -> std::optional<BridgeAnswer> {
                calls_.add(name + " " + args);
                auto answer = answers_.find(name);
                if (answer != answers_.end()) return answer->second;
                if (name == "echo") return BridgeAnswer{true, args};
                if (name == "fail") return BridgeAnswer{false, "Image changed"};
                return std::nullopt;
            });
        // wait_for_load runs the given loader itself and then waits for the load to finish.
        ASSERT_TRUE(wait_for_load(window_->view(), [this] { window_->load_page(); })) << "the page did not load";
    }

    bool called(const std::string& prefix) const {
        return calls_.any_starting_with(prefix);
    }

    void TearDown() override { window_.reset(); }

    WebKitWebView* view() { return window_->view(); }

    // The message dialog the page opened, once it is shown.
    static GtkMessageDialog* wait_for_message_dialog() {
        // Null when no message dialog was shown in time.
        GtkWidget* found = wait_for_shown_toplevel(GTK_TYPE_MESSAGE_DIALOG);
        return found != nullptr ? GTK_MESSAGE_DIALOG(found) : nullptr;
    }

    static std::string dialog_text(GtkMessageDialog* dialog) {
        gchar* text = nullptr;
        // g_object_get returns a copy of the string, which is freed once it has been copied into
        // `out`.
        g_object_get(dialog, "text", &text, nullptr);
        std::string out = text != nullptr ? text : "";
        g_free(text);
        return out;
    }

    static inline bool display_ = false;
    std::unique_ptr<MainWindow> window_;
    CallLog calls_;
    std::map<std::string, BridgeAnswer> answers_;
};

TEST_F(WindowTest, PageLoadsFromTheAppOriginUnderItsPolicy) {
    EXPECT_STREQ(webkit_web_view_get_uri(view()), "murkline://app/index.html");
    // The bridge is there before the page's scripts; the policy lets the
    // page's own script and data: images in and keeps inline script out.
    EXPECT_EQ(run_script(view(), "return typeof window.__MURKLINE__.invoke + ' ' + typeof window.__MURKLINE__.listen;"),
              "\"function function\"");
    // null means the inline script was blocked; true means page.js ran.
    EXPECT_EQ(
        run_script(view(), "return [document.documentElement.dataset.inline || null, window.pageScriptRan === true];"),
        "[null,true]");
    // Waits for the image to load or fail; a failed load has naturalWidth 0.
    EXPECT_EQ(run_script(view(),
                         "const img = document.getElementById('dot');"
                         "if (!img.complete) await new Promise(r => { img.onload = r; img.onerror = r; });"
                         "return img.naturalWidth;"),
              "1");
    // Files are served with status 200 and a content type that follows from the extension.
    EXPECT_EQ(run_script(view(),
                         "const r = await fetch('i18n/ja.json');"
                         "return [r.status, r.headers.get('content-type'), await r.json()];"),
              "[200,\"application/json\",{\"Paste\":\"\xe8\xb2\xbc\xe3\x82\x8a\xe4\xbb\x98\xe3\x81\x91\"}]");
    // A name missing from the table gives 404, not a failed fetch.
    EXPECT_EQ(run_script(view(), "const r = await fetch('missing.json'); return r.status;"), "404");
}

TEST_F(WindowTest, InvokeReachesTheCommandHandler) {
    // The arguments reach the handler as JSON text, and echo's answer comes back parsed, with the
    // embedded quote kept. With no arguments, {} is sent.
    EXPECT_EQ(run_script(view(), "return await window.__MURKLINE__.invoke('echo', {revision: 3, path: 'a\"b'});"),
              "{\"revision\":3,\"path\":\"a\\\"b\"}");
    EXPECT_EQ(run_script(view(), "return await window.__MURKLINE__.invoke('echo');"), "{}");
    // A refused answer rejects the promise with the handler's text as a plain string.
    EXPECT_EQ(run_script(view(),
                         "try { await window.__MURKLINE__.invoke('fail', {}); return 'resolved'; }"
                         " catch (e) { return e; }"),
              "\"Image changed\"");
    EXPECT_EQ(run_script(view(),
                         "try { await window.__MURKLINE__.invoke('Analyze', {}); return 'resolved'; }"
                         " catch (e) { return e; }"),
              "\"unknown command Analyze\"");
    // Every invoke, even one for an unknown command, reaches the handler once and in order.
    EXPECT_EQ(calls_.all(), (std::vector<std::string>{"echo {\"revision\":3,\"path\":\"a\\\"b\"}", "echo {}", "fail {}",
                                                "Analyze {}"}));
}

// A frame inside the page, whatever its origin, reaches no command: not
// through a message handler of its own, not through a bridge of its own, and
// not by offering the page's relay a channel of its own.
TEST_F(WindowTest, SubFramesReachNoCommand) {
    struct Case {
        const char* what;
        const char* setup;
    };
    const Case cases[] = {
        {"same-origin page", "f.src = 'frame.html';"},
        {"srcdoc", "f.srcdoc = '<p>inline</p>';"},
        {"about:blank", ""},
        {"explicit about:blank", "f.src = 'about:blank';"},
    };
    // dump() quotes the event names, so they become valid JavaScript string literals.
    const std::string relay_names = "const PORT = " + Json(std::string(kBridgePortEvent)).dump() +
                                    ", READY = " + Json(std::string(kBridgeReadyEvent)).dump() + ";";
    for (const Case& c : cases) {
        // For each frame it tries a message handler of the frame's own, a bridge in the frame, and
        // forged ready and port events on the frame's window and on the top window. Each attempt
        // ends as 'answered ...', 'refused', or 'no answer' after 1.5 s, and the wait for the
        // frame's load is capped at 3 s.
        const std::string body = relay_names + "const f = document.createElement('iframe');" + c.setup +
                                 R"JS(
const loaded = new Promise(r => f.addEventListener('load', r, {once: true}));
document.body.appendChild(f);
await Promise.race([loaded, new Promise(r => setTimeout(r, 3000))]);
const w = f.contentWindow;
const answered = (r) => { try { return JSON.parse(r).ok === true; } catch (e) { return typeof r === 'string'; } };
const wait = (p) => Promise.race([
  p.then(r => answered(r) ? 'answered ' + r : 'refused', () => 'refused'),
  new Promise(r => setTimeout(() => r('no answer'), 1500))]);
const tries = {};
const handlers = w.webkit && w.webkit.messageHandlers;
tries.handler = handlers && handlers.murkline
  ? wait(handlers.murkline.postMessage({name: 'echo', args: '{"from":"handler"}'})) : 'absent';
tries.bridge = w.__MURKLINE__ ? wait(w.__MURKLINE__.invoke('echo', {from: 'bridge'})) : 'absent';
for (const [where, target] of [['own', w], ['top', w.top]]) {
  const c = new w.MessageChannel();
  const reply = new Promise(r => { c.port1.onmessage = e => r(e.data && e.data.reply); });
  target.dispatchEvent(new w.Event(READY));
  target.dispatchEvent(new w.MessageEvent(PORT, {ports: [c.port2], cancelable: true}));
  c.port1.postMessage({id: 1, name: 'echo', args: '{"from":"' + where + '"}'});
  tries[where] = wait(reply);
}
const out = {};
for (const key of Object.keys(tries)) out[key] = await tries[key];
f.remove();
return out;
)JS";
        // With exceptions turned off, text that is not JSON parses to a discarded value and fails
        // the comparison instead of throwing.
        EXPECT_EQ(Json::parse(run_script(view(), body), nullptr, false),
                  (Json{{"handler", "absent"}, {"bridge", "absent"}, {"own", "no answer"}, {"top", "no answer"}}))
            << c.what;
    }
    // Gives any late command time to arrive; the message, with its front(), is only built when the
    // log is not empty.
    pump_for(300ms);
    EXPECT_TRUE(calls_.all().empty()) << "a frame caused " << calls_.all().front();
    // The main frame's bridge is untouched by all of it.
    EXPECT_EQ(run_script(view(), "return await window.__MURKLINE__.invoke('echo', {from: 'main'});"),
              "{\"from\":\"main\"}");
}

// The bridge belongs to the app's documents, not to the main frame as such:
// with the navigation policy out of the way, a document from elsewhere gets
// no bridge, and the handler refuses it even from the bridge's own world.
TEST_F(WindowTest, DocumentsOutsideTheAppGetNoBridge) {
    // Removes every handler on the view whose data is the window object, so the loads below are
    // not turned away.
    g_signal_handlers_disconnect_by_data(view(), window_.get());
    struct Case {
        const char* what;
        std::function<void(WebKitWebView*)> load;
    };
    const Case cases[] = {
        {"about:blank", [](WebKitWebView* v) { webkit_web_view_load_uri(v, "about:blank"); }},
        {"data: page", [](WebKitWebView* v) { webkit_web_view_load_uri(v, "data:text/html,<p>data</p>"); }},
        {"page of another origin",
         [](WebKitWebView* v) { webkit_web_view_load_html(v, "<p>elsewhere</p>", "https://example.invalid/"); }},
    };
    const std::string world(kBridgeWorldName);
    for (const Case& c : cases) {
        // Each load must finish and leave the app origin; otherwise the case would test the app
        // page itself.
        ASSERT_TRUE(wait_for_load(view(), [&] { c.load(view()); })) << c.what;
        ASSERT_FALSE(is_app_uri(webkit_web_view_get_uri(view()))) << c.what;
        EXPECT_EQ(run_script(view(), "return [typeof window.__MURKLINE__, typeof window.webkit];"),
                  "[\"undefined\",\"undefined\"]")
            << c.what;
        // Runs in the bridge's own world with a 60 s limit, so the handler itself has to refuse a
        // document that is not the app's.
        const std::string answer = run_script(view(),
                                              "const h = window.webkit && window.webkit.messageHandlers.murkline;"
                                              "if (!h) return 'absent';"
                                              "try {"
                                              "  const r = await h.postMessage({name: 'echo', args: '{}'});"
                                              "  return JSON.parse(r).ok ? 'answered ' + r : 'refused';"
                                              "} catch (e) { return 'refused'; }",
                                              60s, world.c_str());
        EXPECT_TRUE(answer == "\"absent\"" || answer == "\"refused\"") << c.what << ": " << answer;
    }
    pump_for(300ms);
    EXPECT_TRUE(calls_.all().empty()) << "a document from elsewhere caused " << calls_.all().front();
    // Back on the app's page the bridge is there again.
    ASSERT_TRUE(wait_for_load(view(), [this] { window_->load_page(); }));
    EXPECT_EQ(run_script(view(), "return await window.__MURKLINE__.invoke('echo', {back: true});"), "{\"back\":true}");
}

TEST_F(WindowTest, EventsReachListenersUntilUnlistened) {
    // listen resolves to a function that stops that listener; each listener gets {event, payload}.
    ASSERT_EQ(run_script(view(),
                         "window.got = [];"
                         "window.stop = await window.__MURKLINE__.listen('open-file', e => window.got.push(e));"
                         "await window.__MURKLINE__.listen('tray://paste', e => window.got.push(e));"
                         "return true;"),
              "true");
    // A nullptr payload arrives as null. The file-drop event has no listener, so only two events
    // are recorded.
    window_->emit("open-file", "/tmp/shot one.png");
    window_->emit("tray://paste", nullptr);
    window_->emit(kFileDropEvent, Json{{"paths", {"/tmp/a.png"}}});
    // Polled because emitted events reach the page asynchronously.
    ASSERT_TRUE(pump_until([&] { return run_script(view(), "return window.got.length;") == "2"; }));
    EXPECT_EQ(run_script(view(), "window.stop(); return window.got;"),
              "[{\"event\":\"open-file\",\"payload\":\"/tmp/shot one.png\"},"
              "{\"event\":\"tray://paste\",\"payload\":null}]");
    // open-file was unlistened, so this event must leave the count at 2.
    window_->emit("open-file", "/tmp/again.png");
    pump_for(300ms);
    EXPECT_EQ(run_script(view(), "return window.got.length;"), "2");
}

TEST_F(WindowTest, NavigationNeverLeavesTheApp) {
    // Both a page navigation and a new window aim outside the app; neither may replace the page,
    // as the URI and pageScriptRan show afterwards.
    run_script(view(), "window.location.href = 'https://example.invalid/'; return 1;");
    run_script(view(), "window.open('file:///etc/passwd'); return 1;");
    pump_for(500ms);
    EXPECT_STREQ(webkit_web_view_get_uri(view()), "murkline://app/index.html");
    EXPECT_EQ(run_script(view(), "return window.pageScriptRan === true;"), "true") << "the page was replaced";
}

// A TCP listener on the loopback address that counts the connections made
// to it, without answering any.
class CountingListener {
public:
    // Binds to port 0 on loopback, so the kernel picks a free port, which getsockname reads back.
    // On any failure port_ stays 0, which the test asserts against.
    CountingListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~CountingListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }
    // Drains the backlog without blocking, closing each connection; the count adds up over calls
    // and is returned once accept fails, as it does when the backlog is empty.
    int accepted() {
        for (;;) {
            const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return accepted_;
            ::close(connection);
            ++accepted_;
        }
    }

private:
    int fd_ = -1;
    int port_ = 0;
    int accepted_ = 0;
};

// Hints, links, fetches and sockets aimed elsewhere open no connection: only
// the app's own scheme is served, and the web view connects nowhere ahead of
// time either.
TEST_F(WindowTest, NoConnectionLeavesThePage) {
    CountingListener listener;
    ASSERT_GT(listener.port(), 0);
    const std::string origin = "http://127.0.0.1:" + std::to_string(listener.port());
    // Covers resource hints, a link click, a fetch and a WebSocket; each may throw, and the try
    // blocks keep one failure from stopping the rest.
    const std::string script =
        "const origin = " + Json(origin).dump() + ";"
        "for (const rel of ['preconnect', 'dns-prefetch', 'prefetch', 'preload']) {"
        "  const link = document.createElement('link');"
        "  link.rel = rel; link.href = origin + '/' + rel; link.as = 'image';"
        "  document.head.append(link);"
        "}"
        "const a = document.createElement('a');"
        "a.href = origin + '/clicked'; a.textContent = 'outside'; document.body.append(a);"
        "a.click();"
        "try { await fetch(origin + '/fetched'); } catch (e) {}"
        "try { new WebSocket('ws://127.0.0.1:' + " + std::to_string(listener.port()) + "); } catch (e) {}"
        "return 1;";
    run_script(view(), script);
    // What would connect does so at once; a moment more for any late attempt.
    pump_for(2s);
    // Counted after the wait, so a connection from any of the attempts would show; the URI also
    // shows the click did not navigate.
    EXPECT_EQ(listener.accepted(), 0);
    EXPECT_STREQ(webkit_web_view_get_uri(view()), "murkline://app/index.html");
}

// The stock actions of the menu the web view opens for a right click at
// (x, y) of the page; none when no menu opens.
std::optional<std::vector<WebKitContextMenuAction>> context_menu_at(WebKitWebView* view, double x, double y) {
    struct Seen {
        bool opened = false;
        std::vector<WebKitContextMenuAction> actions;
    } seen;
    // Records each stock action and returns TRUE, so the menu is handled and never pops up.
    auto record = +[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) {
        auto* out = static_cast<Seen*>(data);
        out->opened = true;
        for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
            out->actions.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)));
        }
        return TRUE;  // the test looks, nothing pops up
    };
    const gulong handler = g_signal_connect(view, "context-menu", G_CALLBACK(record), &seen);
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    // A press and a release of button 3 at (x, y), sent straight to GTK. The window is referenced
    // because gdk_event_free drops a reference to it.
    for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->button.window = GDK_WINDOW(g_object_ref(window));
        event->button.send_event = TRUE;
        event->button.time = GDK_CURRENT_TIME;
        event->button.x = x;
        event->button.y = y;
        event->button.button = 3;
        gdk_event_set_device(event, pointer);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    // The menu signal arrives asynchronously; without it within 1.5 s the result is nullopt.
    pump_for(1500ms);
    g_signal_handler_disconnect(view, handler);
    if (!seen.opened) return std::nullopt;
    return seen.actions;
}

TEST_F(WindowTest, ContextMenuNeverNavigatesButStillEditsText) {
    // The field covers the top-left 300x40 px, so (100, 20) lands in it, and its selected text
    // gives Copy something to act on.
    ASSERT_EQ(run_script(view(),
                         "const field = document.createElement('input');"
                         "field.value = 'some text';"
                         "field.style = 'position:fixed;left:0;top:0;width:300px;height:40px';"
                         "document.body.appendChild(field);"
                         "field.focus(); field.select();"
                         "return true;"),
              "true");
    pump_for(300ms);
    const WebKitContextMenuAction navigation[] = {
        WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD};
    // A right click on the page body may open no menu at all; only when one opens are the
    // navigation actions checked.
    const auto page = context_menu_at(view(), 640, 500);
    if (page) {
        for (WebKitContextMenuAction action : navigation) {
            EXPECT_EQ(std::count(page->begin(), page->end(), action), 0) << "offered stock action " << action;
        }
    }
    const auto field = context_menu_at(view(), 100, 20);
    ASSERT_TRUE(field) << "no menu in a text field";
    // Paste and Copy must each be offered exactly once in a text field.
    EXPECT_EQ(std::count(field->begin(), field->end(), WEBKIT_CONTEXT_MENU_ACTION_PASTE), 1);
    EXPECT_EQ(std::count(field->begin(), field->end(), WEBKIT_CONTEXT_MENU_ACTION_COPY), 1);
    for (WebKitContextMenuAction action : navigation) {
        EXPECT_EQ(std::count(field->begin(), field->end(), action), 0) << "offered stock action " << action;
    }
}

TEST_F(WindowTest, WindowSizeTitleAndCloseToHide) {
    GtkWindow* window = window_->window();
    EXPECT_STREQ(gtk_window_get_title(window), "Murkline");
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 840);
    ASSERT_TRUE(gtk_window_get_icon(window) != nullptr);
    // The window icon is the 16 px size.
    EXPECT_EQ(gdk_pixbuf_get_width(gtk_window_get_icon(window)), 16);

    // Asked for 320x200, the view still gets at least 900x600.
    gtk_window_resize(window, 320, 200);
    pump_for(500ms);
    GtkAllocation allocation{};
    gtk_widget_get_allocation(GTK_WIDGET(view()), &allocation);
    EXPECT_GE(allocation.width, 900);
    EXPECT_GE(allocation.height, 600);

    // Closing only hides the window; show_and_focus brings back the same page, as pageScriptRan
    // shows.
    gtk_window_close(window);
    EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(window)); })) << "closing hides";
    window_->show_and_focus();
    EXPECT_TRUE(pump_until([&] { return gtk_widget_get_visible(GTK_WIDGET(window)); }));
    EXPECT_EQ(run_script(view(), "return window.pageScriptRan === true;"), "true") << "the page survived";
}

TEST_F(WindowTest, ConfirmAndAskUseTheNativeMessageDialog) {
    struct Case {
        const char* script;
        const char* text;
        int response;
        const char* result;
    };
    // confirm and dialog_ask map Yes to true and No to false; alert and dialog_message wait for OK
    // and resolve afterwards.
    const Case cases[] = {
        {"return confirm('Proceed?');", "Proceed?", GTK_RESPONSE_YES, "true"},
        {"return confirm('Proceed?');", "Proceed?", GTK_RESPONSE_NO, "false"},
        {"return await window.__MURKLINE__.invoke('dialog_ask', {message: 'Export anyway?'});", "Export anyway?",
         GTK_RESPONSE_NO, "false"},
        {"return await window.__MURKLINE__.invoke('dialog_ask', {message: 'Export anyway?', title: 'T'});",
         "Export anyway?", GTK_RESPONSE_YES, "true"},
        {"alert('Done'); return 'after';", "Done", GTK_RESPONSE_OK, "\"after\""},
        {"return await window.__MURKLINE__.invoke('dialog_message', {message: 'Saved'});", "Saved", GTK_RESPONSE_OK,
         "null"},
    };
    for (const Case& c : cases) {
        // start_script does not wait, since the script blocks until the dialog gets its answer.
        auto result = start_script(view(), c.script);
        GtkMessageDialog* dialog = wait_for_message_dialog();
        ASSERT_TRUE(dialog != nullptr) << c.script;
        EXPECT_EQ(dialog_text(dialog), c.text);
        gtk_dialog_response(GTK_DIALOG(dialog), c.response);
        ASSERT_TRUE(pump_until([&] { return result->done; })) << c.script;
        EXPECT_EQ(result->json, c.result) << c.script;
    }
    // dialog_ask and dialog_message would be logged by the handler if they reached it, so an empty
    // log shows they are answered before it.
    EXPECT_TRUE(calls_.all().empty()) << "dialogs never reach the commands";
}

TEST_F(WindowTest, TrayMenuHoldsTheItemsInOrderAndReportsChoices) {
    std::vector<std::string> chosen;
    auto tray = Tray::create([&](std::string_view id) { chosen.emplace_back(id); }, [](const TrayClick&) {});
    ASSERT_TRUE(tray) << tray.error();
    // Renders each child as its label, or "--" plus its type when it has one, so the separator
    // reads "--separator".
    auto labels = [&] {
        std::vector<std::string> out;
        for (GList* child = dbusmenu_menuitem_get_children((*tray)->menu()); child != nullptr; child = child->next) {
            auto* item = DBUSMENU_MENUITEM(child->data);
            const char* type = dbusmenu_menuitem_property_get(item, DBUSMENU_MENUITEM_PROP_TYPE);
            const char* label = dbusmenu_menuitem_property_get(item, DBUSMENU_MENUITEM_PROP_LABEL);
            out.emplace_back(type != nullptr ? std::string("--") + type : std::string(label != nullptr ? label : ""));
        }
        return out;
    };
    EXPECT_EQ(labels(), (std::vector<std::string>{"Capture region", "Paste from clipboard", "Open image\u2026",
                                                  "--separator", "Show Murkline", "Quit Murkline"}));

    // Texts are shown as written: a lone underscore is no access-key mark.
    EXPECT_TRUE(set_menu_item_text((*tray)->item("quit"), "Beenden"));
    // Every underscore is doubled: "_" becomes "__" and "__" becomes "____". An id the tray does
    // not have gives false.
    EXPECT_TRUE(set_menu_item_text((*tray)->item("open"), "Bild _\u00f6ffnen__"));
    EXPECT_FALSE(set_menu_item_text((*tray)->item("exit"), "x"));
    EXPECT_EQ(labels()[5], "Beenden");
    EXPECT_EQ(labels()[2], "Bild __\u00f6ffnen____");

    // A "clicked" event hands the item's id to the menu callback.
    for (const char* id : {"paste", "quit"}) dbusmenu_menuitem_handle_event((*tray)->item(id), "clicked", nullptr, 0);
    EXPECT_EQ(chosen, (std::vector<std::string>{"paste", "quit"}));
    // `chosen` is captured by reference, so the tray is destroyed here, while it still exists.
    tray.value().reset();
}

}  // namespace
}  // namespace murkline::app

namespace murkline::app {
namespace {

// The real page, as compiled into the program, starting against a command
// layer that has no models: it reaches the commands over the bridge, loads a
// dictionary from its own origin and reports the missing models.
TEST_F(WindowTest, RealPageStartsOverTheBridge) {
    // A build without an embedded page has no real page to start.
    if (!find_embedded_file(embedded_ui_files(), "index.html")) GTEST_SKIP() << "this build has no page";
    // Stubs the commands the page sends on start; ocr_ready false is what makes it report missing
    // models.
    answers_ = {
        {"set_tray_labels", {true, "null"}},
        {"profiles", {true, "[{\"id\":\"public-blog\",\"name\":\"Public blog\",\"suggest_chrome_scrub\":false}]"}},
        {"take_pending_open", {true, "null"}},
        {"ocr_ready", {true, "false"}},
    };
    // Replaces SetUp's window with one on the embedded page.
    open_window(embedded_ui_files());
    ASSERT_TRUE(pump_until([&] { return called("ocr_ready"); })) << "the page never asked for the models";
    EXPECT_TRUE(called("take_pending_open {}"));
    EXPECT_TRUE(called("set_tray_labels {\"labels\":{"));
    ASSERT_TRUE(pump_until([&] {
        return run_script(view(), "return document.getElementById('status-line').textContent;")
                   .find("OCR models missing") != std::string::npos;
    }));

    // In Japanese the dictionary comes from i18n/ja.json over the scheme and
    // the tray gets translated labels.
    run_script(view(), "localStorage.setItem('murkline.appLanguage', 'ja'); location.reload(); return 1;");
    calls_.clear();
    ASSERT_TRUE(pump_until([&] { return called("ocr_ready"); }));
    std::string labels;
    // Keeps the last set_tray_labels call; the labels must still include a "quit" entry but no
    // longer the English text.
    for (const std::string& call : calls_.all()) {
        if (call.starts_with("set_tray_labels ")) labels = call;
    }
    EXPECT_NE(labels.find("\"quit\""), std::string::npos) << labels;
    EXPECT_EQ(labels.find("Quit Murkline"), std::string::npos) << "still English: " << labels;
}

}  // namespace
}  // namespace murkline::app
