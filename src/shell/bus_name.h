// What the session bus answers a process that asks for the application's well-known name, and what the name's
// holder answers when asked to bring its window forward. Only one process of a user's session holds the name
// at a time, so the name tells whether another copy of the application runs.
#pragma once

#include <string>

namespace pelliquart::shell {

enum class NameRequest {
    Owned,          // this process holds the name now
    HeldElsewhere,  // another process holds it
    NoBus,          // no session bus, or it did not answer in time
};

struct NameAnswer {
    NameRequest request = NameRequest::NoBus;
    std::string detail;  // why there is no answer from the bus; empty otherwise
};

enum class PresentRequest {
    Presented,   // the holder has its window shown, raised and focused
    Refused,     // the holder is there but did not do it (it is ending, or not serving the request yet)
    HolderGone,  // the holder left the bus before it answered
    Unanswered,  // the holder did not answer in time
};

struct PresentAnswer {
    PresentRequest request = PresentRequest::Unanswered;
    std::string detail;  // the bus's error text; empty when presented
};

}  // namespace pelliquart::shell
