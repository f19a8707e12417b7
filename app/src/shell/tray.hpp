#pragma once
// The notification-area icon with its menu: capture, paste, open, a
// separator, show, quit. The icon is a status-notifier item on the session
// bus; its menu is exported beside it for the host to show on a right click.

#include <libdbusmenu-glib/menuitem.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "status_notifier_item.hpp"

namespace murkline::app {

struct TrayEntry {
    std::string_view id;
    std::string_view default_label;
};

// Menu order; the separator sits between `open` and `show`.
inline constexpr std::array<TrayEntry, 5> kTrayItems{{
    {"capture", "Capture region"},
    {"paste", "Paste from clipboard"},
    {"open", "Open image\u2026"},
    {"show", "Show Murkline"},
    {"quit", "Quit Murkline"},
}};

// Where the menu is exported, on the item's own bus connection.
inline constexpr const char* kTrayMenuPath = "/MenuBar";

class Tray {
public:
    using ItemHandler = std::function<void(std::string_view id)>;
    using ClickHandler = StatusNotifierItem::ClickHandler;

    // Builds the menu, then puts the icon on the session bus once the bus is
    // reached; without a session bus there is no icon and nothing fails.
    static Result<std::unique_ptr<Tray>> create(ItemHandler on_item, ClickHandler on_click);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // The menu item with this id, or null.
    DbusmenuMenuitem* item(std::string_view id) const;
    DbusmenuMenuitem* menu() const { return root_; }
    // The icon on the bus, once it is there.
    const StatusNotifierItem* icon() const { return icon_.get(); }

private:
    Tray() = default;
    static void on_bus(GObject*, GAsyncResult* result, gpointer self);
    void start_icon(GDBusConnection* connection);

    DbusmenuMenuitem* root_ = nullptr;
    std::array<DbusmenuMenuitem*, kTrayItems.size()> items_{};
    GObject* server_ = nullptr;
    std::unique_ptr<StatusNotifierItem> icon_;
    GCancellable* cancellable_ = nullptr;
    ItemHandler on_item_;
    ClickHandler on_click_;
};

// Sets a menu item's text as shown, underscores included; false when there
// is no item.
bool set_menu_item_text(DbusmenuMenuitem* item, const std::string& text);

}  // namespace murkline::app
