#pragma once
// The notification-area icon with its menu: capture, paste, open, a
// separator, show, quit.

#include <gtk/gtk.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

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

class Tray {
public:
    using ItemHandler = std::function<void(std::string_view id)>;

    // Builds the menu and the icon. The icon image is the window icon,
    // written as a PNG into `icon_dir` (the indicator service loads icons by
    // file); when that fails the icon has no image.
    static Result<std::unique_ptr<Tray>> create(const std::filesystem::path& icon_dir, ItemHandler on_item);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // The menu item with this id, or null.
    GtkMenuItem* item(std::string_view id) const;
    GtkMenu* menu() const { return menu_; }

private:
    Tray() = default;
    GtkMenu* menu_ = nullptr;
    std::array<GtkMenuItem*, kTrayItems.size()> items_{};
    GObject* indicator_ = nullptr;
    ItemHandler on_item_;
};

// Sets a menu item's text; false when there is no item.
bool set_menu_item_text(GtkMenuItem* item, const std::string& text);

}  // namespace murkline::app
