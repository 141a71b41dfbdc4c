// Calls to the AT-SPI protocol over a private connection to the accessibility bus, never through libatspi's
// shared one: in the application's own process the toolkit's accessibility bridge serves its windows over
// that shared connection from the main loop, which would take the answers that a waiting call on another
// thread is after. A private connection is safe from any thread; each call on it is limited to one second,
// so a hung application costs a caller at most that.
#pragma once

#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/x11/private/window_stack.h"

namespace pelliquart::platform::x11::atspi {

// 1 s: a responsive application answers in well under a millisecond; anything slower is stuck.
inline constexpr int call_limit_ms = 1000;

inline constexpr const char* accessible_interface = "org.a11y.atspi.Accessible";
inline constexpr const char* component_interface = "org.a11y.atspi.Component";
inline constexpr const char* null_path = "/org/a11y/atspi/null";
inline constexpr const char* application_path = "/org/a11y/atspi/accessible/root";
inline constexpr std::uint32_t screen_coordinates = 0;  // ATSPI_COORD_TYPE_SCREEN
inline constexpr std::uint32_t window_coordinates = 1;  // ATSPI_COORD_TYPE_WINDOW

// An object on the accessibility bus: the connection that serves it and its path.
struct ObjectRef {
    std::string bus;
    std::string path;
    bool operator==(const ObjectRef&) const = default;
};

bool has_state(const std::array<std::uint32_t, 2>& states, AtspiStateType state);

// How long a call on this thread waits for its answer: call_limit_ms, or less inside an AnswerPatience.
int answer_wait_ms();

// Within its scope, calls made on this thread wait for their answers `patience` at most (never more than
// call_limit_ms), for a caller with a deadline of its own: an application busy with something else answers
// nothing until it is done, and waiting out the full limit there only delays what the caller does next. Once
// a call of the scope has gone unanswered, the calls after it are not sent and count as unanswered at once:
// each would wait as long again. Scopes nest; the shortest patience holds, and the outermost scope's start.
class AnswerPatience {
  public:
    explicit AnswerPatience(int patience_ms);
    AnswerPatience(const AnswerPatience&) = delete;
    AnswerPatience& operator=(const AnswerPatience&) = delete;
    ~AnswerPatience();

  private:
    int previous_ms_;
    std::optional<std::uint64_t> previous_unanswered_;
};

// Calls on this thread that went unanswered (timed out, cut short, or no bus to ask): a lookup that met one
// cannot say that nothing is there.
std::uint64_t unanswered_calls();

// A connection of its own to the accessibility bus, for a caller that follows the bus's signals on a main
// context of its own; nothing when the bus cannot be reached. The caller unrefs.
GDBusConnection* open_accessibility_bus();

// A call with a reply of `reply_type`; nothing on any failure, time-out included. The caller unrefs.
GVariant* call(const ObjectRef& object, const char* interface, const char* method, GVariant* arguments,
               const char* reply_type);

// The value of a Get reply, which it unrefs; the caller unrefs the value.
GVariant* property_from(GVariant* reply);

// A property of the Accessible interface, unboxed; the caller unrefs.
GVariant* property(const ObjectRef& object, const char* name);

std::optional<ObjectRef> object_from(GVariant* reference);
// Texts read from the bus (names, descriptions, identifiers) are well-formed UTF-8 whatever an application's
// bridge sent: a name goes on into recorded steps and the pages' answers, where one ill-formed byte would
// spoil them all.
std::optional<std::string> text_property(const ObjectRef& object, const char* name);

// The role of a GetRole reply, which it unrefs.
std::optional<std::uint32_t> role_from(GVariant* reply);
std::optional<std::uint32_t> role_of(const ObjectRef& object);
std::optional<ObjectRef> parent_of(const ObjectRef& object);

// The state words of a GetState reply, which it unrefs.
std::optional<std::array<std::uint32_t, 2>> states_from(GVariant* reply);
std::optional<std::array<std::uint32_t, 2>> states_of(const ObjectRef& object);

std::optional<int> child_count(const ObjectRef& object);
std::optional<ObjectRef> child_at(const ObjectRef& object, int index);

// The extents of a GetExtents reply, which it unrefs.
std::optional<Extents> extents_from(GVariant* reply);
std::optional<Extents> extents_of(const ObjectRef& object, std::uint32_t coordinates);

// Calls sent together and awaited together, so that independent questions cost the slowest answer rather
// than the sum of them. Each call keeps its own limit (answer_wait_ms() as it was added); the wait gives up
// on the stragglers a little after that. Replies arrive on a main context of the batch's own, made the
// caller's thread default while the batch lives, so this works from any thread whatever its own main loop
// does. Batches nest like scopes.
class CallBatch {
  public:
    CallBatch();
    CallBatch(const CallBatch&) = delete;
    CallBatch& operator=(const CallBatch&) = delete;
    ~CallBatch();

    // The call's number, for take().
    std::size_t add(const ObjectRef& object, const char* interface, const char* method, GVariant* arguments,
                    const char* reply_type);

    // The reply of call `index` once every call has answered; nothing on any failure. The caller unrefs.
    GVariant* take(std::size_t index);

  private:
    struct Slot {
        CallBatch* batch = nullptr;
        GVariant* reply = nullptr;
    };

    static void finished(GObject* source, GAsyncResult* result, gpointer data);
    void wait();

    GMainContext* context_;
    GCancellable* cancellable_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::size_t pending_ = 0;
    int longest_wait_ms_ = 0;  // of the calls added
};

std::optional<std::string> non_empty_text(GVariant* value);
std::size_t add_property(CallBatch& batch, const ObjectRef& object, const char* name);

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

ProcessByConnection& process_by_connection();

std::optional<std::int32_t> pid_of(const ObjectRef& object);

inline const ObjectRef desktop{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};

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

DesktopNames& desktop_names();

// The elements of a GetChildren reply; null references are left out.
std::vector<ObjectRef> children_from(GVariant* reply);

// One call for the whole list; an element that does not answer GetChildren is asked child by child.
std::vector<ObjectRef> children_of(const ObjectRef& object, GVariant* reply);

std::size_t add_children(CallBatch& batch, const ObjectRef& object);

std::vector<ObjectRef> application_objects();

}  // namespace pelliquart::platform::x11::atspi
