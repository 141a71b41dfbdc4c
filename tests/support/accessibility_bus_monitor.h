// Test helper: a monitor of the session's accessibility bus that sees every method call on it and every
// answer, each with the time it came, for tests and benchmarks that count or time what a process asks the
// applications. It never sends anything on its monitoring connection, and asks the bus who owns a name on a
// second one.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelliquart::testing {

class AccessibilityBusMonitor {
  public:
    using Clock = std::chrono::steady_clock;

    // A call or an answer seen on the bus.
    struct Seen {
        Clock::time_point at;
        std::string sender;
        std::string destination;
        std::string path;
        std::string kind;            // "GetRole", "Properties.Get", ...; empty for an answer
        std::string property;        // the property a Properties.Get asks for
        std::uint32_t serial = 0;    // the sender's number for it
        std::uint32_t reply_to = 0;  // for an answer, the serial of the call it answers
    };

    AccessibilityBusMonitor() {
        GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!session) return;
        GVariant* reply = g_dbus_connection_call_sync(
            session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
            G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        g_object_unref(session);
        if (!reply) return;
        const gchar* address = nullptr;
        g_variant_get(reply, "(&s)", &address);
        const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        monitor_ = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr);
        asker_ = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr);
        g_variant_unref(reply);
        if (!monitor_ || !asker_) return;
        // The filter runs on the connection's worker thread and takes this lock first: taken here, it hands
        // the worker everything written above. GLib's own hand-over is invisible to the thread checker.
        {
            std::lock_guard lock(mutex_);
            filter_ = g_dbus_connection_add_filter(monitor_, &AccessibilityBusMonitor::filter, this, nullptr);
        }
        const gchar* rules[] = {"type='method_call'", "type='method_return'", "type='error'", nullptr};
        GVariant* became = g_dbus_connection_call_sync(
            monitor_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
            "BecomeMonitor", g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, nullptr);
        if (!became) return;
        g_variant_unref(became);
        std::lock_guard lock(mutex_);
        monitoring_ = true;
    }
    ~AccessibilityBusMonitor() {
        if (monitor_) {
            if (filter_) g_dbus_connection_remove_filter(monitor_, filter_);
            g_dbus_connection_close_sync(monitor_, nullptr, nullptr);
            g_object_unref(monitor_);
        }
        if (asker_) g_object_unref(asker_);
    }
    AccessibilityBusMonitor(const AccessibilityBusMonitor&) = delete;
    AccessibilityBusMonitor& operator=(const AccessibilityBusMonitor&) = delete;

    bool monitoring() {
        std::lock_guard lock(mutex_);
        return monitoring_;
    }

    // Waits until the monitor has seen every message the bus routed before this call: the bus hands a monitor
    // its messages in the order it routes them, so once a call of our own made now shows up, all that came
    // before it has. False when it did not show within `patience`.
    bool settle(std::chrono::milliseconds patience = std::chrono::seconds(5)) {
        if (!asker_ || !monitoring()) return false;
        const std::string own = g_dbus_connection_get_unique_name(asker_);
        GVariant* reply = g_dbus_connection_call_sync(asker_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (!reply) return false;
        g_variant_unref(reply);
        std::unique_lock lock(mutex_);
        const auto marker = [&] {
            return std::find_if(seen_.begin(), seen_.end(),
                                [&](const Seen& seen) { return seen.sender == own && seen.kind == "GetId"; });
        };
        if (!arrived_.wait_for(lock, patience, [&] { return marker() != seen_.end(); })) return false;
        seen_.erase(marker());
        return true;
    }

    // What was seen since the last take.
    std::vector<Seen> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(seen_, {});
    }

    // The process behind a unique name of the bus, asked once; nothing for a name that is gone.
    std::optional<pid_t> process_of(const std::string& name) {
        if (name.empty() || name.front() != ':') return std::nullopt;
        if (const auto known = processes_.find(name); known != processes_.end()) return known->second;
        GVariant* reply = g_dbus_connection_call_sync(
            asker_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        std::optional<pid_t> pid;
        if (reply) {
            guint32 read = 0;
            g_variant_get(reply, "(u)", &read);
            g_variant_unref(reply);
            pid = pid_t(read);
        }
        processes_[name] = pid;
        return pid;
    }

  private:
    // On the connection's worker thread. Once monitoring, no message reaches the connection's own handling,
    // which would answer the calls meant for others.
    static GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
        auto* self = static_cast<AccessibilityBusMonitor*>(data);
        if (!incoming) return message;
        const auto at = Clock::now();
        const auto text = [](const gchar* value) { return std::string(value ? value : ""); };
        std::lock_guard lock(self->mutex_);
        if (!self->monitoring_) {
            // Calls meant for others come from the moment the bus makes this a monitor, before its answer
            // is read: the connection's own handling would answer them, and the bus ends a monitor that
            // sends anything.
            if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
            g_object_unref(message);
            return nullptr;
        }
        Seen seen{at,
                  text(g_dbus_message_get_sender(message)),
                  text(g_dbus_message_get_destination(message)),
                  text(g_dbus_message_get_path(message)),
                  {},
                  {},
                  g_dbus_message_get_serial(message),
                  g_dbus_message_get_reply_serial(message)};
        if (g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            seen.kind = text(g_dbus_message_get_member(message));
            if (text(g_dbus_message_get_interface(message)) == "org.freedesktop.DBus.Properties") {
                seen.kind = "Properties." + seen.kind;
                GVariant* body = g_dbus_message_get_body(message);
                if (body && g_variant_is_of_type(body, G_VARIANT_TYPE("(ss)"))) {
                    const gchar* name = nullptr;
                    g_variant_get(body, "(&s&s)", nullptr, &name);
                    seen.property = text(name);
                }
            }
        }
        self->seen_.push_back(std::move(seen));
        self->arrived_.notify_all();
        g_object_unref(message);
        return nullptr;
    }

    GDBusConnection* monitor_ = nullptr;
    GDBusConnection* asker_ = nullptr;  // a monitor may not ask anything itself
    guint filter_ = 0;
    std::mutex mutex_;
    std::condition_variable arrived_;
    bool monitoring_ = false;
    std::vector<Seen> seen_;
    std::map<std::string, std::optional<pid_t>> processes_;
};

}  // namespace pelliquart::testing
