#include "shell/gtk/dbus_notifier.h"

#include <gio/gio.h>

#include <atomic>
#include <memory>

namespace pelliquart::shell {

namespace {

// The answer's handler, handed from the posting thread to the main loop. GLib makes that hand-over under
// locks that the thread checker cannot see; the release and acquire of `handed_over` are one it can.
struct PendingPost {
    explicit PendingPost(PostDone done) : done(std::move(done)) {
        handed_over.store(true, std::memory_order_release);
    }
    PostDone done;
    std::atomic<bool> handed_over{false};
};

}  // namespace

DbusNotifier::DbusNotifier(std::string app_name, std::chrono::milliseconds time_limit)
    : app_name_(std::move(app_name)), time_limit_(time_limit) {
    GError* failure = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
    if (bus_ == nullptr) {
        bus_failure_ = std::string("the session bus is not available: ") + (failure ? failure->message : "");
        g_clear_error(&failure);
    }
}

DbusNotifier::~DbusNotifier() {
    if (bus_ != nullptr) g_object_unref(bus_);
}

void DbusNotifier::post(const Notification& notification, PostDone done) {
    if (bus_ == nullptr) return done(std::unexpected(bus_failure_));
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    GVariant* arguments =
        g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, "", notification.title.c_str(),
                      notification.body ? notification.body->c_str() : "", &actions, &hints, -1);
    // Called from a thread without a main context of its own (the worker pool), the answer is delivered on
    // the main loop; the caller never waits for it.
    g_dbus_connection_call(
        bus_, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify", arguments, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<gint>(time_limit_.count()), nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<PendingPost> pending(static_cast<PendingPost*>(data));
            pending->handed_over.load(std::memory_order_acquire);
            auto& done = pending->done;
            GError* failure = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
            if (reply != nullptr) {
                g_variant_unref(reply);
                done({});
                return;
            }
            std::string message =
                failure ? failure->message : "the notification service refused the notification";
            g_clear_error(&failure);
            done(std::unexpected(std::move(message)));
        },
        new PendingPost(std::move(done)));
}

}  // namespace pelliquart::shell
