/*
 * Exports a GSimpleActionGroup on the session bus at a path made from the application identifier;
 * the constructor exports it once and the destructor unexports it, and without a connection or
 * after a failed export the group is only used locally.
 */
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
    // Example: "org.my-app.Tool" becomes "/org/my_app/Tool"; each '.' starts a new element and the
    // '-' is replaced.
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

SessionBusActions::SessionBusActions(std::string_view identifier, GDBusConnection* connection)
    : group_(g_simple_action_group_new()), object_path_(action_object_path(identifier)) {
    if (connection == nullptr) return;
    // An identifier like "a..b", or one ending in '.', gives an empty element, which this check
    // rejects.
    if (!g_variant_is_object_path(object_path_.c_str())) {
        logging::warn(bus_target, "The menu's actions are not on the session bus: \"{}\" is not a bus name",
                      identifier);
        return;
    }
    GError* failure = nullptr;
    const guint id = g_dbus_connection_export_action_group(connection, object_path_.c_str(),
                                                           G_ACTION_GROUP(group_), &failure);
    if (id == 0) {
        logging::warn(bus_target, "The menu's actions are not on the session bus: {}",
                      failure ? failure->message : "the export failed");
        g_clear_error(&failure);
        return;
    }
    // The connection is referenced only after a successful export, so the destructor unexports
    // just what was exported.
    connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
    export_id_ = id;
}

SessionBusActions::~SessionBusActions() {
    if (connection_ != nullptr) {
        g_dbus_connection_unexport_action_group(connection_, export_id_);
        g_object_unref(connection_);
    }
    g_object_unref(group_);
}

}  // namespace pelliquart::shell
