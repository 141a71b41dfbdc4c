#include "shell/gtk/session_bus_actions.h"

#include "log/log.h"

namespace pelliquart::shell {
namespace {

constexpr std::string_view bus_target = "pelliquart_lib::shell";

bool path_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string action_object_path(std::string_view identifier) {
    std::string path = "/";
    for (const char c : identifier) {
        if (c == '.') {
            path += '/';
            continue;
        }
        path += path_character(c) ? c : '_';
    }
    return path;
}

SessionBusActions::SessionBusActions(std::string_view identifier)
    : group_(g_simple_action_group_new()), object_path_(action_object_path(identifier)) {
    const std::string name(identifier);
    if (!g_application_id_is_valid(name.c_str()) || !g_variant_is_object_path(object_path_.c_str())) {
        logging::warn(bus_target, "The menu's actions are not on the session bus: \"{}\" is not a bus name",
                      name);
        return;
    }
    // Another running copy may hold the name; the actions are then still reachable at this process's own
    // address on the bus.
    owner_id_ = g_bus_own_name(G_BUS_TYPE_SESSION, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                               bus_acquired, nullptr, name_lost, this, nullptr);
}

SessionBusActions::~SessionBusActions() {
    if (owner_id_ != 0) g_bus_unown_name(owner_id_);
    if (connection_ != nullptr) {
        if (export_id_ != 0) g_dbus_connection_unexport_action_group(connection_, export_id_);
        g_object_unref(connection_);
    }
    g_object_unref(group_);
}

void SessionBusActions::bus_acquired(GDBusConnection* connection, const gchar*, gpointer data) {
    auto& self = *static_cast<SessionBusActions*>(data);
    GError* failure = nullptr;
    const guint id = g_dbus_connection_export_action_group(connection, self.object_path_.c_str(),
                                                           G_ACTION_GROUP(self.group_), &failure);
    if (id == 0) {
        logging::warn(bus_target, "The menu's actions are not on the session bus: {}",
                      failure ? failure->message : "the export failed");
        g_clear_error(&failure);
        return;
    }
    self.connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
    self.export_id_ = id;
}

void SessionBusActions::name_lost(GDBusConnection* connection, const gchar* name, gpointer) {
    if (connection == nullptr) {
        logging::warn(bus_target, "The menu's actions are not on the session bus: no session bus");
        return;
    }
    logging::debug(bus_target, "Bus name {} is held by another process", name);
}

}  // namespace pelliquart::shell
