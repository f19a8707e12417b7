/*
 * Builds the tray's menu as a dbusmenu tree at once and brings up the icon later: create() makes
 * the menu and asks for the session bus asynchronously, and on_bus passes the connection to
 * start_icon, which exports the menu and then the status-notifier item that names it. Each menu
 * item carries an ItemData pointing at the tray's on_item_ and the item's id, so an activation
 * calls the handler with that id. The destructor cancels the bus request first, so a late reply
 * arrives as cancelled and leaves the tray alone.
 */
#include "tray.hpp"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/server.h>

#include "shell_config.hpp"

namespace murkline::app {
namespace {

// User data of one item's activation signal; id views a literal in kTrayItems and handler points
// into the Tray, so it is valid only while the tray lives.
struct ItemData {
    Tray::ItemHandler* handler;
    std::string_view id;
};

void on_item_activated(DbusmenuMenuitem*, guint, gpointer data) {
    const auto* item = static_cast<const ItemData*>(data);
    (*item->handler)(item->id);
}

// Menu hosts read a single underscore as the mark of an access key and hide
// it; the items have none, so every underscore is shown as written.
std::string shown_as_written(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        // Doubling escapes it: "a_b" becomes "a__b", which hosts show as "a_b".
        if (c == '_') out += '_';
    }
    return out;
}

}  // namespace

bool set_menu_item_text(DbusmenuMenuitem* item, const std::string& text) {
    if (item == nullptr) return false;
    // False also when dbusmenu does not accept the property.
    return dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, shown_as_written(text).c_str()) == TRUE;
}

// On any error the unique_ptr runs the destructor, which releases only what was built so far.
Result<std::unique_ptr<Tray>> Tray::create(ItemHandler on_item, ClickHandler on_click) {
    std::unique_ptr<Tray> tray(new Tray());
    tray->on_item_ = std::move(on_item);
    tray->on_click_ = std::move(on_click);
    tray->root_ = dbusmenu_menuitem_new();
    if (tray->root_ == nullptr) return make_error("cannot create the tray menu");
    for (std::size_t i = 0; i < kTrayItems.size(); ++i) {
        // The separator goes in just before "show", which places it between open and show.
        if (kTrayItems[i].id == "show") {
            DbusmenuMenuitem* separator = dbusmenu_menuitem_new();
            if (separator == nullptr) return make_error("cannot create the tray menu's separator");
            dbusmenu_menuitem_property_set(separator, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
            dbusmenu_menuitem_child_append(tray->root_, separator);
            // The root holds its own reference, so the local one is dropped.
            g_object_unref(separator);
        }
        DbusmenuMenuitem* item = dbusmenu_menuitem_new();
        if (item == nullptr) return make_error("cannot create the tray menu item " + std::string(kTrayItems[i].id));
        set_menu_item_text(item, std::string(kTrayItems[i].default_label));
        // The destroy notify frees the ItemData when the handler's closure is destroyed, so each
        // item's data lives exactly as long as its connection.
        g_signal_connect_data(
            item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated),
            new ItemData{&tray->on_item_, kTrayItems[i].id},
            [](gpointer p, GClosure*) { delete static_cast<ItemData*>(p); }, GConnectFlags{});
        dbusmenu_menuitem_child_append(tray->root_, item);
        // Borrowed pointers in kTrayItems' order, valid while root_ holds the items.
        tray->items_[i] = item;
        g_object_unref(item);  // the menu holds it
    }
    tray->cancellable_ = g_cancellable_new();
    // The tray is passed as raw user data; only the cancellation in the destructor keeps on_bus
    // from using it after the tray is gone.
    g_bus_get(G_BUS_TYPE_SESSION, tray->cancellable_, on_bus, tray.get());
    return tray;
}

void Tray::on_bus(GObject*, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_finish(result, &error);
    if (connection == nullptr) {
        // Cancelled means the tray is gone; touch nothing.
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_debug("no session bus, so no tray icon: %s", error->message);
        }
        g_clear_error(&error);
        return;
    }
    // The connection is lent; StatusNotifierItem takes its own reference, so this one is dropped.
    static_cast<Tray*>(self)->start_icon(connection);
    g_object_unref(connection);
}

void Tray::start_icon(GDBusConnection* connection) {
    // The menu goes on the bus before the icon names it, so a host that
    // reads the menu as soon as the icon registers finds it.
    DbusmenuServer* server = dbusmenu_server_new(kTrayMenuPath);
    dbusmenu_server_set_root(server, root_);
    // server_ keeps the reference from dbusmenu_server_new until the destructor.
    server_ = G_OBJECT(server);
    StatusNotifierContent content{
        .id = std::string(kTrayId),
        .title = std::string(kProductName),
        .tooltip = std::string(kTrayTooltip),
        .menu_path = kTrayMenuPath,
        .icons = tray_icon_pixmaps(),
    };
    // on_click_ is copied, so the item's handler does not depend on this member.
    icon_ = std::make_unique<StatusNotifierItem>(connection, std::move(content), on_click_);
    if (!icon_->exported()) {
        g_debug("the tray icon could not be put on the session bus");
        // Without an export icon() stays null while the menu remains on the bus.
        icon_.reset();
    }
}

// Order: cancel the bus request, remove the icon, drop the menu server, and release the menu root
// last.
Tray::~Tray() {
    if (cancellable_ != nullptr) {
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
    }
    icon_.reset();
    if (server_ != nullptr) g_object_unref(server_);
    if (root_ != nullptr) g_object_unref(root_);
}

// A linear search over the ids; an unknown id gives null.
DbusmenuMenuitem* Tray::item(std::string_view id) const {
    for (std::size_t i = 0; i < kTrayItems.size(); ++i) {
        if (kTrayItems[i].id == id) return items_[i];
    }
    return nullptr;
}

}  // namespace murkline::app
