// Test helper: a service on a bus (the session bus unless told another), served from a thread of its own,
// that notes every call and answers from a table or a function; with the introspection of the desktop
// services the platform calls.
#pragma once

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelliquart::testing {

class FakeBusService {
  public:
    // Answers a method's call with its out arguments (a floating tuple, or nullptr for none).
    using Answer = std::function<GVariant*(const std::string& method)>;

    FakeBusService(const char* name, const char* path, const char* introspection)
        : FakeBusService("", name, path, introspection, {}) {}
    // On the bus at `address` (the session bus when empty); calls that are not refused go to `answer` when
    // one is given.
    FakeBusService(const std::string& address, const char* name, const char* path, const char* introspection,
                   Answer answer)
        : answer_(std::move(answer)) {
        GError* error = nullptr;
        gchar* bus = address.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error)
                                     : g_strdup(address.c_str());
        EXPECT_NE(bus, nullptr);
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        connection_ = g_dbus_connection_new_for_address_sync(
            bus,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(bus);
        EXPECT_NE(connection_, nullptr);
        // A test may end the bus under the service; that must not end the test's process.
        g_dbus_connection_set_exit_on_close(connection_, FALSE);
        node_ = g_dbus_node_info_new_for_xml(introspection, &error);
        static const GDBusInterfaceVTable vtable{&FakeBusService::on_call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection_, path, node_->interfaces[0], &vtable, this, nullptr,
                                          &error);
        GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus",
                                                      "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                      "RequestName", g_variant_new("(su)", name, 4u), nullptr,
                                                      G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        EXPECT_NE(reply, nullptr);
        if (reply) g_variant_unref(reply);
        g_main_context_pop_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        thread_ = std::thread([this] {
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
    }
    ~FakeBusService() {
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        g_dbus_node_info_unref(node_);
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    std::string unique_name() const { return g_dbus_connection_get_unique_name(connection_); }

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // From now on, calls of `method` are answered with the D-Bus error `error_name`.
    void refuse(std::string method, std::string error_name) {
        std::lock_guard lock(mutex_);
        refusals_[std::move(method)] = std::move(error_name);
    }

  private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* service = static_cast<FakeBusService*>(self);
        gchar* arguments = g_variant_print(parameters, FALSE);
        std::string refusal;
        {
            std::lock_guard lock(service->mutex_);
            service->calls_.push_back(std::string(method) + arguments);
            if (auto found = service->refusals_.find(method); found != service->refusals_.end()) {
                refusal = found->second;
            }
        }
        g_free(arguments);
        if (!refusal.empty()) {
            g_dbus_method_invocation_return_dbus_error(invocation, refusal.c_str(), "refused by the test");
            return;
        }
        if (service->answer_) {
            g_dbus_method_invocation_return_value(invocation, service->answer_(method));
            return;
        }
        if (std::string(method) == "Inhibit") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 4242u));
            return;
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    Answer answer_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::map<std::string, std::string> refusals_;
};

inline constexpr const char* screen_saver_interface = R"(<node><interface name="org.freedesktop.ScreenSaver">
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="u" direction="out"/></method>
  <method name="UnInhibit"><arg type="u" direction="in"/></method>
</interface></node>)";

}  // namespace pelliquart::testing
