/*
 * Watches session bus traffic for quit calls from a GDBus filter on the bus worker thread. The
 * constructor starts an asynchronous g_bus_get, and bus_reached adds look_at_message as a filter
 * once the connection arrives, unless the watch has already ended. The State is shared through
 * heap-held shared_ptr copies, one per callback, so it lives on while a filter or signal handler
 * may still run. Its mutex guards the hook and targets the filter reads, which quit_action_added
 * and tray_quit_entry update from the main thread.
 */
#include "shell/gtk/quit_call_watch.h"

#include <cstring>
#include <mutex>

#include "log/log.h"

namespace pelliquart::shell {

struct QuitCallWatch::State {
    // Held by the filter while it compares and calls the hook, by the main thread while it changes them.
    std::mutex mutex;
    std::function<void()> on_quit_call;
    std::string actions_path;
    bool quit_action = false;
    std::string tray_menu_path;
    std::int32_t tray_quit_item = -1;
    // Main thread only.
    GAction* action = nullptr;
    gulong enabled_handler = 0;
    GDBusConnection* connection = nullptr;
    guint filter = 0;
    // Set by the destructor so that a connection arriving afterwards is released instead of
    // filtered.
    bool ended = false;
};

namespace {

constexpr std::string_view watch_target = "pelliquart_lib::shell";

bool equal(const char* text, std::string_view expected) {
    return text != nullptr && std::string_view(text) == expected;
}

// GTK refuses a parameter for the parameterless action: such a call quits nothing.
bool activates_quit(GVariant* body) {
    // The body must have exactly the Activate shape (action name, array of parameters, platform
    // data); any other shape counts as no quit.
    if (!g_variant_is_of_type(body, G_VARIANT_TYPE("(sava{sv})"))) return false;
    const char* action = nullptr;
    g_variant_get_child(body, 0, "&s", &action);
    GVariant* parameters = g_variant_get_child_value(body, 1);
    // Example: Activate("quit", [<true>], {}) has one parameter and is not a quit;
    // Activate("quit", [], {}) is.
    const bool none = g_variant_n_children(parameters) == 0;
    g_variant_unref(parameters);
    return none && equal(action, "quit");
}

void follow_enabled(GObject* action, GParamSpec*, gpointer data) {
    auto& state = **static_cast<std::shared_ptr<QuitCallWatch::State>*>(data);
    std::lock_guard lock(state.mutex);
    // Keeps quit_action in step, so a disabled action's calls stop counting, as GTK would refuse
    // them.
    state.quit_action = g_action_get_enabled(G_ACTION(action));
}

bool clicks(GVariant* event, std::int32_t item) {
    std::int32_t id = -1;
    const char* kind = nullptr;
    g_variant_get(event, "(i&s@vu)", &id, &kind, nullptr, nullptr);
    return id == item && equal(kind, "clicked");
}

bool clicks_tray_item(GDBusMessage* message, GVariant* body, std::int32_t item) {
    const char* member = g_dbus_message_get_member(message);
    // A single event arrives as Event and a batch as EventGroup; each is checked against its
    // signature before it is read.
    if (equal(member, "Event"))
        return g_variant_is_of_type(body, G_VARIANT_TYPE("(isvu)")) && clicks(body, item);
    if (!equal(member, "EventGroup") || !g_variant_is_of_type(body, G_VARIANT_TYPE("(a(isvu))")))
        return false;
    GVariant* events = g_variant_get_child_value(body, 0);
    bool found = false;
    // Stops at the first click on the item, so one message triggers the hook at most once, however
    // many clicks it carries.
    for (gsize index = 0; index < g_variant_n_children(events) && !found; ++index) {
        GVariant* event = g_variant_get_child_value(events, index);
        found = clicks(event, item);
        g_variant_unref(event);
    }
    g_variant_unref(events);
    return found;
}

GDBusMessage* look_at_message(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    auto& state = **static_cast<std::shared_ptr<QuitCallWatch::State>*>(data);
    std::lock_guard lock(state.mutex);
    // After the destructor cleared the hook, messages pass through without being checked.
    if (!state.on_quit_call) return message;
    // Built from the locked state on each message, so a change from the main thread applies from
    // the next message on; the string_view members point into the state and are only used while
    // the lock is held.
    const QuitCallTargets targets{state.actions_path, state.quit_action, state.tray_menu_path,
                                  state.tray_quit_item};
    if (is_quit_call(message, incoming, targets)) state.on_quit_call();
    return message;
}

void bus_reached(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<QuitCallWatch::State>> owned(
        static_cast<std::shared_ptr<QuitCallWatch::State>*>(data));
    GError* failure = nullptr;
    GDBusConnection* connection = g_bus_get_finish(result, &failure);
    auto& state = **owned;
    if (!connection) {
        if (!g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            logging::warn(watch_target, "Quit calls are not watched: no session bus: {}", failure->message);
        g_clear_error(&failure);
        return;
    }
    // The watch may have ended after the connection was made but before this ran; then the
    // connection is released and no filter is added.
    if (state.ended) {
        g_object_unref(connection);
        return;
    }
    state.connection = connection;
    // The filter keeps the state alive for as long as it may still run, which can be a little after its
    // removal.
    state.filter = g_dbus_connection_add_filter(
        connection, look_at_message, new std::shared_ptr<QuitCallWatch::State>(*owned),
        +[](gpointer kept) { delete static_cast<std::shared_ptr<QuitCallWatch::State>*>(kept); });
}

}  // namespace

bool is_quit_call(GDBusMessage* message, bool incoming, const QuitCallTargets& targets) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
        return false;
    const char* interface = g_dbus_message_get_interface(message);
    const char* path = g_dbus_message_get_path(message);
    GVariant* body = g_dbus_message_get_body(message);
    if (body == nullptr) return false;
    // Activate calls count only once the Quit action is exported and enabled, and only at the
    // application's actions path.
    if (targets.quit_action && equal(interface, "org.gtk.Actions") &&
        equal(g_dbus_message_get_member(message), "Activate") && equal(path, targets.actions_path))
        return activates_quit(body);
    if (targets.tray_quit_item >= 0 && equal(interface, "com.canonical.dbusmenu") &&
        equal(path, targets.tray_menu_path))
        return clicks_tray_item(message, body, targets.tray_quit_item);
    return false;
}

QuitCallWatch::QuitCallWatch(std::string actions_path, std::function<void()> on_quit_call)
    : state_(std::make_shared<State>()), cancellable_(g_cancellable_new()) {
    state_->actions_path = std::move(actions_path);
    state_->on_quit_call = std::move(on_quit_call);
    // The heap copy of the shared_ptr keeps the state alive until bus_reached runs and frees it.
    g_bus_get(G_BUS_TYPE_SESSION, cancellable_, bus_reached, new std::shared_ptr<State>(state_));
}

QuitCallWatch::~QuitCallWatch() {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    {
        // Waits out a call of the hook under way; none starts after.
        std::lock_guard lock(state_->mutex);
        state_->on_quit_call = nullptr;
    }
    state_->ended = true;
    if (state_->action) {
        g_signal_handler_disconnect(state_->action, state_->enabled_handler);
        g_object_unref(state_->action);
        state_->action = nullptr;
    }
    if (state_->connection) {
        g_dbus_connection_remove_filter(state_->connection, state_->filter);
        g_object_unref(state_->connection);
        state_->connection = nullptr;
    }
}

void QuitCallWatch::quit_action_added(GAction* action) {
    // A second call replaces the watched action: the old handler and reference go first, so only
    // one action is followed.
    if (state_->action) {
        g_signal_handler_disconnect(state_->action, state_->enabled_handler);
        g_object_unref(state_->action);
    }
    state_->action = G_ACTION(g_object_ref(action));
    state_->enabled_handler = g_signal_connect_data(
        action, "notify::enabled", G_CALLBACK(follow_enabled), new std::shared_ptr<State>(state_),
        +[](gpointer kept, GClosure*) { delete static_cast<std::shared_ptr<State>*>(kept); },
        GConnectFlags(0));
    // The current value is taken at once, since notify::enabled reports only later changes.
    std::lock_guard lock(state_->mutex);
    state_->quit_action = g_action_get_enabled(action);
}

void QuitCallWatch::tray_quit_entry(std::string menu_path, std::int32_t item) {
    // Locked because the filter reads the path and id on the worker thread; an id below 0 turns
    // the tray check off.
    std::lock_guard lock(state_->mutex);
    state_->tray_menu_path = std::move(menu_path);
    state_->tray_quit_item = item;
}

}  // namespace pelliquart::shell
