// One running copy of the application per user session. The session bus's well-known name is the lock: the
// process that holds it is the running copy. A launch that finds it held asks the holder to bring its main
// window forward and ends; one that finds the holder ending waits for the name to come free and runs. Without
// a session bus every launch runs on its own, as nothing can tell it of another.
#pragma once

#include <chrono>
#include <functional>

#include "shell/bus_name.h"

namespace pelliquart {

enum class StartDecision {
    Run,              // this process holds the name
    RunUnguarded,     // no session bus: nothing to tell of another copy
    EndPresented,     // the running copy brought its window forward: this launch ends (status 0)
    EndHolderSilent,  // the running copy neither answered nor ended in time: this launch ends (status 1)
};

// What the decision asks of the bus and of time; each bus call returns within its own bound.
struct SingleCopyPorts {
    std::function<shell::NameAnswer()> request_name;
    std::function<shell::PresentAnswer()> ask_holder_to_present;
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
    std::function<void(std::chrono::milliseconds)> pause;
};

// How long a launch waits for a running copy that is ending (its quit takes at most a few seconds), and how
// often it looks again meanwhile.
inline constexpr std::chrono::milliseconds holder_end_limit{10'000};
inline constexpr std::chrono::milliseconds holder_look_interval{100};

// Asks for the name, and when another process holds it, asks that process to present its window, until one
// of the decisions holds; logs each one.
StartDecision decide_single_copy(const SingleCopyPorts& ports,
                                 std::chrono::milliseconds limit = holder_end_limit);

}  // namespace pelliquart
