// AT-SPI2 backend of the accessibility interface. It speaks the AT-SPI protocol over a private connection
// to the accessibility bus, never through libatspi's shared one: in the application's own process the
// toolkit's accessibility bridge serves its windows over that shared connection from the main loop, which
// would take the answers that a waiting call on another thread is after. A private connection is safe from
// any thread; each call on it is limited to one second, so a hung application costs a caller at most that.
#include "platform/x11/atspi_accessibility.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <atspi/atspi-constants.h>
#include <atspi/atspi-enum-types.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/x11/accessibility_roles.h"
#include "platform/x11/private/connection.h"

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

struct Extents {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

bool contains(const Extents& rect, Point point) {
    return rect.width > 0 && rect.height > 0 && point.x >= rect.x && point.y >= rect.y &&
           point.x < double(rect.x) + rect.width && point.y < double(rect.y) + rect.height;
}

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

// One private connection to the accessibility bus, made at the first call: reaching the bus may start its
// daemons, and most sessions never record or play a click on an element.
GDBusConnection* accessibility_bus() {
    static std::once_flag opened;
    static GDBusConnection* bus = nullptr;
    std::call_once(opened, [] {
        GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!session) return;
        GVariant* reply = g_dbus_connection_call_sync(
            session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
            G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        g_object_unref(session);
        if (!reply) return;
        const gchar* address = nullptr;
        g_variant_get(reply, "(&s)", &address);
        bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_variant_unref(reply);
        if (bus) g_dbus_connection_set_exit_on_close(bus, FALSE);
    });
    return bus;
}

// A call with a reply of `reply_type`; nothing on any failure, time-out included. The caller unrefs.
GVariant* call(const ObjectRef& object, const char* interface, const char* method, GVariant* arguments,
               const char* reply_type) {
    GDBusConnection* bus = accessibility_bus();
    if (!bus) {
        if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        return nullptr;
    }
    return g_dbus_connection_call_sync(bus, object.bus.c_str(), object.path.c_str(), interface, method,
                                       arguments, G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                       call_limit_ms, nullptr, nullptr);
}

// A property of the Accessible interface, unboxed; the caller unrefs.
GVariant* property(const ObjectRef& object, const char* name) {
    GVariant* reply = call(object, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", accessible_interface, name), "(v)");
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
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

std::optional<std::uint32_t> role_of(const ObjectRef& object) {
    GVariant* reply = call(object, accessible_interface, "GetRole", nullptr, "(u)");
    if (!reply) return std::nullopt;
    std::uint32_t role = 0;
    g_variant_get(reply, "(u)", &role);
    g_variant_unref(reply);
    return role;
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

std::optional<Extents> extents_of(const ObjectRef& object) {
    return extents_from(call(object, component_interface, "GetExtents",
                             g_variant_new("(u)", screen_coordinates), "((iiii))"));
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
        GDBusConnection* bus = accessibility_bus();
        if (!bus) {
            if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
        } else {
            ++pending_;
            g_dbus_connection_call(bus, object.bus.c_str(), object.path.c_str(), interface, method, arguments,
                                   G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, call_limit_ms,
                                   cancellable_, &CallBatch::finished, slots_.back().get());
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
        slot->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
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

// What a description reads of one element: its role, and its Accessible properties, all of which one GetAll
// answers.
struct Reading {
    std::optional<std::uint32_t> role;
    bool properties_read = false;  // false: GetAll failed, and the properties are asked for one by one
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
    std::size_t properties = 0;
};

ReadingCalls add_reading(CallBatch& batch, const ObjectRef& object) {
    return {batch.add(object, accessible_interface, "GetRole", nullptr, "(u)"),
            batch.add(object, "org.freedesktop.DBus.Properties", "GetAll",
                      g_variant_new("(s)", accessible_interface), "(a{sv})")};
}

Reading take_reading(CallBatch& batch, const ReadingCalls& calls) {
    Reading reading;
    if (GVariant* reply = batch.take(calls.role)) {
        std::uint32_t role = 0;
        g_variant_get(reply, "(u)", &role);
        reading.role = role;
        g_variant_unref(reply);
    }
    GVariant* reply = batch.take(calls.properties);
    if (!reply) return reading;
    reading.properties_read = true;
    GVariant* properties = g_variant_get_child_value(reply, 0);
    const auto read = [&](const char* name, const char* type) {
        return g_variant_lookup_value(properties, name, G_VARIANT_TYPE(type));
    };
    for (auto [name, text] :
         {std::pair{"Name", &reading.name}, std::pair{"Description", &reading.description},
          std::pair{"AccessibleId", &reading.identifier}}) {
        if (GVariant* value = read(name, "s")) {
            *text = non_empty_text(value);
            g_variant_unref(value);
        }
    }
    if (GVariant* value = read("Parent", "(so)")) {
        reading.parent = object_from(value);
        g_variant_unref(value);
    }
    if (GVariant* value = read("ChildCount", "i")) {
        reading.child_count = g_variant_get_int32(value);
        g_variant_unref(value);
    }
    g_variant_unref(properties);
    g_variant_unref(reply);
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
    GDBusConnection* bus = accessibility_bus();
    if (!bus) return std::nullopt;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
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

  private:
    std::mutex mutex_;
    std::vector<ObjectRef> known_;
};

DesktopNames& desktop_names() {
    static DesktopNames names;
    return names;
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
    if (*role == ATSPI_ROLE_MENU) {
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

// A reading's properties, asked one by one where GetAll failed.
std::optional<std::string> name_in(const ObjectRef& object, const Reading& reading) {
    return reading.properties_read ? reading.name : text_property(object, "Name");
}
std::optional<std::string> description_in(const ObjectRef& object, const Reading& reading) {
    return reading.properties_read ? reading.description : text_property(object, "Description");
}
std::optional<std::string> identifier_in(const ObjectRef& object, const Reading& reading) {
    return reading.properties_read ? reading.identifier : text_property(object, "AccessibleId");
}
std::optional<ObjectRef> parent_in(const ObjectRef& object, const Reading& reading) {
    return reading.properties_read ? reading.parent : parent_of(object);
}

// The role a description reads of an element, with its parent's read through `readings` where it decides.
std::optional<std::string> ax_role_in(const ObjectRef& object, const Reading& reading, Readings& readings) {
    return ax_role_of(object, reading.role, [&]() -> std::optional<std::uint32_t> {
        const auto parent = parent_in(object, reading);
        if (!parent) return std::nullopt;
        return readings.of(*parent).role;
    });
}

// The parent as a description climbs to it: nothing above an application element.
std::optional<ObjectRef> parent_below_desktop(const ObjectRef& object, const Reading& reading,
                                              Readings& readings) {
    auto parent = parent_in(object, reading);
    if (!parent || desktop_names().contains(*parent)) return std::nullopt;
    // Read whole: unless it is the desktop, the climb reads it next.
    if (readings.of(*parent).role == ATSPI_ROLE_DESKTOP_FRAME) {
        desktop_names().remember(*parent);
        return std::nullopt;
    }
    return parent;
}

bool showing(const ObjectRef& object) {
    const auto states = states_of(object);
    return states && has_state(*states, ATSPI_STATE_SHOWING);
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

std::vector<unsigned long> read_cardinals(Display* display, Window window, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data) XFree(data);
    return values;
}

std::string read_utf8(Display* display, Window window, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 8) {
        value.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return value;
}

std::vector<Window> child_windows(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> list;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
        list.assign(children, children + count);
    }
    if (children) XFree(children);
    return list;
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

// An application's windows as one call listed them.
struct AppWindows {
    ObjectRef app;
    std::vector<ObjectRef> windows;
};

class AtspiAccessibility final : public Accessibility {
  public:
    explicit AtspiAccessibility(Display* display) : display_(display) {
        pid_atom_ = XInternAtom(display_, "_NET_WM_PID", False);
        gtk_id_atom_ = XInternAtom(display_, "_GTK_APPLICATION_ID", False);
        desktop_file_atom_ = XInternAtom(display_, "_KDE_NET_WM_DESKTOP_FILE", False);
        utf8_atom_ = XInternAtom(display_, "UTF8_STRING", False);
    }
    ~AtspiAccessibility() override { close_display(display_); }

    ElementRef element_at_point(Point point) override { return wrap(locate(point, nullptr)); }

    // Each element is read once, role and properties together, and on the way down to the point while its
    // hit test is asked: the ancestors that the climb meets are mostly known by then.
    std::optional<DescribedElement> describe_element_at_point(Point point, int lineage_length,
                                                              std::stop_token cancel) override {
        Readings readings;
        auto object = locate(point, &readings);
        if (!object || cancel.stop_requested()) return std::nullopt;
        DescribedElement described;
        described.element = wrap(*object);
        while (object) {
            const Reading& reading = readings.of(*object);
            DescribedElement::Level level{wrap(*object), ax_role_in(*object, reading, readings),
                                          std::nullopt};
            if (level.role || described.lineage.empty()) level.title = name_in(*object, reading);
            if (described.lineage.empty()) {
                if (reading.role) described.subrole = ax_subrole(role_name(*reading.role));
                if (!level.title) described.description = description_in(*object, reading);
                described.identifier = identifier_in(*object, reading);
                if (cancel.stop_requested()) return std::nullopt;
            }
            described.lineage.push_back(std::move(level));
            if (int(described.lineage.size()) >= lineage_length) break;
            object = parent_below_desktop(*object, reading, readings);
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
        const auto extents = extents_of(*object);
        if (!extents) return std::nullopt;
        return Rect{double(extents->x), double(extents->y), double(extents->width), double(extents->height)};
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
        std::string reverse_dns;
        std::string window_class;
        {
            std::lock_guard lock(mutex_);
            for (const Window window : windows_of(pid)) {
                if (reverse_dns.empty()) reverse_dns = read_utf8(display_, window, gtk_id_atom_, utf8_atom_);
                if (reverse_dns.empty()) {
                    reverse_dns = read_utf8(display_, window, desktop_file_atom_, utf8_atom_);
                }
                if (window_class.empty()) {
                    XClassHint hint{};
                    if (XGetClassHint(display_, window, &hint)) {
                        if (hint.res_class) window_class = hint.res_class;
                        if (hint.res_name) XFree(hint.res_name);
                        if (hint.res_class) XFree(hint.res_class);
                    }
                }
            }
            XSync(display_, False);
            take_x_error(display_);
        }
        return choose_application_id(reverse_dns, window_class, executable_name(pid));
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
        std::optional<std::int32_t> owner;
        {
            // The list of applications is asked while the X server tells whose window is on top; the
            // connections already known to belong to that process are asked for their windows (and their
            // own element) in the same round, and their answers count where the list confirms them.
            CallBatch first;
            const auto listed = add_children(first, desktop);
            const auto top = top_window_at(point);
            owner = top.pid;
            struct Guess {
                ObjectRef app;
                std::size_t windows;
                std::optional<ReadingCalls> reading;
            };
            std::vector<Guess> guesses;
            if (owner && !top.popup) {
                for (auto& name : process_by_connection().names_of(*owner)) {
                    ObjectRef app{std::move(name), application_path};
                    const auto windows = add_children(first, app);
                    std::optional<ReadingCalls> reading;
                    if (readings) reading = add_reading(first, app);
                    guesses.push_back({std::move(app), windows, reading});
                }
            }
            apps = children_of(desktop, first.take(listed));
            // A menu that drops down from a menu bar or a button is a window of its own that the application
            // does not list among its windows: the window under it would answer for the menu's items.
            if (top.popup && owner) {
                if (auto item = menu_item_at(point, *owner, apps)) return item;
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
        auto window = window_at(point, owner, readings, apps, known);
        // An application whose windows name another process (a sandbox, a helper) is still found by its
        // extents.
        if (!window && owner) window = window_at(point, std::nullopt, readings, apps, known);
        if (!window) return std::nullopt;
        return descend(*window, point, readings);
    }

    struct TopWindow {
        std::optional<std::int32_t> pid;  // nothing when the window names none
        bool popup = false;               // placed by its application past the window manager: a menu, a list
    };

    // The topmost viewable top-level window at the point.
    TopWindow top_window_at(Point point) {
        std::lock_guard lock(mutex_);
        const auto windows = child_windows(display_, DefaultRootWindow(display_));
        TopWindow found;
        for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display_, *window, &attributes)) continue;
            if (attributes.map_state != IsViewable) continue;
            if (point.x < attributes.x || point.y < attributes.y ||
                point.x >= attributes.x + attributes.width || point.y >= attributes.y + attributes.height) {
                continue;
            }
            found = {window_pid(*window), attributes.override_redirect == True};
            break;
        }
        XSync(display_, False);
        take_x_error(display_);
        return found;
    }

    // A window manager's frame holds the client window that names the process one level down.
    std::optional<std::int32_t> window_pid(Window window) {
        const auto own = read_cardinals(display_, window, pid_atom_, XA_CARDINAL);
        if (!own.empty() && own[0] > 0) return static_cast<std::int32_t>(own[0]);
        for (const Window child : child_windows(display_, window)) {
            const auto pid = read_cardinals(display_, child, pid_atom_, XA_CARDINAL);
            if (!pid.empty() && pid[0] > 0) return static_cast<std::int32_t>(pid[0]);
        }
        return std::nullopt;
    }

    std::vector<Window> windows_of(std::int32_t pid) {
        std::vector<Window> list;
        for (const Window window : child_windows(display_, DefaultRootWindow(display_))) {
            if (window_pid(window) != pid) continue;
            list.push_back(window);
            for (const Window child : child_windows(display_, window))
                list.push_back(child);
        }
        return list;
    }

    // The showing window of the application (of any application when the owner is unknown) that contains the
    // point; of several, the smallest, since menus and pop-ups lie over the window they came from.
    // `known`: windows of some of the applications, asked for during this lookup.
    std::optional<ObjectRef> window_at(Point point, std::optional<std::int32_t> owner, Readings* readings,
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
        CallBatch batch;
        std::vector<std::pair<std::size_t, std::size_t>> calls;
        for (const auto& window : windows) {
            calls.emplace_back(batch.add(window, component_interface, "GetExtents",
                                         g_variant_new("(u)", screen_coordinates), "((iiii))"),
                               batch.add(window, accessible_interface, "GetState", nullptr, "(au)"));
        }
        // A lone window is where the descent starts if it holds the point: its first step is asked with it,
        // which costs nothing when it does not.
        std::optional<std::pair<std::size_t, ReadingCalls>> first_step;
        if (readings && windows.size() == 1 && !readings->find(windows.front())) {
            first_step.emplace(batch.add(windows.front(), component_interface, "GetAccessibleAtPoint",
                                         hit_test_arguments(point), "((so))"),
                               add_reading(batch, windows.front()));
        }
        std::optional<ObjectRef> best;
        double best_area = 0;
        for (std::size_t index = 0; index < windows.size(); ++index) {
            const auto extents = extents_from(batch.take(calls[index].first));
            const auto states = states_from(batch.take(calls[index].second));
            if (!extents || !contains(*extents, point)) continue;
            const double area = double(extents->width) * extents->height;
            const bool shows = states && has_state(*states, ATSPI_STATE_SHOWING);
            if ((!best || area < best_area) && shows) {
                best = windows[index];
                best_area = area;
            }
        }
        if (first_step && best) {
            Reading reading = take_reading(batch, first_step->second);
            reading.hit_asked = true;
            reading.hit = hit_from(*best, batch.take(first_step->first));
            readings->put(*best, std::move(reading));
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
        for (const AtspiRole role :
             {ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_CHECK_MENU_ITEM, ATSPI_ROLE_RADIO_MENU_ITEM, ATSPI_ROLE_MENU,
              ATSPI_ROLE_TEAROFF_MENU_ITEM}) {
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
            if (!reply) continue;
            const auto items = children_from(reply);
            g_variant_unref(reply);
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

    // Where an element does not answer the hit test (web views stop early), its children's extents decide.
    // With `readings`, each element is read in the same batch as its hit test.
    ObjectRef descend(ObjectRef current, Point point, Readings* readings) {
        for (int depth = 0; depth < max_descent; ++depth) {
            std::optional<ObjectRef> next;
            std::optional<int> child_count;
            const Reading* known = readings ? readings->find(current) : nullptr;
            if (known && known->hit_asked) {
                next = known->hit;
                if (known->properties_read) child_count = known->child_count;
            } else if (readings && !known) {
                CallBatch batch;
                const auto hit = batch.add(current, component_interface, "GetAccessibleAtPoint",
                                           hit_test_arguments(point), "((so))");
                const auto calls = add_reading(batch, current);
                next = hit_from(current, batch.take(hit));
                const Reading& reading = readings->put(current, take_reading(batch, calls));
                if (reading.properties_read) child_count = reading.child_count;
            } else {
                next = hit_from(current, call(current, component_interface, "GetAccessibleAtPoint",
                                              hit_test_arguments(point), "((so))"));
            }
            if (!next) next = child_by_extents(current, point, child_count);
            if (!next) break;
            current = std::move(*next);
        }
        return current;
    }

    static GVariant* hit_test_arguments(Point point) {
        return g_variant_new("(iiu)", static_cast<gint32>(point.x), static_cast<gint32>(point.y),
                             screen_coordinates);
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
    // `known_count`: the child count read with the element, if it was.
    std::optional<ObjectRef> child_by_extents(const ObjectRef& object, Point point,
                                              std::optional<int> known_count) {
        const auto count = known_count ? known_count : child_count(object);
        if (!count) return std::nullopt;
        for (int index = std::min(*count, max_children_scanned) - 1; index >= 0; --index) {
            auto child = child_at(object, index);
            if (!child) continue;
            const auto extents = extents_of(*child);
            if (extents && contains(*extents, point) && showing(*child)) return child;
        }
        return std::nullopt;
    }

    std::mutex mutex_;  // the X connection's
    Display* display_;
    Atom pid_atom_ = 0;
    Atom gtk_id_atom_ = 0;
    Atom desktop_file_atom_ = 0;
    Atom utf8_atom_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<Accessibility>, std::string> open_atspi_accessibility(
    const std::string& display_name) {
    auto display = open_display(display_name);
    if (!display) return std::unexpected(display.error());
    return std::make_unique<AtspiAccessibility>(*display);
}

}  // namespace pelliquart::platform::x11
