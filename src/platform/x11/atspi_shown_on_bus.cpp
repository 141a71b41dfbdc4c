#include "platform/x11/private/atspi_shown_on_bus.h"

namespace pelliquart::platform::x11::atspi {
namespace {

constexpr const char* showing_event = "object:state-changed:showing";
constexpr const char* registry_path = "/org/a11y/atspi/registry";
constexpr const char* registry_interface = "org.a11y.atspi.Registry";

}  // namespace

ShownOnBus::~ShownOnBus() {
    if (bus_) {
        if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        GVariant* reply =
            g_dbus_connection_call_sync(bus_, desktop.bus.c_str(), registry_path, registry_interface,
                                        "DeregisterEvent", g_variant_new("(s)", showing_event), nullptr,
                                        G_DBUS_CALL_FLAGS_NO_AUTO_START, call_limit_ms, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
    if (context_) {
        // Signals already queued for the context are let go before it is.
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_unref(context_);
    }
}

void ShownOnBus::listen() {
    listening_ = true;
    bus_ = open_accessibility_bus();
    if (!bus_) return;
    context_ = g_main_context_new();
    // The signals come to the context that is the thread's default as they are subscribed to.
    g_main_context_push_thread_default(context_);
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, nullptr, "org.a11y.atspi.Event.Object", "StateChanged", nullptr, "showing",
        G_DBUS_SIGNAL_FLAGS_NONE, on_state_changed, this, nullptr);
    g_main_context_pop_thread_default(context_);
    // Applications tell a change only once some listener has asked for it.
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, desktop.bus.c_str(), registry_path, registry_interface,
                                    "RegisterEvent", g_variant_new("(s)", showing_event), nullptr,
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, call_limit_ms, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

void ShownOnBus::on_state_changed(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*,
                                  const gchar*, GVariant* parameters, gpointer data) {
    auto* self = static_cast<ShownOnBus*>(data);
    if (!sender || !path || g_variant_n_children(parameters) < 2) return;
    GVariant* detail = g_variant_get_child_value(parameters, 1);
    const bool showing =
        g_variant_is_of_type(detail, G_VARIANT_TYPE_INT32) && g_variant_get_int32(detail) != 0;
    g_variant_unref(detail);
    if (self->heard_.size() >= max_heard) return;
    self->heard_.push_back({{sender, path}, showing, std::nullopt});
}

std::vector<ShownOnBus::Told> ShownOnBus::look() {
    if (!listening_) listen();
    if (!context_) return {};
    while (g_main_context_iteration(context_, FALSE)) {
    }
    std::vector<Told> told = std::move(heard_);
    heard_.clear();
    if (told.empty()) return told;
    CallBatch batch;
    std::vector<std::optional<std::size_t>> roles;
    for (auto& each : told) {
        if (!each.showing) {
            roles.push_back(std::nullopt);
            continue;
        }
        each.role = known_role(each.object);
        roles.push_back(each.role ? std::nullopt
                                  : std::optional(batch.add(each.object, accessible_interface, "GetRole",
                                                            nullptr, "(u)")));
    }
    for (std::size_t index = 0; index < told.size(); ++index) {
        if (!roles[index]) continue;
        told[index].role = role_from(batch.take(*roles[index]));
        if (told[index].role) remember_role(told[index].object, *told[index].role);
    }
    return told;
}

std::optional<std::uint32_t> ShownOnBus::known_role(const ObjectRef& object) const {
    const auto known = roles_.find(object.bus + ' ' + object.path);
    if (known == roles_.end()) return std::nullopt;
    return known->second;
}

void ShownOnBus::remember_role(const ObjectRef& object, std::uint32_t role) {
    auto key = object.bus + ' ' + object.path;
    if (roles_.contains(key)) return;
    if (role_order_.size() >= max_roles_kept) {
        roles_.erase(role_order_.front());
        role_order_.pop_front();
    }
    roles_.emplace(key, role);
    role_order_.push_back(std::move(key));
}

}  // namespace pelliquart::platform::x11::atspi
