// AT-SPI2 backend of the accessibility interface. It speaks the AT-SPI protocol over a private connection
// to the accessibility bus, never through libatspi's shared one: in the application's own process the
// toolkit's accessibility bridge serves its windows over that shared connection from the main loop, which
// would take the answers that a waiting call on another thread is after. A private connection is safe from
// any thread; each call on it is limited to one second, so a hung application costs a caller at most that.
#include "platform/x11/atspi_accessibility.h"

#include <X11/Xlib.h>
#include <atspi/atspi-constants.h>
#include <atspi/atspi-enum-types.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <deque>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/window_titles.h"
#include "platform/x11/accessibility_roles.h"
#include "platform/x11/private/connection.h"
#include "platform/x11/private/window_stack.h"

namespace pelliquart::platform::x11 {
namespace {

// 1 s: a responsive application answers in well under a millisecond; anything slower is stuck.
constexpr int call_limit_ms = 1000;
// How deep the descent to the element at a point goes before it settles for what it has.
constexpr int max_descent = 64;
// Children looked at when an element does not answer a hit test itself; larger lists are data views whose
// rows answer hit tests on their own.
constexpr int max_children_scanned = 512;

constexpr const char* accessible_interface = "org.a11y.atspi.Accessible";
constexpr const char* component_interface = "org.a11y.atspi.Component";
constexpr const char* null_path = "/org/a11y/atspi/null";
constexpr const char* application_path = "/org/a11y/atspi/accessible/root";
constexpr std::uint32_t screen_coordinates = 0;  // ATSPI_COORD_TYPE_SCREEN
constexpr std::uint32_t window_coordinates = 1;  // ATSPI_COORD_TYPE_WINDOW

// What a user picks in a menu that has popped up.
constexpr std::array menu_item_roles = {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_CHECK_MENU_ITEM,
                                        ATSPI_ROLE_RADIO_MENU_ITEM, ATSPI_ROLE_MENU,
                                        ATSPI_ROLE_TEAROFF_MENU_ITEM};

// An object on the accessibility bus: the connection that serves it and its path.
struct ObjectRef {
    std::string bus;
    std::string path;
    bool operator==(const ObjectRef&) const = default;
};

class BusElement final : public AccessibleElement {
  public:
    explicit BusElement(ObjectRef object) : object(std::move(object)) {}
    ObjectRef object;
};

ElementRef wrap(std::optional<ObjectRef> object) {
    if (!object) return nullptr;
    return std::make_shared<BusElement>(std::move(*object));
}

const ObjectRef* unwrap(const ElementRef& element) {
    auto* own = dynamic_cast<BusElement*>(element.get());
    return own ? &own->object : nullptr;
}

// How the elements of one window give their positions: on the screen, or relative to the window (GTK 4
// answers so whatever is asked), in which case `origin` is where the window's (0, 0) lies on the screen.
struct Placement {
    std::uint32_t coordinates = screen_coordinates;  // the coordinates to ask in
    Point origin;

    Point within(Point screen) const { return {screen.x - origin.x, screen.y - origin.y}; }
    Rect on_screen(const Extents& extents) const {
        return {extents.x + origin.x, extents.y + origin.y, double(extents.width), double(extents.height)};
    }
};

std::string role_name(std::uint32_t role) {
    GEnumClass* roles = static_cast<GEnumClass*>(g_type_class_ref(atspi_role_get_type()));
    std::string name;
    if (GEnumValue* value = g_enum_get_value(roles, static_cast<gint>(role))) {
        // "ATSPI_ROLE_PUSH_BUTTON" reads as "push button".
        name = value->value_nick;
        std::replace(name.begin(), name.end(), '-', ' ');
    }
    g_type_class_unref(roles);
    return name;
}

bool has_state(const std::array<std::uint32_t, 2>& states, AtspiStateType state) {
    const auto bit = static_cast<std::uint32_t>(state);
    return (states[bit / 32] >> (bit % 32)) & 1u;
}

// Calls on this thread that went unanswered (timed out, cut short, or no bus to ask): a lookup that met one
// cannot say that nothing is there.
thread_local std::uint64_t unanswered_calls = 0;

void note_failure(GError* error) {
    if (!error) return;
    const bool unanswered =
        error->domain == G_IO_ERROR
            ? (error->code == G_IO_ERROR_TIMED_OUT || error->code == G_IO_ERROR_CANCELLED ||
               error->code == G_IO_ERROR_CLOSED)
            : error->domain == G_DBUS_ERROR &&
                  (error->code == G_DBUS_ERROR_NO_REPLY || error->code == G_DBUS_ERROR_TIMEOUT ||
                   error->code == G_DBUS_ERROR_TIMED_OUT || error->code == G_DBUS_ERROR_DISCONNECTED);
    if (unanswered) ++unanswered_calls;
    g_error_free(error);
}

void forget_bus_names();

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
    static GDBusConnection* open() {
        GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!session) return nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
            G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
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
        if (!connection_) ++unanswered_calls;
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

// A call with a reply of `reply_type`; nothing on any failure, time-out included. The caller unrefs.
GVariant* call(const ObjectRef& object, const char* interface, const char* method, GVariant* arguments,
               const char* reply_type) {
    BusRef bus;
    if (!bus) {
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        return nullptr;
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), object.bus.c_str(), object.path.c_str(), interface, method, arguments,
        G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, call_limit_ms, nullptr, &error);
    note_failure(error);
    return reply;
}

// The value of a Get reply, which it unrefs; the caller unrefs the value.
GVariant* property_from(GVariant* reply) {
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

// A property of the Accessible interface, unboxed; the caller unrefs.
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
        std::string read = g_variant_get_string(value, nullptr);
        if (!read.empty()) text = std::move(read);
    }
    g_variant_unref(value);
    return text;
}

// The role of a GetRole reply, which it unrefs.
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

// The state words of a GetState reply, which it unrefs.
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

// The extents of a GetExtents reply, which it unrefs.
std::optional<Extents> extents_from(GVariant* reply) {
    if (!reply) return std::nullopt;
    Extents extents;
    g_variant_get(reply, "((iiii))", &extents.x, &extents.y, &extents.width, &extents.height);
    g_variant_unref(reply);
    return extents;
}

std::optional<Extents> extents_of(const ObjectRef& object, std::uint32_t coordinates) {
    return extents_from(
        call(object, component_interface, "GetExtents", g_variant_new("(u)", coordinates), "((iiii))"));
}

// Calls sent together and awaited together, so that independent questions cost the slowest answer rather
// than the sum of them. Each call keeps its own one-second limit; the wait gives up on the stragglers a
// little after that. Replies arrive on a main context of the batch's own, made the caller's thread default
// while the batch lives, so this works from any thread whatever its own main loop does. Batches nest like
// scopes.
class CallBatch {
  public:
    CallBatch() : context_(g_main_context_new()), cancellable_(g_cancellable_new()) {
        g_main_context_push_thread_default(context_);
    }
    CallBatch(const CallBatch&) = delete;
    CallBatch& operator=(const CallBatch&) = delete;
    ~CallBatch() {
        wait();
        for (auto& slot : slots_) {
            if (slot->reply) g_variant_unref(slot->reply);
        }
        g_main_context_pop_thread_default(context_);
        g_object_unref(cancellable_);
        g_main_context_unref(context_);
    }

    // The call's number, for take().
    std::size_t add(const ObjectRef& object, const char* interface, const char* method, GVariant* arguments,
                    const char* reply_type) {
        slots_.push_back(std::make_unique<Slot>(Slot{this}));
        BusRef bus;
        if (!bus) {
            if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        } else {
            ++pending_;
            g_dbus_connection_call(bus.get(), object.bus.c_str(), object.path.c_str(), interface, method,
                                   arguments, G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                   call_limit_ms, cancellable_, &CallBatch::finished, slots_.back().get());
        }
        return slots_.size() - 1;
    }

    // The reply of call `index` once every call has answered; nothing on any failure. The caller unrefs.
    GVariant* take(std::size_t index) {
        wait();
        return std::exchange(slots_[index]->reply, nullptr);
    }

  private:
    struct Slot {
        CallBatch* batch = nullptr;
        GVariant* reply = nullptr;
    };

    static void finished(GObject* source, GAsyncResult* result, gpointer data) {
        auto* slot = static_cast<Slot*>(data);
        GError* error = nullptr;
        slot->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        note_failure(error);
        --slot->batch->pending_;
    }

    void wait() {
        if (pending_ == 0) return;
        // A cancelled call still answers (with an error) through this context, so the loop ends soon after.
        GSource* limit = g_timeout_source_new(call_limit_ms + 250);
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

    GMainContext* context_;
    GCancellable* cancellable_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::size_t pending_ = 0;
};

std::optional<std::string> non_empty_text(GVariant* value) {
    if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return std::nullopt;
    std::string text = g_variant_get_string(value, nullptr);
    if (text.empty()) return std::nullopt;
    return text;
}

// What a description reads of one element: its role and its Accessible properties. Each property is asked
// for on its own (Get), never all at once: Qt 5's bridge reads a second argument of every Properties call,
// and GetAll, which has one, makes it crash the application. The calls go out together, so the reading
// costs the slowest answer, not the sum of them.
struct Reading {
    std::optional<std::uint32_t> role;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> identifier;
    std::optional<ObjectRef> parent;
    std::optional<int> child_count;
    // The element below it at the described point, where its hit test was asked with it.
    bool hit_asked = false;
    std::optional<ObjectRef> hit;
};

struct ReadingCalls {
    std::size_t role = 0;
    std::size_t name = 0;
    std::size_t description = 0;
    std::size_t identifier = 0;
    std::size_t parent = 0;
    std::size_t child_count = 0;
};

std::size_t add_property(CallBatch& batch, const ObjectRef& object, const char* name) {
    return batch.add(object, "org.freedesktop.DBus.Properties", "Get",
                     g_variant_new("(ss)", accessible_interface, name), "(v)");
}

ReadingCalls add_reading(CallBatch& batch, const ObjectRef& object) {
    return {batch.add(object, accessible_interface, "GetRole", nullptr, "(u)"),
            add_property(batch, object, "Name"),
            add_property(batch, object, "Description"),
            add_property(batch, object, "AccessibleId"),
            add_property(batch, object, "Parent"),
            add_property(batch, object, "ChildCount")};
}

Reading take_reading(CallBatch& batch, const ReadingCalls& calls) {
    Reading reading;
    reading.role = role_from(batch.take(calls.role));
    for (auto [call, text] :
         {std::pair{calls.name, &reading.name}, std::pair{calls.description, &reading.description},
          std::pair{calls.identifier, &reading.identifier}}) {
        if (GVariant* value = property_from(batch.take(call))) {
            *text = non_empty_text(value);
            g_variant_unref(value);
        }
    }
    if (GVariant* value = property_from(batch.take(calls.parent))) {
        if (g_variant_is_of_type(value, G_VARIANT_TYPE("(so)"))) reading.parent = object_from(value);
        g_variant_unref(value);
    }
    if (GVariant* value = property_from(batch.take(calls.child_count))) {
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
            reading.child_count = g_variant_get_int32(value);
        g_variant_unref(value);
    }
    return reading;
}

// What one description has read, by element: an element met twice in it (on the way down to the point and
// again among the ancestors) is asked once. Lives for one description only, so every value is current.
class Readings {
  public:
    const Reading* find(const ObjectRef& object) const {
        for (const auto& [known, reading] : known_) {
            if (known == object) return &reading;
        }
        return nullptr;
    }
    const Reading& put(const ObjectRef& object, Reading reading) {
        return known_.emplace_back(object, std::move(reading)).second;
    }
    const Reading& of(const ObjectRef& object) {
        if (const Reading* known = find(object)) return *known;
        CallBatch batch;
        const auto calls = add_reading(batch, object);
        return put(object, take_reading(batch, calls));
    }

  private:
    std::deque<std::pair<ObjectRef, Reading>> known_;  // a deque: references stay valid as it grows
};

// The process behind each unique connection name of the bus, as asked once: a bus never gives a unique name
// (":1.42") to a second connection, so the answer stays true for as long as the name is seen. Hit tests and
// captures ask it for every application on every click.
class ProcessByConnection {
  public:
    std::optional<std::int32_t> find(const std::string& name) {
        std::lock_guard lock(mutex_);
        const auto found = known_.find(name);
        if (found == known_.end()) return std::nullopt;
        return found->second;
    }
    void remember(const std::string& name, std::int32_t pid) {
        if (name.empty() || name.front() != ':') return;  // a well-known name may pass to another process
        std::lock_guard lock(mutex_);
        // Bounded: names of applications that have gone are not worth keeping for ever.
        if (known_.size() >= 4096) known_.clear();
        known_.emplace(name, pid);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        known_.clear();
    }
    // The names known to belong to the process.
    std::vector<std::string> names_of(std::int32_t pid) {
        std::vector<std::string> names;
        std::lock_guard lock(mutex_);
        for (const auto& [name, owner] : known_) {
            if (owner == pid) names.push_back(name);
        }
        return names;
    }

  private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::int32_t> known_;
};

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

const ObjectRef desktop{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};

// The desktop as the applications name it, by the registry's unique connection name, once a role read showed
// it: a unique name never passes to another connection, and the registry's root stays the desktop for as long
// as it runs. An application's parent is then known to be the desktop without asking each time.
class DesktopNames {
  public:
    bool contains(const ObjectRef& object) {
        if (object == desktop) return true;
        std::lock_guard lock(mutex_);
        return std::find(known_.begin(), known_.end(), object) != known_.end();
    }
    void remember(const ObjectRef& object) {
        if (object.bus.empty() || object.bus.front() != ':') return;
        std::lock_guard lock(mutex_);
        if (std::find(known_.begin(), known_.end(), object) != known_.end()) return;
        // Bounded: one name per start of the registry.
        if (known_.size() >= 16) known_.erase(known_.begin());
        known_.push_back(object);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        known_.clear();
    }

  private:
    std::mutex mutex_;
    std::vector<ObjectRef> known_;
};

DesktopNames& desktop_names() {
    static DesktopNames names;
    return names;
}

// Unique names are unique on one bus only: a bus started afresh hands the same names to other processes.
void forget_bus_names() {
    process_by_connection().clear();
    desktop_names().clear();
}

// The AX role of an element whose AT-SPI role is `role`; `parent_role` is asked only where the parent
// decides.
template <class ParentRole>
std::optional<std::string> ax_role_of(const ObjectRef& object, std::optional<std::uint32_t> role,
                                      ParentRole parent_role) {
    if (!role || *role == ATSPI_ROLE_INVALID) return std::nullopt;
    const std::string name = role_name(*role);
    RoleContext context{.role = name};
    std::string parent_name;
    // Whether a menu or menu item opens a menu from a menu bar: GTK calls those menus, Qt menu items.
    if (*role == ATSPI_ROLE_MENU || *role == ATSPI_ROLE_MENU_ITEM) {
        if (const std::optional<std::uint32_t> above = parent_role()) parent_name = role_name(*above);
        context.parent_role = parent_name;
    }
    if (*role == ATSPI_ROLE_TOGGLE_BUTTON || *role == ATSPI_ROLE_COMBO_BOX || *role == ATSPI_ROLE_TEXT ||
        *role == ATSPI_ROLE_ENTRY) {
        if (const auto states = states_of(object)) {
            context.multi_line = has_state(*states, ATSPI_STATE_MULTI_LINE);
            context.expandable = has_state(*states, ATSPI_STATE_EXPANDABLE);
            context.editable = has_state(*states, ATSPI_STATE_EDITABLE);
        }
    }
    return ax_role(context);
}

// The role a description reads of an element, with its parent's read through `readings` where it decides.
std::optional<std::string> ax_role_in(const ObjectRef& object, const Reading& reading, Readings& readings) {
    return ax_role_of(object, reading.role, [&]() -> std::optional<std::uint32_t> {
        if (!reading.parent) return std::nullopt;
        return readings.of(*reading.parent).role;
    });
}

// The parent as a description climbs to it: nothing above an application element.
std::optional<ObjectRef> parent_below_desktop(const Reading& reading, Readings& readings) {
    auto parent = reading.parent;
    if (!parent || desktop_names().contains(*parent)) return std::nullopt;
    // Read whole: unless it is the desktop, the climb reads it next.
    if (readings.of(*parent).role == ATSPI_ROLE_DESKTOP_FRAME) {
        desktop_names().remember(*parent);
        return std::nullopt;
    }
    return parent;
}

// The elements of a GetChildren reply; null references are left out.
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

// One call for the whole list; an element that does not answer GetChildren is asked child by child.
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

std::string executable_name(std::int32_t pid) {
    std::array<char, PATH_MAX> buffer{};
    const auto path = "/proc/" + std::to_string(pid) + "/exe";
    const auto length = readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    std::string_view target(buffer.data(), static_cast<std::size_t>(length));
    const auto slash = target.rfind('/');
    if (slash != std::string_view::npos) target.remove_prefix(slash + 1);
    return std::string(target);
}

// When the process started, in clock ticks since boot: a process id taken again by a later process starts
// later.
std::optional<unsigned long long> process_start(std::int32_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    // The command name in parentheses may hold blanks; the fields after it are counted from its end.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string skipped;
    for (int field = 3; field < 22 && fields >> skipped; ++field) {
    }
    unsigned long long start = 0;
    if (!(fields >> start)) return std::nullopt;
    return start;
}

// An application's windows as one call listed them.
struct AppWindows {
    ObjectRef app;
    std::vector<ObjectRef> windows;
};

class AtspiAccessibility final : public Accessibility {
  public:
    explicit AtspiAccessibility(Display* display) : stack_(display) {}

    ElementRef element_at_point(Point point) override { return wrap(locate(point, nullptr)); }

    // Each element is read once, role and properties together, and on the way down to the point while its
    // hit test is asked: the ancestors that the climb meets are mostly known by then.
    Lookup<DescribedElement> describe_element_at_point(Point point, int lineage_length,
                                                       std::stop_token cancel) override {
        const auto unanswered_before = unanswered_calls;
        Readings readings;
        auto object = locate(point, &readings);
        if (cancel.stop_requested()) return std::nullopt;
        // Nothing found where a call went unanswered is no proof that nothing is there.
        if (!object) {
            if (unanswered_calls != unanswered_before) return std::unexpected(NoAnswer{});
            return std::nullopt;
        }
        DescribedElement described;
        described.element = wrap(*object);
        while (object) {
            const Reading& reading = readings.of(*object);
            DescribedElement::Level level{wrap(*object), ax_role_in(*object, reading, readings),
                                          std::nullopt};
            if (level.role || described.lineage.empty()) level.title = reading.name;
            if (described.lineage.empty()) {
                if (reading.role) described.subrole = ax_subrole(role_name(*reading.role));
                if (!level.title) described.description = reading.description;
                described.identifier = reading.identifier;
                if (cancel.stop_requested()) return std::nullopt;
            }
            described.lineage.push_back(std::move(level));
            if (int(described.lineage.size()) >= lineage_length) break;
            object = parent_below_desktop(reading, readings);
            if (!object) described.reached_top = true;
        }
        return described;
    }

    std::optional<std::string> attribute(const ElementRef& element, ElementAttribute name) override {
        const ObjectRef* object = unwrap(element);
        if (!object) return std::nullopt;
        switch (name) {
            case ElementAttribute::Role:
                return read_role(*object);
            case ElementAttribute::Subrole: {
                const auto role = role_of(*object);
                if (!role) return std::nullopt;
                return ax_subrole(role_name(*role));
            }
            case ElementAttribute::Title:
                return text_property(*object, "Name");
            case ElementAttribute::Description:
                return text_property(*object, "Description");
            case ElementAttribute::Identifier:
                return text_property(*object, "AccessibleId");
        }
        return std::nullopt;
    }

    ElementRef parent(const ElementRef& element) override {
        const ObjectRef* object = unwrap(element);
        if (!object) return nullptr;
        auto parent = parent_of(*object);
        // The desktop above the applications is not an element of any application.
        if (!parent || desktop_names().contains(*parent)) return nullptr;
        if (role_of(*parent) == ATSPI_ROLE_DESKTOP_FRAME) {
            desktop_names().remember(*parent);
            return nullptr;
        }
        return wrap(std::move(parent));
    }

    std::vector<ElementRef> children(const ElementRef& element) override {
        std::vector<ElementRef> list;
        const ObjectRef* object = unwrap(element);
        if (!object) return list;
        const auto count = child_count(*object);
        for (int index = 0; count && index < *count; ++index) {
            auto child = child_at(*object, index);
            if (!child) break;
            list.push_back(wrap(std::move(child)));
        }
        return list;
    }

    std::optional<Rect> frame(const ElementRef& element) override {
        const ObjectRef* object = unwrap(element);
        if (!object) return std::nullopt;
        Placement placement;
        if (const auto window = window_of(*object)) {
            const auto placed = placement_of(*window);
            if (!placed) return std::nullopt;
            placement = *placed;
        }
        const auto extents = extents_of(*object, placement.coordinates);
        if (!extents) return std::nullopt;
        return placement.on_screen(*extents);
    }

    std::optional<bool> on_screen(const ElementRef& element) override {
        const ObjectRef* object = unwrap(element);
        if (!object) return std::nullopt;
        const auto states = states_of(*object);
        if (!states) return std::nullopt;
        if (!has_state(*states, ATSPI_STATE_VISIBLE)) return false;
        const auto window = window_of(*object);
        if (!window) return std::nullopt;
        if (*window != *object) {
            const auto window_states = states_of(*window);
            if (!window_states) return std::nullopt;
            if (has_state(*window_states, ATSPI_STATE_ICONIFIED) ||
                !has_state(*window_states, ATSPI_STATE_SHOWING))
                return false;
        }
        if (!has_state(*states, ATSPI_STATE_SHOWING)) {
            const auto placement = placement_of(*window);
            if (!placement || !shows_without_showing_state(*placement)) return false;
        }
        // A toolkit may go on calling a window showing after it was minimised or unmapped under it.
        return client_window_of(*window).has_value();
    }

    Lookup<ScreenWindow> window_at_point(Point point) override {
        const auto top = stack_.top_window_at(point);
        // A click on a window manager's frame goes to the window manager, whichever window it frames.
        if (!top || top->on_frame) return std::nullopt;
        if (!top->popup) return screen_window(*top);
        // A menu or a list that pops up is not a window that a click can find again, but the application's
        // window it came from is, and the menu opens at the same place in it again: the topmost of its
        // process.
        if (!top->pid) return std::nullopt;
        for (const auto& window : stack_.viewable_windows()) {
            if (!window.popup && window.pid == top->pid) return screen_window(window);
        }
        return std::nullopt;
    }

    std::optional<std::int32_t> process_at_point(Point point) override {
        const auto top = stack_.top_window_at(point);
        if (!top) return std::nullopt;
        return top->pid;
    }

    std::vector<ScreenWindow> mapped_windows() override {
        std::vector<ScreenWindow> list;
        // Each process's application read once for all its windows, in one pass over the stack, where it is
        // not known from a moment ago.
        std::optional<std::map<std::int32_t, WindowNames>> names;
        for (const auto& window : stack_.viewable_windows()) {
            if (window.popup) continue;
            auto seen = screen_window(window, false);
            if (window.pid) {
                seen.application = known_application_id(*window.pid, [&] {
                    if (!names) names = stack_.names_by_process();
                    const auto own = names->find(*window.pid);
                    return own == names->end() ? WindowNames{} : own->second;
                });
            }
            list.push_back(std::move(seen));
        }
        return list;
    }

    std::optional<ScreenWindow> window_taking_point(Point point) override {
        const auto top = stack_.top_window_at(point);
        if (!top) return std::nullopt;
        return screen_window(*top, false);
    }

    std::optional<ScreenWindow> keyboard_focus_window() override {
        const auto focused = stack_.keyboard_focus();
        if (!focused) return std::nullopt;
        return screen_window(*focused, false);
    }

    bool raise_window(const ScreenWindow& window) override {
        return window.id != 0 && stack_.activate(window.id);
    }

    std::optional<bool> enabled(const ElementRef& element) override {
        const ObjectRef* object = unwrap(element);
        if (!object) return std::nullopt;
        const auto states = states_of(*object);
        if (!states) return std::nullopt;
        // A toolkit marks an insensitive widget by leaving out both states.
        return has_state(*states, ATSPI_STATE_ENABLED) || has_state(*states, ATSPI_STATE_SENSITIVE);
    }

    std::optional<std::int32_t> pid(const ElementRef& element) override {
        const ObjectRef* object = unwrap(element);
        if (!object) return std::nullopt;
        return pid_of(*object);
    }

    std::vector<AccessibleApplication> applications() override {
        std::vector<AccessibleApplication> list;
        for (auto& app : application_objects()) {
            const auto pid = pid_of(app);
            if (!pid) continue;
            list.push_back({*pid, wrap(std::move(app))});
        }
        return list;
    }

    std::optional<std::string> application_id(std::int32_t pid) override {
        return known_application_id(pid, [&] { return stack_.names_of(pid); });
    }

  private:
    std::optional<std::string> read_role(const ObjectRef& object) {
        return ax_role_of(object, role_of(object), [&]() -> std::optional<std::uint32_t> {
            const auto parent = parent_of(object);
            if (!parent) return std::nullopt;
            return role_of(*parent);
        });
    }

    // The element under the point. With `readings`, each element passed on the way down is read too.
    std::optional<ObjectRef> locate(Point point, Readings* readings) {
        std::vector<ObjectRef> apps;
        std::vector<AppWindows> known;
        std::optional<ClientWindow> top;
        {
            // The list of applications is asked while the X server tells whose window is on top; the
            // connections already known to belong to that process are asked for their windows (and their
            // own element) in the same round, and their answers count where the list confirms them.
            CallBatch first;
            const auto listed = add_children(first, desktop);
            top = stack_.top_window_at(point);
            struct Guess {
                ObjectRef app;
                std::size_t windows;
                std::optional<ReadingCalls> reading;
            };
            std::vector<Guess> guesses;
            if (top && top->pid && !top->popup) {
                for (auto& name : process_by_connection().names_of(*top->pid)) {
                    ObjectRef app{std::move(name), application_path};
                    const auto windows = add_children(first, app);
                    std::optional<ReadingCalls> reading;
                    if (readings) reading = add_reading(first, app);
                    guesses.push_back({std::move(app), windows, reading});
                }
            }
            apps = children_of(desktop, first.take(listed));
            // Over the bare desktop nothing is there, whatever windows that are not shown would say, and on
            // a window manager's frame no application's element is.
            if (!top || top->on_frame) return std::nullopt;
            // A menu that drops down from a menu bar or a button is a window of its own that the application
            // does not list among its windows: the window under it would answer for the menu's items.
            if (top->popup && top->pid) {
                if (auto item = menu_item_at(point, *top->pid, apps)) return item;
            }
            for (const auto& guess : guesses) {
                if (std::find(apps.begin(), apps.end(), guess.app) == apps.end()) continue;
                GVariant* reply = first.take(guess.windows);
                if (!reply) continue;  // asked again, one by one
                known.push_back({guess.app, children_from(reply)});
                g_variant_unref(reply);
                if (guess.reading) readings->put(guess.app, take_reading(first, *guess.reading));
            }
        }
        auto window = window_at(point, *top, top->pid, readings, apps, known);
        // An application whose windows name another process (a sandbox, a helper) is still found, by the
        // window's title and place.
        if (!window && top->pid) window = window_at(point, *top, std::nullopt, readings, apps, known);
        if (!window) return std::nullopt;
        return control_around(descend(window->window, point, window->placement, readings), readings);
    }

    // A process's application id, read from its windows' `names` unless it was read a moment ago: reading
    // it walks every top-level window, and a playback asks it for every window shown at every click.
    std::optional<std::string> known_application_id(std::int32_t pid,
                                                    const std::function<WindowNames()>& names) {
        const auto now = std::chrono::steady_clock::now();
        const auto started = process_start(pid);
        {
            std::lock_guard lock(application_ids_mutex_);
            const auto known = application_ids_.find(pid);
            if (known != application_ids_.end() && known->second.started == started &&
                now - known->second.read < application_id_lifetime)
                return known->second.id;
        }
        const auto read = names();
        auto id = choose_application_id(read.reverse_dns, read.window_class, executable_name(pid));
        std::lock_guard lock(application_ids_mutex_);
        // Processes come and go: the list keeps only what the next clicks of a playback may ask again.
        std::erase_if(application_ids_,
                      [&](const auto& entry) { return now - entry.second.read >= application_id_lifetime; });
        application_ids_[pid] = {id, now, started};
        return id;
    }

    // `with_application`: its application's id looked up too.
    ScreenWindow screen_window(const ClientWindow& window, bool with_application = true) {
        ScreenWindow seen;
        seen.pid = window.pid;
        if (window.pid && with_application) seen.application = application_id(*window.pid);
        if (!window.title.empty()) seen.title = window.title;
        seen.origin = window.origin();
        if (!window.window_class.empty()) seen.window_class = window.window_class;
        if (!window.window_type.empty()) seen.window_type = window.window_type;
        seen.transient = window.transient;
        if (!window.role.empty()) seen.role = window.role;
        seen.id = window.id;
        seen.popup = window.popup;
        return seen;
    }

    // An application's window and how its elements give their positions.
    struct PlacedWindow {
        ObjectRef window;
        Placement placement;
    };

    // The placement of an application's window that shows on the screen as `client`: a toolkit that answers
    // positions relative to its window gives the same extents whichever coordinates are asked. Its window
    // is drawn inside `client` past the invisible border, which is the same on each side where the window
    // does not announce it.
    static std::optional<Placement> placement_in(const ClientWindow& client, const Extents& on_screen,
                                                 const Extents& in_window) {
        if (on_screen.x != in_window.x || on_screen.y != in_window.y) return Placement{};
        if (in_window.width > client.client.width || in_window.height > client.client.height)
            return std::nullopt;
        const double left = client.border ? (*client.border)[0] : (client.client.width - in_window.width) / 2;
        const double top =
            client.border ? (*client.border)[2] : (client.client.height - in_window.height) / 2;
        return Placement{window_coordinates,
                         {client.client.x + left - in_window.x, client.client.y + top - in_window.y}};
    }

    // The application's window (any application's when the owner is unknown) that the X window on top at
    // the point shows. A window whose elements answer screen positions is known by its frame holding the
    // point; one that answers positions relative to itself by its size and title. Menus and pop-ups are
    // windows of their own over the window they came from: of several, the smallest. A window that is not
    // showing, or minimised, never counts. `known`: windows of some of the applications, asked for during
    // this lookup.
    std::optional<PlacedWindow> window_at(Point point, const ClientWindow& top,
                                          std::optional<std::int32_t> owner, Readings* readings,
                                          const std::vector<ObjectRef>& all_apps,
                                          const std::vector<AppWindows>& known) {
        std::vector<ObjectRef> apps;
        for (const auto& app : all_apps) {
            if (!owner || pid_of(app) == owner) apps.push_back(app);
        }
        std::vector<ObjectRef> windows;
        {
            CallBatch batch;
            std::vector<std::optional<std::size_t>> lists;
            for (const auto& app : apps) {
                const bool asked = std::any_of(known.begin(), known.end(),
                                               [&](const AppWindows& windows) { return windows.app == app; });
                lists.push_back(asked ? std::nullopt : std::optional(add_children(batch, app)));
            }
            // The owner's application element is the top of whatever its windows hold.
            std::optional<ReadingCalls> app_reading;
            if (readings && owner && apps.size() == 1 && !readings->find(apps.front())) {
                app_reading = add_reading(batch, apps.front());
            }
            for (std::size_t index = 0; index < apps.size(); ++index) {
                if (!lists[index]) {
                    for (const auto& asked : known) {
                        if (asked.app == apps[index])
                            windows.insert(windows.end(), asked.windows.begin(), asked.windows.end());
                    }
                    continue;
                }
                for (auto& window : children_of(apps[index], batch.take(*lists[index])))
                    windows.push_back(std::move(window));
            }
            if (app_reading) readings->put(apps.front(), take_reading(batch, *app_reading));
        }
        struct Calls {
            std::size_t on_screen;
            std::size_t in_window;
            std::size_t states;
            std::size_t name;
        };
        CallBatch batch;
        std::vector<Calls> calls;
        for (const auto& window : windows) {
            calls.push_back({batch.add(window, component_interface, "GetExtents",
                                       g_variant_new("(u)", screen_coordinates), "((iiii))"),
                             batch.add(window, component_interface, "GetExtents",
                                       g_variant_new("(u)", window_coordinates), "((iiii))"),
                             batch.add(window, accessible_interface, "GetState", nullptr, "(au)"),
                             add_property(batch, window, "Name")});
        }
        std::optional<PlacedWindow> best;
        std::pair<TitleMatch, std::size_t> best_titled{TitleMatch::Unrelated, 0};
        double best_area = 0;
        for (std::size_t index = 0; index < windows.size(); ++index) {
            const auto on_screen = extents_from(batch.take(calls[index].on_screen));
            const auto in_window = extents_from(batch.take(calls[index].in_window));
            const auto states = states_from(batch.take(calls[index].states));
            std::optional<std::string> name;
            if (GVariant* value = property_from(batch.take(calls[index].name))) {
                name = non_empty_text(value);
                g_variant_unref(value);
            }
            if (!on_screen || !states || !has_state(*states, ATSPI_STATE_SHOWING) ||
                has_state(*states, ATSPI_STATE_ICONIFIED))
                continue;
            std::optional<Placement> placement;
            if (top.popup) {
                // A pop-up's own window is not among the application's: the window under it, in screen
                // positions, holds what it shows.
                if (contains(*on_screen, point)) placement = Placement{};
            } else if (in_window) {
                placement = placement_in(top, *on_screen, *in_window);
            }
            if (!placement) continue;
            const Extents& extents = placement->coordinates == screen_coordinates ? *on_screen : *in_window;
            if (!contains(extents, placement->within(point))) continue;
            // How well its name names the X window: a toolkit may append the application's name to it, and
            // of two names that both begin the title, the longer says more.
            const auto match =
                name && !top.title.empty() ? match_title(*name, top.title) : TitleMatch::Unrelated;
            const std::pair titled{match, match == TitleMatch::Unrelated ? 0 : name->size()};
            // Without its owner known, only a window that says it is this one counts.
            if (!owner && match != TitleMatch::Exact) continue;
            const double area = double(extents.width) * extents.height;
            if (!best || titled > best_titled || (titled == best_titled && area < best_area)) {
                best = PlacedWindow{windows[index], *placement};
                best_titled = titled;
                best_area = area;
            }
        }
        return best;
    }

    // The showing menu item of the application whose frame holds the point; of several, the smallest. The
    // application picks its showing menu items itself in one call: a walk over the bus would cost a call per
    // element, and the menu may close at the button's release.
    std::optional<ObjectRef> menu_item_at(Point point, std::int32_t owner,
                                          const std::vector<ObjectRef>& apps) {
        std::array<std::int32_t, 2> states{};
        states[ATSPI_STATE_SHOWING / 32] |= std::int32_t(1u << (ATSPI_STATE_SHOWING % 32));
        std::array<std::int32_t, 4> roles{};
        for (const AtspiRole role : menu_item_roles) {
            roles[role / 32] |= std::int32_t(1u << (role % 32));
        }
        std::optional<ObjectRef> best;
        double best_area = 0;
        for (const auto& app : apps) {
            if (pid_of(app) != owner) continue;
            GVariant* rule = g_variant_new(
                "(@aii@a{ss}i@aii@asib)",
                g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, states.data(), states.size(),
                                          sizeof(std::int32_t)),
                ATSPI_Collection_MATCH_ALL, g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0),
                ATSPI_Collection_MATCH_ALL,
                g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, roles.data(), roles.size(),
                                          sizeof(std::int32_t)),
                ATSPI_Collection_MATCH_ANY, g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0),
                ATSPI_Collection_MATCH_ALL, FALSE);
            // Every match (count 0), children of children included.
            GVariant* reply =
                call(app, "org.a11y.atspi.Collection", "GetMatches",
                     g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule,
                                   std::uint32_t(ATSPI_Collection_SORT_ORDER_CANONICAL), 0, TRUE),
                     "(a(so))");
            std::vector<ObjectRef> items;
            if (reply) {
                items = children_from(reply);
                g_variant_unref(reply);
            } else {
                items = showing_menu_items_below(app);
            }
            CallBatch batch;
            std::vector<std::size_t> calls;
            for (const auto& item : items) {
                calls.push_back(batch.add(item, component_interface, "GetExtents",
                                          g_variant_new("(u)", screen_coordinates), "((iiii))"));
            }
            for (std::size_t index = 0; index < items.size(); ++index) {
                const auto extents = extents_from(batch.take(calls[index]));
                if (!extents || !contains(*extents, point)) continue;
                const double area = double(extents->width) * extents->height;
                if (!best || area < best_area) {
                    best = items[index];
                    best_area = area;
                }
            }
        }
        return best;
    }

    // The showing menu items below an application, for a bridge that offers no Collection (Qt 5): a walk over
    // the showing elements, a level at a time with each level's calls sent together. Qt lists its pop-up
    // menus below the menu bar items that open them, not among its windows. Bounded, since an application
    // may show a long list.
    static std::vector<ObjectRef> showing_menu_items_below(const ObjectRef& app) {
        constexpr std::size_t max_elements = 2048;
        constexpr int max_depth = 16;
        std::vector<ObjectRef> items;
        std::vector<ObjectRef> level{app};
        std::size_t seen = 0;
        for (int depth = 0; depth < max_depth && !level.empty() && seen < max_elements; ++depth) {
            struct Calls {
                std::size_t role;
                std::size_t states;
                std::size_t children;
            };
            CallBatch batch;
            std::vector<Calls> calls;
            for (const auto& object : level) {
                calls.push_back({batch.add(object, accessible_interface, "GetRole", nullptr, "(u)"),
                                 batch.add(object, accessible_interface, "GetState", nullptr, "(au)"),
                                 add_children(batch, object)});
            }
            std::vector<ObjectRef> next;
            for (std::size_t index = 0; index < level.size(); ++index) {
                const auto role = role_from(batch.take(calls[index].role));
                const auto states = states_from(batch.take(calls[index].states));
                GVariant* children = batch.take(calls[index].children);
                const bool showing = depth == 0 || (states && has_state(*states, ATSPI_STATE_SHOWING));
                if (showing && role && is_menu_item(*role)) items.push_back(level[index]);
                if (!children) continue;
                if (showing) {
                    for (auto& child : children_from(children)) {
                        if (seen++ >= max_elements) break;
                        next.push_back(std::move(child));
                    }
                }
                g_variant_unref(children);
            }
            level = std::move(next);
        }
        return items;
    }

    static bool is_menu_item(std::uint32_t role) {
        return std::find(menu_item_roles.begin(), menu_item_roles.end(), role) != menu_item_roles.end();
    }

    // Where an element does not answer the hit test (web views stop early, GTK 4 answers nothing for a widget
    // it has not put on the bus yet), its children's extents decide. With `readings`, each element is read in
    // the same batch as its hit test.
    ObjectRef descend(ObjectRef current, Point screen_point, const Placement& placement, Readings* readings) {
        const Point point = placement.within(screen_point);
        for (int depth = 0; depth < max_descent; ++depth) {
            std::optional<ObjectRef> next;
            std::optional<int> child_count;
            const Reading* known = readings ? readings->find(current) : nullptr;
            if (known && known->hit_asked) {
                next = known->hit;
                child_count = known->child_count;
            } else if (readings && !known) {
                CallBatch batch;
                const auto hit = batch.add(current, component_interface, "GetAccessibleAtPoint",
                                           hit_test_arguments(point, placement), "((so))");
                const auto calls = add_reading(batch, current);
                next = hit_from(current, batch.take(hit));
                const Reading& reading = readings->put(current, take_reading(batch, calls));
                child_count = reading.child_count;
            } else {
                next = hit_from(current, call(current, component_interface, "GetAccessibleAtPoint",
                                              hit_test_arguments(point, placement), "((so))"));
            }
            if (!next) next = child_by_extents(current, point, placement, child_count);
            if (!next) break;
            current = std::move(*next);
        }
        return current;
    }

    // A user acts on a control, not on the text or the picture inside it (GTK 4 puts a button's label on the
    // bus as an element of its own): the control a label lies in, up to two levels up, stands for it.
    ObjectRef control_around(ObjectRef element, Readings* readings) {
        const auto role_here = [&](const ObjectRef& object) -> std::optional<std::uint32_t> {
            return readings ? readings->of(object).role : role_of(object);
        };
        const auto parent_here = [&](const ObjectRef& object) -> std::optional<ObjectRef> {
            return readings ? readings->of(object).parent : parent_of(object);
        };
        const auto role = role_here(element);
        if (!role || !is_inner_part(*role)) return element;
        std::optional<ObjectRef> above = parent_here(element);
        for (int level = 0; level < 2 && above && !desktop_names().contains(*above); ++level) {
            const auto above_role = role_here(*above);
            if (above_role && is_control(*above_role)) return *above;
            above = parent_here(*above);
        }
        return element;
    }

    // GTK 4, whose elements answer positions relative to their window, marks only its windows showing: in a
    // showing window, its visible elements are what shows.
    static bool shows_without_showing_state(const Placement& placement) {
        return placement.coordinates == window_coordinates;
    }

    static bool is_inner_part(std::uint32_t role) {
        return role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_STATIC || role == ATSPI_ROLE_IMAGE ||
               role == ATSPI_ROLE_ICON || role == ATSPI_ROLE_FILLER || role == ATSPI_ROLE_PANEL;
    }

    static bool is_control(std::uint32_t role) {
        switch (role) {
            case ATSPI_ROLE_PUSH_BUTTON:
            case ATSPI_ROLE_TOGGLE_BUTTON:
            case ATSPI_ROLE_CHECK_BOX:
            case ATSPI_ROLE_RADIO_BUTTON:
            case ATSPI_ROLE_MENU_ITEM:
            case ATSPI_ROLE_CHECK_MENU_ITEM:
            case ATSPI_ROLE_RADIO_MENU_ITEM:
            case ATSPI_ROLE_LINK:
            case ATSPI_ROLE_COMBO_BOX:
            case ATSPI_ROLE_PAGE_TAB:
            case ATSPI_ROLE_PUSH_BUTTON_MENU:
                return true;
            default:
                return false;
        }
    }

    static GVariant* hit_test_arguments(Point point, const Placement& placement) {
        return g_variant_new("(iiu)", static_cast<gint32>(point.x), static_cast<gint32>(point.y),
                             placement.coordinates);
    }

    // The element a GetAccessibleAtPoint reply names, which it unrefs; nothing when it names `object` itself.
    static std::optional<ObjectRef> hit_from(const ObjectRef& object, GVariant* reply) {
        if (!reply) return std::nullopt;
        GVariant* reference = g_variant_get_child_value(reply, 0);
        auto hit = object_from(reference);
        g_variant_unref(reference);
        g_variant_unref(reply);
        if (hit && *hit == object) return std::nullopt;
        return hit;
    }

    // The last showing child whose extents hold the point: later children are drawn over earlier ones.
    // `point` is in the coordinates of `placement`. `known_count`: the child count read with the element, if
    // it was.
    std::optional<ObjectRef> child_by_extents(const ObjectRef& object, Point point,
                                              const Placement& placement, std::optional<int> known_count) {
        const auto count = known_count ? known_count : child_count(object);
        if (!count) return std::nullopt;
        for (int index = std::min(*count, max_children_scanned) - 1; index >= 0; --index) {
            auto child = child_at(object, index);
            if (!child) continue;
            const auto extents = extents_of(*child, placement.coordinates);
            if (!extents || !contains(*extents, point)) continue;
            const auto states = states_of(*child);
            if (!states) continue;
            if (has_state(*states, ATSPI_STATE_SHOWING) ||
                (shows_without_showing_state(placement) && has_state(*states, ATSPI_STATE_VISIBLE)))
                return child;
        }
        return std::nullopt;
    }

    // The window an element lies in: the element just below its application.
    std::optional<ObjectRef> window_of(ObjectRef element) {
        for (int level = 0; level < max_descent; ++level) {
            auto parent = parent_of(element);
            if (!parent || desktop_names().contains(*parent)) return std::nullopt;
            const auto role = role_of(*parent);
            if (role == ATSPI_ROLE_DESKTOP_FRAME) return std::nullopt;
            if (role == ATSPI_ROLE_APPLICATION) return element;
            element = std::move(*parent);
        }
        return std::nullopt;
    }

    // How the elements of an application's window give their positions, found through the X window of its
    // process that shows it (the one of its title, where it has several).
    std::optional<Placement> placement_of(const ObjectRef& window) {
        const auto on_screen = extents_of(window, screen_coordinates);
        const auto in_window = extents_of(window, window_coordinates);
        if (!on_screen || !in_window) return std::nullopt;
        if (on_screen->x != in_window->x || on_screen->y != in_window->y) return Placement{};
        const auto client = client_window_of(window);
        if (!client) return std::nullopt;
        return placement_in(*client, *on_screen, *in_window);
    }

    // The viewable X window that shows an application's window; nothing when it shows none (it is minimised
    // or withdrawn).
    std::optional<ClientWindow> client_window_of(const ObjectRef& window) {
        const auto pid = pid_of(window);
        if (!pid) return std::nullopt;
        return choose_shown_window(stack_.shown_windows_of(*pid), text_property(window, "Name"),
                                   [&] { return other_window_titles(window); });
    }

    // The names of the other windows of the window's application.
    std::vector<std::string> other_window_titles(const ObjectRef& window) {
        std::vector<std::string> titles;
        const auto app = parent_of(window);
        if (!app) return titles;
        CallBatch batch;
        const auto listed = add_children(batch, *app);
        for (const auto& other : children_of(*app, batch.take(listed))) {
            if (other == window) continue;
            if (auto title = text_property(other, "Name")) titles.push_back(std::move(*title));
        }
        return titles;
    }

    // How long a process's application id read from its windows is taken as still theirs.
    static constexpr std::chrono::seconds application_id_lifetime{5};
    struct KnownApplicationId {
        std::optional<std::string> id;
        std::chrono::steady_clock::time_point read;
        std::optional<unsigned long long> started;  // the process's start: its id may be taken again
    };
    std::mutex application_ids_mutex_;
    std::map<std::int32_t, KnownApplicationId> application_ids_;
    WindowStack stack_;
};

}  // namespace

std::expected<std::unique_ptr<Accessibility>, std::string> open_atspi_accessibility(
    const std::string& display_name) {
    auto display = open_display(display_name);
    if (!display) return std::unexpected(display.error());
    return std::make_unique<AtspiAccessibility>(*display);
}

}  // namespace pelliquart::platform::x11
