/*
 * Serves the tray icon as a D-Bus object: the constructor registers the object with a vtable whose
 * two static handlers answer method calls and property reads, then asks for the item's own bus
 * name and starts watching for the watcher. Registering with the watcher needs both the name and a
 * watcher on the bus, and whichever of on_name_acquired and on_watcher_appeared comes second calls
 * register_with_watcher, so the two may arrive in either order. Every callback gets the item
 * itself as user data. The destructor cancels a pending registration call before it drops the
 * watch, the name and the export.
 */
#include "status_notifier_item.hpp"

#include <unistd.h>

#include <cstring>
#include <utility>

namespace murkline::app {
namespace {

// Introspection data for the one exported interface; GDBus refuses calls to methods and reads of
// properties that this data does not list, so the handlers below only see names declared here.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
    // Parsed once and kept for the life of the process.
    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // The returned info is borrowed from the node that the static keeps alive, so callers must not
    // free it.
    return g_dbus_node_info_lookup_interface(node, kStatusNotifierItemInterface);
}

// A floating, empty a(iiay) array, used for the overlay and attention pixmaps and for the
// tooltip's image, which are always empty.
GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Equality of the C strings GDBus passes for method and property names.
bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

// The connection gets a reference of its own, released in the destructor. The bus name embeds the
// process id, e.g. org.kde.StatusNotifierItem-4242-1 for process 4242, so each running process
// asks for a different name.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, StatusNotifierContent content,
                                       ClickHandler on_click)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))),
      content_(std::move(content)),
      on_click_(std::move(on_click)),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1"),
      cancellable_(g_cancellable_new()) {
    // Static because GDBus keeps using the vtable while the object is registered; there is no
    // set_property handler, as every property is read-only.
    static const GDBusInterfaceVTable vtable{on_method_call, on_get_property, nullptr, {}};
    // `this` is the user data of both handlers, with no free function, so the registration must
    // end before the item does, which the destructor ensures.
    registration_ = g_dbus_connection_register_object(connection_, kStatusNotifierItemPath, interface_info(), &vtable,
                                                      this, nullptr, nullptr);
    // Without the export there is nothing to announce: no name is owned and no watch is started,
    // the ids stay 0 and exported() reports false.
    if (registration_ == 0) return;
    // Only acquisition has a handler; it sets name_acquired_, one of the two conditions for
    // registering.
    owner_id_ = g_bus_own_name_on_connection(connection_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                             on_name_acquired, nullptr, this, nullptr);
    // The watch calls on_watcher_appeared at once when the watcher already has an owner, and again
    // each time it returns after vanishing, so a restarted panel gets the item registered anew.
    watch_id_ = g_bus_watch_name_on_connection(connection_, kStatusNotifierWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               on_watcher_appeared, on_watcher_vanished, this, nullptr);
}

StatusNotifierItem::~StatusNotifierItem() {
    // Cancelling first makes a pending RegisterStatusNotifierItem reply finish as
    // G_IO_ERROR_CANCELLED, which on_registered ignores; it never touches the item, so nothing
    // reaches a freed object.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    // After unwatching and unowning, GDBus calls none of their handlers, so no flag changes and no
    // registration starts during destruction.
    if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
    if (owner_id_ != 0) g_bus_unown_name(owner_id_);
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
    g_object_unref(connection_);
}

// E.g. the name arrives first with no watcher yet: only the flag is set, and on_watcher_appeared
// registers later.
void StatusNotifierItem::on_name_acquired(GDBusConnection*, const char*, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->name_acquired_ = true;
    if (item->watcher_present_) item->register_with_watcher();
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    item->watcher_present_ = true;
    if (item->name_acquired_) item->register_with_watcher();
}

void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const char*, gpointer self) {
    // Only the flag is cleared; the name stays owned, so the next appearance registers again at
    // once.
    static_cast<StatusNotifierItem*>(self)->watcher_present_ = false;
}

void StatusNotifierItem::register_with_watcher() {
    // Asynchronous, with the default timeout (-1) and cancellable by the destructor; the floating
    // argument tuple is consumed by the call, and on_registered gets no user data.
    g_dbus_connection_call(connection_, kStatusNotifierWatcherName, kStatusNotifierWatcherPath,
                           kStatusNotifierWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
                           on_registered, nullptr);
}

void StatusNotifierItem::on_registered(GObject* source, GAsyncResult* result, gpointer) {
    // A refusal changes nothing here: the watcher's next appearance is the
    // next chance, and the program works without a tray.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) g_variant_unref(reply);
    // The reply is dropped either way; only an error other than cancellation is logged, and at
    // debug level.
    if (error != nullptr && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_debug("the status-notifier watcher refused the tray icon: %s", error->message);
    }
    g_clear_error(&error);
}

// The x and y arguments are ignored; Activate maps to the left button, SecondaryActivate to the
// middle and ContextMenu to the right, each reported as released.
void StatusNotifierItem::on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                        GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
    auto* item = static_cast<StatusNotifierItem*>(self);
    // The caller gets its answer before the click's effects run.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (is(method, "Activate")) {
        item->on_click_({TrayButton::Left, true});
    } else if (is(method, "SecondaryActivate")) {
        item->on_click_({TrayButton::Middle, true});
    } else if (is(method, "ContextMenu")) {
        item->on_click_({TrayButton::Right, true});
    }
    // Scroll does nothing.
}

// Builds the IconPixmap value from content_.icons in their stored order; with no icons it is an
// empty array.
GVariant* StatusNotifierItem::icon_variant() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const IconPixmap& icon : content_.icons) {
        // g_variant_new_fixed_array copies the bytes, so the value does not depend on content_
        // afterwards.
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.argb.data(), icon.argb.size(), 1);
        g_variant_builder_add(&builder, "(ii@ay)", icon.width, icon.height, bytes);
    }
    return g_variant_builder_end(&builder);
}

// Answers each property read with a floating value that GDBus takes over. Status is always Active
// and WindowId always 0; the named-icon properties are empty strings, leaving IconPixmap as the
// only image.
GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                              const char* property, GError** error, gpointer self) {
    const auto* item = static_cast<const StatusNotifierItem*>(self);
    const StatusNotifierContent& c = item->content_;
    if (is(property, "Category")) return g_variant_new_string("ApplicationStatus");
    if (is(property, "Id")) return g_variant_new_string(c.id.c_str());
    if (is(property, "Title")) return g_variant_new_string(c.title.c_str());
    if (is(property, "Status")) return g_variant_new_string("Active");
    if (is(property, "WindowId")) return g_variant_new_int32(0);
    if (is(property, "IconPixmap")) return item->icon_variant();
    if (is(property, "OverlayIconPixmap") || is(property, "AttentionIconPixmap")) return empty_pixmaps();
    if (is(property, "IconThemePath") || is(property, "IconName") || is(property, "OverlayIconName") ||
        is(property, "AttentionIconName") || is(property, "AttentionMovieName")) {
        return g_variant_new_string("");
    }
    if (is(property, "ToolTip")) {
        // Of the tuple's three strings only the third carries text, taken from content_.tooltip.
        return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), c.tooltip.c_str(), "");
    }
    if (is(property, "ItemIsMenu")) return g_variant_new_boolean(FALSE);
    if (is(property, "Menu")) return g_variant_new_object_path(c.menu_path.c_str());
    // Any name not matched above fails the read with UnknownProperty.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
}

}  // namespace murkline::app
