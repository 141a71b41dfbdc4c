// Test helper: a stand-in screen-saver service on the session bus that takes a keep-awake request and then
// never answers again: Inhibit is answered with a cookie, every later call (UnInhibit above all) is held
// unanswered until the helper ends. Prints "ready" once it owns its name, then "<method>" for each call it
// receives. Ends on SIGTERM.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* introspection =
    R"(<node><interface name="org.freedesktop.ScreenSaver">)"
    R"(<method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/>)"
    R"(<arg type="u" direction="out"/></method>)"
    R"(<method name="UnInhibit"><arg type="u" direction="in"/></method>)"
    R"(</interface></node>)";

std::vector<GDBusMethodInvocation*> held;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
             GDBusMethodInvocation* invocation, gpointer) {
    std::printf("%s\n", method);
    std::fflush(stdout);
    if (std::strcmp(method, "Inhibit") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 42u));
        return;
    }
    held.push_back(invocation);
}

}  // namespace

int main() {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "silent screen saver: no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/ScreenSaver", node->interfaces[0], &vtable,
                                      nullptr, nullptr, nullptr);
    g_bus_own_name_on_connection(
        bus, "org.freedesktop.ScreenSaver", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer) {
            std::puts("ready");
            std::fflush(stdout);
        },
        +[](GDBusConnection*, const gchar*, gpointer) {
            std::fputs("silent screen saver: the name is taken\n", stderr);
        },
        nullptr, nullptr);
    g_unix_signal_add(
        SIGTERM,
        +[](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop);
    g_main_loop_run(loop);
    for (auto* invocation : held)
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "over");
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_loop_unref(loop);
    return 0;
}
