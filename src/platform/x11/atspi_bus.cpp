#include "platform/x11/private/atspi_bus.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "model/utf8.h"

namespace pelliquart::platform::x11::atspi {

namespace {

// Kept to this file and read elsewhere through unanswered_calls(). Read directly from another file, it goes
// through the access wrapper of a thread-local that might need initialising; in the sanitized build GCC then
// checks the wrapper's address for null on the flags of an add that the linker turns into a lea, which sets
// none, so the check met the flags of the comparison before it and reported a null load.
thread_local std::uint64_t unanswered_on_this_thread = 0;
thread_local int answer_wait_on_this_thread = call_limit_ms;
// Inside an AnswerPatience: the count of unanswered calls as its scope began.
thread_local std::optional<std::uint64_t> unanswered_as_patience_began;

// Whether a call would be sent in vain: inside an AnswerPatience whose scope has met an unanswered call, the
// application is busy, and the next call would wait for it as long. Counted as unanswered itself.
bool patience_spent() {
    if (!unanswered_as_patience_began || unanswered_on_this_thread == *unanswered_as_patience_began)
        return false;
    ++unanswered_on_this_thread;
    return true;
}

void note_failure(GError* error) {
    if (!error) return;
    const bool unanswered =
        error->domain == G_IO_ERROR
            ? (error->code == G_IO_ERROR_TIMED_OUT || error->code == G_IO_ERROR_CANCELLED ||
               error->code == G_IO_ERROR_CLOSED)
            : error->domain == G_DBUS_ERROR &&
                  (error->code == G_DBUS_ERROR_NO_REPLY || error->code == G_DBUS_ERROR_TIMEOUT ||
                   error->code == G_DBUS_ERROR_TIMED_OUT || error->code == G_DBUS_ERROR_DISCONNECTED);
    if (unanswered) ++unanswered_on_this_thread;
    g_error_free(error);
}

void forget_bus_names();

}  // namespace

std::uint64_t unanswered_calls() {
    return unanswered_on_this_thread;
}

int answer_wait_ms() {
    return answer_wait_on_this_thread;
}

AnswerPatience::AnswerPatience(int patience_ms)
    : previous_ms_(answer_wait_on_this_thread), previous_unanswered_(unanswered_as_patience_began) {
    answer_wait_on_this_thread = std::clamp(patience_ms, 1, previous_ms_);
    if (!unanswered_as_patience_began) unanswered_as_patience_began = unanswered_on_this_thread;
}

AnswerPatience::~AnswerPatience() {
    answer_wait_on_this_thread = previous_ms_;
    unanswered_as_patience_began = previous_unanswered_;
}

GDBusConnection* open_accessibility_bus() {
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!session) return nullptr;
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(session);
    if (!reply) return nullptr;
    const gchar* address = nullptr;
    g_variant_get(reply, "(&s)", &address);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_variant_unref(reply);
    if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
}

namespace {

// The private connection to the accessibility bus, made at the first call (reaching the bus may start its
// daemons, and most sessions never record or play a click on an element) and made again once the bus has
// gone, as when its daemon restarts: the caches of bus names hold names of one bus, and are dropped with it.
class AccessibilityBus {
  public:
    // A reference the caller unrefs; nothing when the bus cannot be reached.
    GDBusConnection* connection() {
        std::lock_guard lock(mutex_);
        if (bus_ && !g_dbus_connection_is_closed(bus_)) return G_DBUS_CONNECTION(g_object_ref(bus_));
        if (bus_) {
            g_object_unref(bus_);
            bus_ = nullptr;
            forget_bus_names();
        }
        const auto now = std::chrono::steady_clock::now();
        // A bus that could not be reached is asked again, but not on every call of a lookup: asking may wait
        // for its launcher.
        if (failed_at_ && now - *failed_at_ < std::chrono::seconds(5)) return nullptr;
        bus_ = open();
        if (!bus_) {
            failed_at_ = now;
            return nullptr;
        }
        failed_at_.reset();
        return G_DBUS_CONNECTION(g_object_ref(bus_));
    }

  private:
    static GDBusConnection* open() { return open_accessibility_bus(); }

    std::mutex mutex_;
    GDBusConnection* bus_ = nullptr;
    std::optional<std::chrono::steady_clock::time_point> failed_at_;
};

// The connection for one call, held while the call uses it.
class BusRef {
  public:
    BusRef() {
        static AccessibilityBus bus;
        connection_ = bus.connection();
        if (!connection_) ++unanswered_on_this_thread;
    }
    BusRef(const BusRef&) = delete;
    BusRef& operator=(const BusRef&) = delete;
    ~BusRef() {
        if (connection_) g_object_unref(connection_);
    }
    GDBusConnection* get() const { return connection_; }
    explicit operator bool() const { return connection_ != nullptr; }

  private:
    GDBusConnection* connection_ = nullptr;
};

}  // namespace

bool has_state(const std::array<std::uint32_t, 2>& states, AtspiStateType state) {
    const auto bit = static_cast<std::uint32_t>(state);
    return (states[bit / 32] >> (bit % 32)) & 1u;
}

GVariant* call(const ObjectRef& object, const char* interface, const char* method, GVariant* arguments,
               const char* reply_type) {
    BusRef bus;
    if (!bus || patience_spent()) {
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        return nullptr;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), object.bus.c_str(), object.path.c_str(), interface, method, arguments,
        G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, answer_wait_ms(), nullptr, &error);
    note_failure(error);
    return reply;
}

GVariant* property_from(GVariant* reply) {
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

GVariant* property(const ObjectRef& object, const char* name) {
    return property_from(call(object, "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", accessible_interface, name), "(v)"));
}

std::optional<ObjectRef> object_from(GVariant* reference) {
    const gchar* bus = nullptr;
    const gchar* path = nullptr;
    g_variant_get(reference, "(&s&o)", &bus, &path);
    if (!bus || !path || std::string_view(path) == null_path || std::string_view(bus).empty())
        return std::nullopt;
    return ObjectRef{bus, path};
}

std::optional<std::string> text_property(const ObjectRef& object, const char* name) {
    GVariant* value = property(object, name);
    if (!value) return std::nullopt;
    std::optional<std::string> text;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        std::string read = valid_utf8(g_variant_get_string(value, nullptr));
        if (!read.empty()) text = std::move(read);
    }
    g_variant_unref(value);
    return text;
}

std::optional<std::uint32_t> role_from(GVariant* reply) {
    if (!reply) return std::nullopt;
    std::uint32_t role = 0;
    g_variant_get(reply, "(u)", &role);
    g_variant_unref(reply);
    return role;
}

std::optional<std::uint32_t> role_of(const ObjectRef& object) {
    return role_from(call(object, accessible_interface, "GetRole", nullptr, "(u)"));
}

std::optional<ObjectRef> parent_of(const ObjectRef& object) {
    GVariant* value = property(object, "Parent");
    if (!value) return std::nullopt;
    std::optional<ObjectRef> parent;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE("(so)"))) parent = object_from(value);
    g_variant_unref(value);
    return parent;
}

std::optional<std::array<std::uint32_t, 2>> states_from(GVariant* reply) {
    if (!reply) return std::nullopt;
    std::array<std::uint32_t, 2> states{};
    GVariantIter* words = nullptr;
    g_variant_get(reply, "(au)", &words);
    std::uint32_t word = 0;
    for (std::size_t index = 0; index < states.size() && g_variant_iter_next(words, "u", &word); ++index) {
        states[index] = word;
    }
    g_variant_iter_free(words);
    g_variant_unref(reply);
    return states;
}

std::optional<std::array<std::uint32_t, 2>> states_of(const ObjectRef& object) {
    return states_from(call(object, accessible_interface, "GetState", nullptr, "(au)"));
}

std::optional<int> child_count(const ObjectRef& object) {
    GVariant* value = property(object, "ChildCount");
    if (!value) return std::nullopt;
    std::optional<int> count;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) count = g_variant_get_int32(value);
    g_variant_unref(value);
    return count;
}

std::optional<ObjectRef> child_at(const ObjectRef& object, int index) {
    GVariant* reply =
        call(object, accessible_interface, "GetChildAtIndex", g_variant_new("(i)", index), "((so))");
    if (!reply) return std::nullopt;
    GVariant* reference = g_variant_get_child_value(reply, 0);
    auto child = object_from(reference);
    g_variant_unref(reference);
    g_variant_unref(reply);
    return child;
}

std::optional<Extents> extents_from(GVariant* reply) {
    if (!reply) return std::nullopt;
    Extents extents;
    g_variant_get(reply, "((iiii))", &extents.x, &extents.y, &extents.width, &extents.height);
    g_variant_unref(reply);
    // An application may answer any 32-bit numbers; bounded far past any screen, sums and differences of
    // two of them, and twice one, stay inside an int. Small negatives (-1 for "not shown") are kept as
    // they are.
    constexpr int extent_limit = 1 << 24;
    for (int* value : {&extents.x, &extents.y, &extents.width, &extents.height})
        *value = std::clamp(*value, -extent_limit, extent_limit);
    return extents;
}

std::optional<Extents> extents_of(const ObjectRef& object, std::uint32_t coordinates) {
    return extents_from(
        call(object, component_interface, "GetExtents", g_variant_new("(u)", coordinates), "((iiii))"));
}

CallBatch::CallBatch() : context_(g_main_context_new()), cancellable_(g_cancellable_new()) {
    g_main_context_push_thread_default(context_);
}

CallBatch::~CallBatch() {
    wait();
    for (auto& slot : slots_) {
        if (slot->reply) g_variant_unref(slot->reply);
    }
    g_main_context_pop_thread_default(context_);
    g_object_unref(cancellable_);
    g_main_context_unref(context_);
}

std::size_t CallBatch::add(const ObjectRef& object, const char* interface, const char* method,
                           GVariant* arguments, const char* reply_type) {
    slots_.push_back(std::make_unique<Slot>(Slot{this}));
    BusRef bus;
    if (!bus || patience_spent()) {
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
    } else {
        ++pending_;
        longest_wait_ms_ = std::max(longest_wait_ms_, answer_wait_ms());
        g_dbus_connection_call(bus.get(), object.bus.c_str(), object.path.c_str(), interface, method,
                               arguments, G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                               answer_wait_ms(), cancellable_, &CallBatch::finished, slots_.back().get());
    }
    return slots_.size() - 1;
}

GVariant* CallBatch::take(std::size_t index) {
    wait();
    return std::exchange(slots_[index]->reply, nullptr);
}

void CallBatch::finished(GObject* source, GAsyncResult* result, gpointer data) {
    auto* slot = static_cast<Slot*>(data);
    GError* error = nullptr;
    slot->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    note_failure(error);
    --slot->batch->pending_;
}

void CallBatch::wait() {
    if (pending_ == 0) return;
    // A cancelled call still answers (with an error) through this context, so the loop ends soon after.
    GSource* limit = g_timeout_source_new(guint(longest_wait_ms_ + std::min(250, longest_wait_ms_ / 4)));
    g_source_set_callback(
        limit,
        [](gpointer cancellable) -> gboolean {
            g_cancellable_cancel(G_CANCELLABLE(cancellable));
            return G_SOURCE_REMOVE;
        },
        cancellable_, nullptr);
    g_source_attach(limit, context_);
    while (pending_ > 0)
        g_main_context_iteration(context_, TRUE);
    g_source_destroy(limit);
    g_source_unref(limit);
}

std::optional<std::string> non_empty_text(GVariant* value) {
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return std::nullopt;
    std::string text = valid_utf8(g_variant_get_string(value, nullptr));
    if (text.empty()) return std::nullopt;
    return text;
}

std::size_t add_property(CallBatch& batch, const ObjectRef& object, const char* name) {
    return batch.add(object, "org.freedesktop.DBus.Properties", "Get",
                     g_variant_new("(ss)", accessible_interface, name), "(v)");
}

ProcessByConnection& process_by_connection() {
    static ProcessByConnection processes;
    return processes;
}

std::optional<std::int32_t> pid_of(const ObjectRef& object) {
    if (auto known = process_by_connection().find(object.bus)) return known;
    BusRef bus;
    if (!bus) return std::nullopt;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", object.bus.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, call_limit_ms, nullptr, nullptr);
    if (!reply) return std::nullopt;
    std::uint32_t pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    if (pid == 0) return std::nullopt;
    process_by_connection().remember(object.bus, static_cast<std::int32_t>(pid));
    return static_cast<std::int32_t>(pid);
}

DesktopNames& desktop_names() {
    static DesktopNames names;
    return names;
}

namespace {

// Unique names are unique on one bus only: a bus started afresh hands the same names to other processes.
void forget_bus_names() {
    process_by_connection().clear();
    desktop_names().clear();
}

}  // namespace

std::vector<ObjectRef> children_from(GVariant* reply) {
    std::vector<ObjectRef> list;
    GVariant* references = g_variant_get_child_value(reply, 0);
    const gsize count = g_variant_n_children(references);
    list.reserve(count);
    for (gsize index = 0; index < count; ++index) {
        GVariant* reference = g_variant_get_child_value(references, index);
        if (auto child = object_from(reference)) list.push_back(std::move(*child));
        g_variant_unref(reference);
    }
    g_variant_unref(references);
    return list;
}

std::vector<ObjectRef> children_of(const ObjectRef& object, GVariant* reply) {
    if (reply) {
        auto list = children_from(reply);
        g_variant_unref(reply);
        return list;
    }
    std::vector<ObjectRef> list;
    const auto count = child_count(object);
    for (int index = 0; count && index < *count; ++index) {
        if (auto child = child_at(object, index)) list.push_back(std::move(*child));
    }
    return list;
}

std::size_t add_children(CallBatch& batch, const ObjectRef& object) {
    return batch.add(object, accessible_interface, "GetChildren", nullptr, "(a(so))");
}

std::vector<ObjectRef> application_objects() {
    CallBatch batch;
    const auto children = add_children(batch, desktop);
    return children_of(desktop, batch.take(children));
}

}  // namespace pelliquart::platform::x11::atspi
