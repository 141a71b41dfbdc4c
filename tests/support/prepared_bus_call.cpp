// Test helper: one method call on the session bus, prepared ahead so that making it costs only the message.
// Connects first and prints "ready", then waits for a line on its standard input and makes the call; exits 0
// when the call was answered without an error. The end-to-end tests time a quit from the moment they make it.
// Usage: prepared_bus_call <destination> <object path> <interface.method> <arguments as a GVariant tuple>
#include <gio/gio.h>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: prepared_bus_call <destination> <path> <interface.method> <arguments>\n", stderr);
        return 2;
    }
    const std::string member = argv[3];
    const auto dot = member.rfind('.');
    if (dot == std::string::npos) {
        std::fputs("prepared bus call: the method is named as interface.method\n", stderr);
        return 2;
    }
    GError* error = nullptr;
    GVariant* arguments = g_variant_parse(nullptr, argv[4], nullptr, nullptr, &error);
    if (!arguments) {
        std::fprintf(stderr, "prepared bus call: %s\n", error->message);
        return 2;
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "prepared bus call: no session bus: %s\n", error->message);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    std::string line;
    if (!std::getline(std::cin, line)) return 1;
    GVariant* reply = g_dbus_connection_call_sync(bus, argv[1], argv[2], member.substr(0, dot).c_str(),
                                                  member.substr(dot + 1).c_str(), arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
        std::fprintf(stderr, "prepared bus call: %s\n", error->message);
        return 1;
    }
    g_variant_unref(reply);
    g_object_unref(bus);
    return 0;
}
