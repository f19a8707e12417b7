#pragma once
// A stand-in for the desktop's status-notifier watcher, on a connection of
// its own to the session bus, and the calls a host makes on a tray item and
// its menu. Everything is asynchronous and waited for by running the main
// loop, so an item served by this same process answers too.

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "shell_main_loop.hpp"

namespace murkline::app::testing {

inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kWatcherIntrospection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  </interface>
</node>)";

// A reply, or the error's message.
struct BusReply {
    GVariant* value = nullptr;
    std::string error;
    ~BusReply() {
        if (value != nullptr) g_variant_unref(value);
    }
};

// A private connection to the session bus, as a separate client.
inline GDBusConnection* new_bus_client() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address == nullptr) return nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return connection;
}

// Calls a method and waits for its reply. `parameters` is consumed when
// floating.
inline std::unique_ptr<BusReply> bus_call(GDBusConnection* connection, const std::string& destination,
                                          const char* path, const char* interface, const char* method,
                                          GVariant* parameters) {
    auto reply = std::make_unique<BusReply>();
    bool done = false;
    struct Wait {
        BusReply* reply;
        bool* done;
    };
    g_dbus_connection_call(
        connection, destination.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* wait = static_cast<Wait*>(data);
            GError* error = nullptr;
            wait->reply->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (error != nullptr) wait->reply->error = error->message;
            g_clear_error(&error);
            *wait->done = true;
            delete wait;
        },
        new Wait{reply.get(), &done});
    if (!pump_until([&] { return done; }, std::chrono::minutes(5))) reply->error = "no reply in time";
    return reply;
}

// A property of the tray item at `service`, unboxed.
inline std::unique_ptr<BusReply> item_property(GDBusConnection* connection, const std::string& service,
                                               const char* name) {
    auto reply = bus_call(connection, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (reply->value != nullptr) {
        GVariant* inner = nullptr;
        g_variant_get(reply->value, "(v)", &inner);
        g_variant_unref(reply->value);
        reply->value = inner;
    }
    return reply;
}

// A property as text: strings and object paths as they are, anything else
// in GVariant's text form; "error: ..." when the read fails.
inline std::string property_text(GDBusConnection* connection, const std::string& service, const char* name) {
    auto reply = item_property(connection, service, name);
    if (reply->value == nullptr) return "error: " + reply->error;
    if (g_variant_is_of_type(reply->value, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(reply->value, G_VARIANT_TYPE_OBJECT_PATH)) {
        return g_variant_get_string(reply->value, nullptr);
    }
    gchar* text = g_variant_print(reply->value, FALSE);
    std::string out = text;
    g_free(text);
    return out;
}

// One entry of the exported menu.
struct MenuEntry {
    int id = 0;
    std::string label;  // "--separator" for a separator
};

inline std::vector<std::string> labels_of(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const MenuEntry& entry : entries) out.push_back(entry.label);
    return out;
}

// The menu's top-level entries, as GetLayout reports them.
inline std::vector<MenuEntry> menu_entries(GDBusConnection* connection, const std::string& service,
                                           const std::string& menu_path) {
    std::vector<MenuEntry> out;
    auto reply = bus_call(connection, service, menu_path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (reply->value == nullptr) return out;
    guint revision = 0;
    GVariant* layout = nullptr;
    g_variant_get(reply->value, "(u@(ia{sv}av))", &revision, &layout);
    GVariant* children = g_variant_get_child_value(layout, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        MenuEntry entry;
        GVariant* properties = nullptr;
        g_variant_get(child, "(i@a{sv}av)", &entry.id, &properties, nullptr);
        const char* text = nullptr;
        if (g_variant_lookup(properties, "type", "&s", &text)) {
            entry.label = std::string("--") + text;
        } else if (g_variant_lookup(properties, "label", "&s", &text)) {
            entry.label = text;
        }
        g_variant_unref(properties);
        g_variant_unref(child);
        g_variant_unref(boxed);
        out.push_back(entry);
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    return out;
}

// What a host does when the user picks an entry: the menu is about to be
// shown, then the entry is clicked. The error text, empty on success.
inline std::string choose_menu_entry(GDBusConnection* connection, const std::string& service,
                                     const std::string& menu_path, int id) {
    auto shown = bus_call(connection, service, menu_path.c_str(), "com.canonical.dbusmenu", "AboutToShow",
                          g_variant_new("(i)", 0));
    if (shown->value == nullptr) return "AboutToShow: " + shown->error;
    auto clicked = bus_call(connection, service, menu_path.c_str(), "com.canonical.dbusmenu", "Event",
                            g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    return clicked->value == nullptr ? "Event: " + clicked->error : "";
}

// Owns the watcher's name on its own connection and records every item that
// registers, by the service name it gives.
class StandInWatcher {
public:
    StandInWatcher() : connection_(new_bus_client()) {
        if (connection_ == nullptr) return;
        static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kWatcherIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
        object_ = g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", node->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
        owner_ = g_bus_own_name_on_connection(connection_, kWatcherName, G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired,
                                              on_lost, this, nullptr);
        pump_until([&] { return owned_ || lost_; });
    }
    ~StandInWatcher() {
        if (owner_ != 0) g_bus_unown_name(owner_);
        if (object_ != 0) g_dbus_connection_unregister_object(connection_, object_);
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
    }
    StandInWatcher(const StandInWatcher&) = delete;
    StandInWatcher& operator=(const StandInWatcher&) = delete;

    bool owned() const { return owned_; }
    GDBusConnection* connection() const { return connection_; }
    const std::vector<std::string>& registrations() const { return registrations_; }
    // Waits for the `count`th registration and answers its service name;
    // empty when none came. The limit only guards against a hang: a program
    // started under the sanitizers on a busy machine takes minutes.
    std::string wait_for_registration(std::size_t count = 1,
                                      std::chrono::milliseconds limit = std::chrono::minutes(5)) {
        pump_until([&] { return registrations_.size() >= count; }, limit);
        return registrations_.size() >= count ? registrations_[count - 1] : std::string();
    }

private:
    static void on_acquired(GDBusConnection*, const char*, gpointer self) {
        static_cast<StandInWatcher*>(self)->owned_ = true;
    }
    static void on_lost(GDBusConnection*, const char*, gpointer self) {
        static_cast<StandInWatcher*>(self)->lost_ = true;
    }
    static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self) {
        const char* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        static_cast<StandInWatcher*>(self)->registrations_.emplace_back(service);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    static GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char*, GError**,
                            gpointer) {
        return g_variant_new_boolean(TRUE);
    }

    GDBusConnection* connection_;
    unsigned object_ = 0;
    unsigned owner_ = 0;
    bool owned_ = false;
    bool lost_ = false;
    std::vector<std::string> registrations_;
};

}  // namespace murkline::app::testing
