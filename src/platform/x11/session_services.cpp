// Power assertions, process table, executable path and system tools; see private/session_services.h.
#include "platform/x11/private/session_services.h"

#include <X11/extensions/scrnsaver.h>
#include <gio/gio.h>
#include <sys/wait.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <utility>

#include "model/utf8.h"

namespace pelliquart::platform::x11 {
namespace {

// 2 s for a screen-saver service to answer; 5 s for a file manager, which the bus may have to start first.
constexpr int screen_saver_timeout_ms = 2000;
constexpr int file_manager_timeout_ms = 5000;

struct ErrorText {
    GError* error = nullptr;
    ~ErrorText() {
        if (error) g_error_free(error);
    }
    std::string text() const { return error && error->message ? error->message : "unknown error"; }
    // The error's D-Bus name (or its domain and code when it did not come over the bus), then its message.
    std::string coded_text() const {
        if (!error) return "unknown error";
        gchar* remote = g_dbus_error_get_remote_error(error);
        std::string code =
            remote ? remote
                   : std::string(g_quark_to_string(error->domain)) + " " + std::to_string(error->code);
        g_free(remote);
        g_dbus_error_strip_remote_error(error);
        return code + " (" + (error->message ? error->message : "") + ")";
    }
};

struct BusReply {
    GVariant* value = nullptr;
    BusReply() = default;
    BusReply(BusReply&& other) noexcept : value(std::exchange(other.value, nullptr)) {}
    BusReply(const BusReply&) = delete;
    BusReply& operator=(const BusReply&) = delete;
    ~BusReply() {
        if (value) g_variant_unref(value);
    }
};

// The shared session-bus connection of the process, or the reason there is none.
std::expected<GDBusConnection*, std::string> session_bus() {
    ErrorText error;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error.error);
    if (!bus) return std::unexpected(error.coded_text());
    return bus;
}

std::expected<BusReply, std::string> call_bus(const char* name, const char* path, const char* interface,
                                              const char* method, GVariant* arguments, const char* reply_type,
                                              int timeout_ms) {
    auto bus = session_bus();
    if (!bus) {
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        return std::unexpected(bus.error());
    }
    ErrorText error;
    BusReply reply;
    reply.value = g_dbus_connection_call_sync(*bus, name, path, interface, method, arguments,
                                              reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error.error);
    g_object_unref(*bus);
    if (!reply.value) return std::unexpected(error.coded_text());
    return reply;
}

std::vector<gchar*> c_argv(const std::vector<std::string>& argv) {
    std::vector<gchar*> result;
    for (const auto& argument : argv)
        result.push_back(const_cast<gchar*>(argument.c_str()));
    result.push_back(nullptr);
    return result;
}

}  // namespace

PowerAssertions::~PowerAssertions() {
    std::vector<std::uint32_t> ids;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, assertion] : assertions_)
            ids.push_back(id);
    }
    for (auto id : ids)
        release(id);
}

std::expected<std::uint32_t, std::string> PowerAssertions::create(std::string_view reason) {
    const char* application = g_get_prgname() ? g_get_prgname() : "pelliquart";
    const std::string reason_text(reason);
    auto reply = call_bus(
        "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
        "Inhibit", g_variant_new("(ss)", application, reason_text.c_str()), "(u)", screen_saver_timeout_ms);
    Assertion assertion{Kind::BusInhibit, 0};
    if (reply) {
        g_variant_get(reply->value, "(u)", &assertion.cookie);
    } else {
        // No screen-saver service on the bus: ask the X server itself to hold off its saver and power saving.
        std::lock_guard lock(connection_->mutex);
        int event_base = 0;
        int error_base = 0;
        if (!XScreenSaverQueryExtension(connection_->display, &event_base, &error_base)) {
            return std::unexpected(reply.error() + "; the X display offers no screen-saver extension");
        }
        XScreenSaverSuspend(connection_->display, True);
        XSync(connection_->display, False);
        if (take_x_error(connection_->display) != 0) {
            return std::unexpected(reply.error() + "; the X display refused to suspend its screen saver");
        }
        assertion.kind = Kind::ScreenSaverSuspend;
    }
    std::lock_guard lock(mutex_);
    const std::uint32_t id = next_id_++;
    if (next_id_ == 0) next_id_ = 1;
    assertions_[id] = assertion;
    return id;
}

std::optional<PowerAssertions::Assertion> PowerAssertions::take(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    auto found = assertions_.find(id);
    if (found == assertions_.end()) return std::nullopt;
    const Assertion assertion = found->second;
    assertions_.erase(found);
    return assertion;
}

bool PowerAssertions::resume_screen_saver() {
    std::lock_guard lock(connection_->mutex);
    XScreenSaverSuspend(connection_->display, False);
    XSync(connection_->display, False);
    return take_x_error(connection_->display) == 0;
}

std::expected<void, std::string> PowerAssertions::release(std::uint32_t id) {
    const auto assertion = take(id);
    if (!assertion) return std::unexpected("No power assertion with id " + std::to_string(id));
    if (assertion->kind == Kind::BusInhibit) {
        auto reply = call_bus("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                              "org.freedesktop.ScreenSaver", "UnInhibit",
                              g_variant_new("(u)", assertion->cookie), nullptr, screen_saver_timeout_ms);
        if (!reply) return std::unexpected(reply.error());
        return {};
    }
    if (!resume_screen_saver())
        return std::unexpected(std::string("The X display refused to resume its screen saver"));
    return {};
}

void PowerAssertions::release_without_waiting(std::uint32_t id) {
    const auto assertion = take(id);
    if (!assertion) return;
    if (assertion->kind == Kind::ScreenSaverSuspend) {
        (void)resume_screen_saver();
        return;
    }
    auto bus = session_bus();
    if (!bus) return;
    // Without a reply handler the call goes out marked as expecting no reply; the flush hands it to the
    // connection's own thread at once. A service that drops its peers' requests when they leave the bus
    // ends the request anyway once this process has gone.
    g_dbus_connection_call(*bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver", "UnInhibit",
                           g_variant_new("(u)", assertion->cookie), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
    g_dbus_connection_flush(*bus, nullptr, nullptr, nullptr);
    g_object_unref(*bus);
}

std::expected<std::string, std::string> read_executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected(error.message());
    return path.string();
}

std::expected<std::vector<ProcessEntry>, std::string> read_process_table() {
    std::error_code error;
    std::filesystem::directory_iterator entries("/proc", error);
    if (error) return std::unexpected(error.message());
    std::vector<ProcessEntry> processes;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c); })) {
            continue;
        }
        // A process may end between the listing and the read; it is then simply left out.
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        if (!std::getline(comm, command)) continue;
        // The kernel keeps 15 bytes of a command's name, cutting wherever that falls.
        constexpr std::size_t kept_command_bytes = 15;
        processes.push_back(
            {static_cast<std::int32_t>(std::stol(name)),
             utf8_text(command, TextEncoding::Utf8,
                       command.size() >= kept_command_bytes ? TextEnd::Cut : TextEnd::Whole)});
    }
    std::sort(processes.begin(), processes.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return processes;
}

std::expected<ToolExit, std::string> run_tool_and_wait(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(std::string("No program given"));
    auto arguments = c_argv(argv);
    ErrorText error;
    gint status = 0;
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN);
    if (!g_spawn_sync(nullptr, arguments.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status,
                      &error.error)) {
        return std::unexpected(error.text());
    }
    return ToolExit{WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::expected<void, std::string> start_tool(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(std::string("No program given"));
    auto arguments = c_argv(argv);
    ErrorText error;
    // Without G_SPAWN_DO_NOT_REAP_CHILD the child runs under an intermediate process that exits at once, so
    // it never lingers as a zombie of ours.
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN);
    if (!g_spawn_async(nullptr, arguments.data(), nullptr, flags, nullptr, nullptr, nullptr, &error.error)) {
        return std::unexpected(error.text());
    }
    return {};
}

std::expected<void, std::string> show_in_file_manager(const std::string& path) {
    if (path.empty()) return std::unexpected(std::string("No path to show"));
    GFile* file = g_file_new_for_path(path.c_str());
    gchar* uri = g_file_get_uri(file);
    g_object_unref(file);
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri);
    g_free(uri);
    auto reply = call_bus("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                          "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""),
                          nullptr, file_manager_timeout_ms);
    if (reply) return {};
    // No file manager on the bus: open the folder that holds the item instead.
    const auto folder = std::filesystem::path(path).parent_path();
    return open_folder_once({"xdg-open", folder.empty() ? std::string(".") : folder.string()});
}

std::expected<void, std::string> open_folder_once(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(std::string("No program given"));
    // The opener may keep running as long as the window it opened (some desktops run the file manager in
    // its place): while one runs, another request is answered without starting a second.
    static std::mutex mutex;
    static GPid running = 0;
    std::lock_guard lock(mutex);
    if (running != 0) {
        int status = 0;
        const pid_t ended = ::waitpid(running, &status, WNOHANG);
        if (ended == 0) return {};
        running = 0;  // ended (and now reaped), or no longer a child of ours
    }
    auto arguments = c_argv(argv);
    ErrorText error;
    // The child is reaped by the next request rather than by an intermediate process, so that this process
    // knows when it has ended.
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN |
                                                G_SPAWN_DO_NOT_REAP_CHILD);
    GPid child = 0;
    if (!g_spawn_async(nullptr, arguments.data(), nullptr, flags, nullptr, nullptr, &child, &error.error)) {
        return std::unexpected(error.text());
    }
    running = child;
    return {};
}

}  // namespace pelliquart::platform::x11
