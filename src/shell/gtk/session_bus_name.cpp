/*
 * Holds the application's name on the session bus and serves or calls the Present method beside
 * it. request connects once through connect_within, which runs g_bus_get on a private main context
 * bounded by a deadline, and then asks for the name with RequestName. ask_holder_to_present calls
 * the current holder and sorts a failure into Refused, Unanswered or HolderGone. serve_present
 * registers the Present object on the same connection, and the destructor stops serving before it
 * releases a name it owns.
 */
#include "shell/gtk/session_bus_name.h"

#include <fmt/format.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <expected>
#include <memory>

#include "log/log.h"
#include "shell/gtk/session_bus_actions.h"

namespace pelliquart::shell {
namespace {

constexpr std::string_view bus_target = "pelliquart_lib::shell";

// The bus's answers to RequestName and the flag that keeps a refused request out of the queue.
constexpr guint32 do_not_queue = 4;
constexpr guint32 primary_owner = 1;
constexpr guint32 already_owner = 4;

int milliseconds(std::chrono::milliseconds limit) {
    // A limit of 0 or below becomes 1 ms, so the timeout passed to GDBus is always positive.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(limit.count(), 1));
}

std::string failure_text(GError* failure) {
    // Takes ownership of the error and frees it, so callers must not use it afterwards.
    std::string text = failure != nullptr ? failure->message : "no answer";
    g_clear_error(&failure);
    return text;
}

struct Connecting {
    GDBusConnection* connection = nullptr;
    GError* failure = nullptr;
    // Set by bus_reached whether or not a connection came, which ends the wait loop.
    bool done = false;
};

void bus_reached(GObject*, GAsyncResult* result, gpointer data) {
    // The shared_ptr copy keeps Connecting alive even when connect_within has already returned at
    // its deadline.
    std::unique_ptr<std::shared_ptr<Connecting>> owned(static_cast<std::shared_ptr<Connecting>*>(data));
    auto& connecting = **owned;
    connecting.connection = g_bus_get_finish(result, &connecting.failure);
    connecting.done = true;
}

gboolean wake(gpointer) {
    // Does nothing; it only wakes the blocking iteration so the deadline is checked every 20 ms.
    return G_SOURCE_CONTINUE;
}

// GLib's own connect waits without a bound for a bus that accepts the connection but never answers: the
// connection is made on a context of its own, which is given up on at the limit (what it still holds then
// stays unreleased, as the process goes on without it).
std::expected<GDBusConnection*, std::string> connect_within(std::chrono::milliseconds limit) {
    GMainContext* context = g_main_context_new();
    // Pushing the context makes g_bus_get deliver its result there, not on the caller's default
    // context.
    g_main_context_push_thread_default(context);
    auto connecting = std::make_shared<Connecting>();
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, bus_reached, new std::shared_ptr<Connecting>(connecting));
    GSource* ticker = g_timeout_source_new(20);
    g_source_set_callback(ticker, wake, nullptr, nullptr);
    g_source_attach(ticker, context);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Example: with a 500 ms limit and a silent bus, the loop wakes about 25 times on the ticker
    // and then gives up with done still false.
    while (!connecting->done && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(context, TRUE);
    g_source_destroy(ticker);
    g_source_unref(ticker);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (!connecting->done) return std::unexpected(fmt::format("no answer within {} ms", limit.count()));
    if (connecting->connection == nullptr) return std::unexpected(failure_text(connecting->failure));
    return connecting->connection;
}

bool error_is(GError* failure, GDBusError code) {
    return g_error_matches(failure, G_DBUS_ERROR, code);
}

std::string refusal_error(std::string_view interface) {
    return std::string(interface) + ".Refused";
}

void present_called(GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& present = *static_cast<std::function<bool(std::uint32_t)>*>(data);
    // Any other method on the object, or a call after stop_serving cleared the function, gets
    // UnknownMethod.
    if (std::string_view(method) != "Present" || !present) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   "No such method");
        return;
    }
    guint32 user_time = 0;
    // The introspection data declares one u argument, so GDBus passes only calls with that
    // signature to this handler.
    g_variant_get(parameters, "(u)", &user_time);
    if (present(user_time)) return g_dbus_method_invocation_return_value(invocation, nullptr);
    // The refusal is an error named "<interface>.Refused", which ask_holder_to_present on the
    // other side leaves as Refused.
    g_dbus_method_invocation_return_dbus_error(invocation, refusal_error(interface).c_str(),
                                               "The window is not brought forward now");
}

const GDBusInterfaceVTable present_vtable = {present_called, nullptr, nullptr, {}};

}  // namespace

std::string running_copy_interface(std::string_view identifier) {
    return std::string(identifier) + ".RunningCopy";
}

SessionBusName::SessionBusName(std::string identifier)
    : identifier_(std::move(identifier)),
      object_path_(action_object_path(identifier_)),
      interface_(running_copy_interface(identifier_)) {}

SessionBusName::~SessionBusName() {
    stop_serving();
    if (connection_ == nullptr) return;
    if (owned_) {
        GError* failure = nullptr;
        // Waits at most 1000 ms; the reply and any error are discarded.
        GVariant* released = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "ReleaseName", g_variant_new("(s)", identifier_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 1000,
            nullptr, &failure);
        if (released != nullptr) g_variant_unref(released);
        g_clear_error(&failure);
    }
    g_object_unref(connection_);
}

NameAnswer SessionBusName::request(std::chrono::milliseconds limit) {
    // An identifier GApplication would reject is answered NoBus without touching the bus.
    if (!g_application_id_is_valid(identifier_.c_str()))
        return {NameRequest::NoBus, fmt::format("\"{}\" is not a bus name", identifier_)};
    // A later call reuses the connection already made, so only the name request is repeated.
    if (connection_ == nullptr) {
        auto connected = connect_within(limit);
        if (!connected) return {NameRequest::NoBus, connected.error()};
        connection_ = *connected;
    }
    GError* failure = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", identifier_.c_str(), do_not_queue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, milliseconds(limit), nullptr, &failure);
    // A failed or timed-out RequestName is reported as NoBus with GDBus's message.
    if (answer == nullptr) return {NameRequest::NoBus, failure_text(failure)};
    guint32 reply = 0;
    g_variant_get(answer, "(u)", &reply);
    g_variant_unref(answer);
    // Any other reply counts as HeldElsewhere.
    owned_ = reply == primary_owner || reply == already_owner;
    return {owned_ ? NameRequest::Owned : NameRequest::HeldElsewhere, {}};
}

PresentAnswer SessionBusName::ask_holder_to_present(std::uint32_t user_time,
                                                    std::chrono::milliseconds limit) {
    if (connection_ == nullptr) return {PresentRequest::HolderGone, "not connected to the session bus"};
    GError* failure = nullptr;
    GVariant* answer =
        g_dbus_connection_call_sync(connection_, identifier_.c_str(), object_path_.c_str(),
                                    interface_.c_str(), "Present", g_variant_new("(u)", user_time), nullptr,
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, milliseconds(limit), nullptr, &failure);
    if (answer != nullptr) {
        g_variant_unref(answer);
        return {PresentRequest::Presented, {}};
    }
    // Any error not matched below, a Refused error from the holder's handler among them, stays
    // Refused.
    PresentRequest request = PresentRequest::Refused;
    if (g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        request = PresentRequest::Unanswered;
    else if (error_is(failure, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
             error_is(failure, G_DBUS_ERROR_NAME_HAS_NO_OWNER) || error_is(failure, G_DBUS_ERROR_NO_REPLY))
        // NoReply comes from the bus itself when the holder disconnects with the call unanswered.
        request = PresentRequest::HolderGone;
    return {request, failure_text(failure)};
}

void SessionBusName::serve_present(std::function<bool(std::uint32_t)> present) {
    present_ = std::move(present);
    // present_ is replaced even when already registered, so a second call only swaps the function
    // the handler calls.
    if (connection_ == nullptr || registration_ != 0) return;
    const std::string xml = fmt::format(
        "<node><interface name='{}'><method name='Present'><arg type='u' name='user_time' direction='in'/>"
        "</method></interface></node>",
        interface_);
    GError* failure = nullptr;
    // Kept until stop_serving, since the registered object uses the interface info it holds.
    introspection_ = g_dbus_node_info_new_for_xml(xml.c_str(), &failure);
    if (introspection_ == nullptr) {
        logging::warn(bus_target, "Other launches cannot reach this copy: {}", failure_text(failure));
        return;
    }
    registration_ =
        g_dbus_connection_register_object(connection_, object_path_.c_str(), introspection_->interfaces[0],
                                          &present_vtable, &present_, nullptr, &failure);
    if (registration_ == 0)
        logging::warn(bus_target, "Other launches cannot reach this copy: {}", failure_text(failure));
}

void SessionBusName::stop_serving() {
    // Each step resets its field, so a second call, such as the destructor's after an explicit
    // one, does nothing more.
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
    registration_ = 0;
    if (introspection_ != nullptr) g_dbus_node_info_unref(introspection_);
    introspection_ = nullptr;
    present_ = nullptr;
}

std::uint32_t launch_user_time() {
    GdkDisplay* display = gdk_display_get_default();
    // Without an X11 display there is no X user time, so 0 lets the holder take its own.
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return 0;
    // GDK read the launch's time from its start-up notification when it opened the display, and no event
    // has changed it yet.
    return gdk_x11_display_get_user_time(display);
}

void launch_complete() {
    gdk_notify_startup_complete();
    // Flushing sends the completion message now, before the process goes on or exits.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

}  // namespace pelliquart::shell
