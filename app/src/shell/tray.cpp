#include "tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include "main_window.hpp"
#include "shell_config.hpp"

namespace murkline::app {
namespace {

constexpr const char* kIconName = "murkline-tray";

struct ItemData {
    Tray::ItemHandler* handler;
    std::string_view id;
};

void on_activate(GtkMenuItem*, gpointer data) {
    const auto* item = static_cast<const ItemData*>(data);
    (*item->handler)(item->id);
}

bool write_icon(const std::string& path) {
    GdkPixbuf* icon = window_icon_pixbuf();
    GError* error = nullptr;
    const gboolean saved = gdk_pixbuf_save(icon, path.c_str(), "png", &error, nullptr);
    g_clear_error(&error);
    g_object_unref(icon);
    return saved == TRUE;
}

}  // namespace

bool set_menu_item_text(GtkMenuItem* item, const std::string& text) {
    if (item == nullptr) return false;
    gtk_menu_item_set_label(item, text.c_str());
    return true;
}

Result<std::unique_ptr<Tray>> Tray::create(const std::filesystem::path& icon_dir, ItemHandler on_item) {
    std::unique_ptr<Tray> tray(new Tray());
    tray->on_item_ = std::move(on_item);
    tray->menu_ = GTK_MENU(gtk_menu_new());
    if (tray->menu_ == nullptr) return make_error("cannot create the tray menu");
    g_object_ref_sink(tray->menu_);
    for (std::size_t i = 0; i < kTrayItems.size(); ++i) {
        if (kTrayItems[i].id == "show") {
            gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), gtk_separator_menu_item_new());
        }
        const std::string label(kTrayItems[i].default_label);
        GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
        if (item == nullptr) return make_error("cannot create the tray menu item " + std::string(kTrayItems[i].id));
        tray->items_[i] = GTK_MENU_ITEM(item);
        g_signal_connect_data(
            item, "activate", G_CALLBACK(on_activate), new ItemData{&tray->on_item_, kTrayItems[i].id},
            [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); }, GConnectFlags{});
        gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), item);
    }
    gtk_widget_show_all(GTK_WIDGET(tray->menu_));

    // The icon is named by its absolute file path rather than through an
    // icon-theme search path: the indicator library's fallback tray icon
    // walks the theme search path past its end.
    const std::string icon_path = (icon_dir / (std::string(kIconName) + ".png")).string();
    const bool has_icon = write_icon(icon_path);
    const std::string id(kTrayId);
    AppIndicator* indicator =
        app_indicator_new(id.c_str(), has_icon ? icon_path.c_str() : "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (indicator == nullptr) return make_error("cannot create the tray icon");
    tray->indicator_ = G_OBJECT(indicator);
    // The indicator protocol has no tooltip; its title is what hosts show.
    app_indicator_set_title(indicator, std::string(kTrayTooltip).c_str());
    app_indicator_set_menu(indicator, tray->menu_);
    // The menu opens on a click; a middle click shows the window directly.
    app_indicator_set_secondary_activate_target(indicator, GTK_WIDGET(tray->item("show")));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    return tray;
}

Tray::~Tray() {
    if (indicator_ != nullptr) {
        app_indicator_set_status(APP_INDICATOR(indicator_), APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(indicator_);
    }
    if (menu_ != nullptr) {
        gtk_widget_destroy(GTK_WIDGET(menu_));
        g_object_unref(menu_);
    }
}

GtkMenuItem* Tray::item(std::string_view id) const {
    for (std::size_t i = 0; i < kTrayItems.size(); ++i) {
        if (kTrayItems[i].id == id) return items_[i];
    }
    return nullptr;
}

}  // namespace murkline::app
