// What one description of an element reads over the accessibility bus, element by element, each read once.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "platform/x11/private/atspi_bus.h"

namespace pelliquart::platform::x11::atspi {

// What a description reads of one element: its role and its Accessible properties. Each property is asked
// for on its own (Get), never all at once: Qt 5's bridge reads a second argument of every Properties call,
// and GetAll, which has one, makes it crash the application. The calls go out together, so the reading
// costs the slowest answer, not the sum of them.
// How much of an element a description reads: all of it for an element that may be the one described (and
// for each element a descent passes, since it may end on any of them), only what a lineage shows for an
// ancestor: its role, its name and its parent.
enum class ReadingDepth { Whole, Lineage };

struct Reading {
    bool whole = false;  // its description, identifier and child count were asked too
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
    std::size_t parent = 0;
    // Asked for a whole reading only.
    std::optional<std::size_t> description;
    std::optional<std::size_t> identifier;
    std::optional<std::size_t> child_count;
};

ReadingCalls add_reading(CallBatch& batch, const ObjectRef& object, ReadingDepth depth = ReadingDepth::Whole);
Reading take_reading(CallBatch& batch, const ReadingCalls& calls);
// A lineage's reading of an element whose role is known already, from the replies of its Name and Parent
// Get calls, which it unrefs.
Reading lineage_reading(std::optional<std::uint32_t> role, GVariant* name_reply, GVariant* parent_reply);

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
    // The element as read so far, read now where it was not, or not as deeply as `depth` asks.
    const Reading& of(const ObjectRef& object, ReadingDepth depth = ReadingDepth::Whole);

  private:
    std::deque<std::pair<ObjectRef, Reading>> known_;  // a deque: references stay valid as it grows
};

}  // namespace pelliquart::platform::x11::atspi
