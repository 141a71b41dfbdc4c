// What a run sends to the pages and the desktop: an event with its JSON payload, or a native notification.
#pragma once

#include <functional>
#include <string>

namespace pelliquart::runs {

struct RunPost {
    enum class Kind { Event, Notification };
    Kind kind = Kind::Event;
    std::string name;  // the event's name, or the notification's title
    std::string text;  // the event's JSON payload, or the notification's body

    bool operator==(const RunPost&) const = default;
};

// Takes a post over for delivery. It is called with the run state locked, so that posts keep the order of the
// state changes; it must never block.
using PostRunOutput = std::function<void(RunPost)>;

}  // namespace pelliquart::runs
