#pragma once
// The tray icon as a status-notifier item: a D-Bus object on the session bus
// that the desktop's notification area (the watcher and its hosts) shows.
// The item registers with the watcher whenever one is on the bus, also when a
// watcher appears later (desktops restart their panels); without one it
// waits quietly.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "tray_icon.hpp"

namespace murkline::app {

inline constexpr const char* kStatusNotifierWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kStatusNotifierWatcherPath = "/StatusNotifierWatcher";
inline constexpr const char* kStatusNotifierItemInterface = "org.kde.StatusNotifierItem";
inline constexpr const char* kStatusNotifierItemPath = "/StatusNotifierItem";

// A click on the icon as the host reports it; every report is of a released
// button (hosts act on release).
enum class TrayButton { Left, Middle, Right };
struct TrayClick {
    TrayButton button;
    bool released;
};

struct StatusNotifierContent {
    std::string id;
    std::string title;
    std::string tooltip;
    std::string menu_path;  // the exported menu's object path on the same connection
    std::vector<IconPixmap> icons;
};

class StatusNotifierItem {
public:
    using ClickHandler = std::function<void(const TrayClick&)>;

    // Exports the item on `connection`, owns its well-known name and starts
    // watching for the watcher. A failed export is reported by `exported`.
    StatusNotifierItem(GDBusConnection* connection, StatusNotifierContent content, ClickHandler on_click);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    bool exported() const { return registration_ != 0; }
    // The well-known name the item is registered under.
    const std::string& bus_name() const { return bus_name_; }

private:
    static void on_method_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                               const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                               gpointer self);
    static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                     const char* property, GError** error, gpointer self);
    static void on_name_acquired(GDBusConnection*, const char* name, gpointer self);
    static void on_watcher_appeared(GDBusConnection*, const char* name, const char* owner, gpointer self);
    static void on_watcher_vanished(GDBusConnection*, const char* name, gpointer self);
    static void on_registered(GObject* source, GAsyncResult* result, gpointer cancellable);
    void register_with_watcher();
    GVariant* icon_variant() const;

    GDBusConnection* connection_;
    StatusNotifierContent content_;
    ClickHandler on_click_;
    std::string bus_name_;
    unsigned registration_ = 0;
    unsigned owner_id_ = 0;
    unsigned watch_id_ = 0;
    bool name_acquired_ = false;
    bool watcher_present_ = false;
    GCancellable* cancellable_;
};

}  // namespace murkline::app
