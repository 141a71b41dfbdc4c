#include "app/single_copy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/log_capture.h"

namespace pelliquart {
namespace {

using namespace std::chrono_literals;
using shell::NameRequest;
using shell::PresentRequest;

// The bus as a launch meets it: the answers to each request in turn, the last one repeated once the script
// runs out; time moves only when the launch pauses.
struct ScriptedBus {
    std::vector<NameRequest> names;
    std::vector<PresentRequest> presents;
    std::size_t names_asked = 0;
    std::size_t presents_asked = 0;
    std::chrono::steady_clock::time_point clock{};

    SingleCopyPorts ports() {
        SingleCopyPorts ports;
        ports.request_name = [this] {
            const auto answer = names[std::min(names_asked, names.size() - 1)];
            ++names_asked;
            return shell::NameAnswer{answer, answer == NameRequest::NoBus ? "no address" : ""};
        };
        ports.ask_holder_to_present = [this] {
            const auto answer = presents.empty() ? PresentRequest::Unanswered
                                                 : presents[std::min(presents_asked, presents.size() - 1)];
            ++presents_asked;
            return shell::PresentAnswer{answer,
                                        answer == PresentRequest::Presented ? "" : "the holder's reason"};
        };
        ports.now = [this] { return clock; };
        ports.pause = [this](std::chrono::milliseconds pause) { clock += pause; };
        return ports;
    }
};

// A launch that runs beside a running copy shares its draft and its database; one that ends while no copy
// runs leaves the user with nothing on screen. Either is a fault; so is a launch that waits without end.
TEST(SingleCopy, ALaunchRunsOnlyWhereNoOtherCopyRunsAndEndsOnlyWhereOneShowsItsWindow) {
    struct Case {
        const char* name;
        std::vector<NameRequest> names;
        std::vector<PresentRequest> presents;
        StartDecision decision;
        std::size_t names_asked;
        std::size_t presents_asked;
        std::chrono::milliseconds waited;  // a launch that waits for nothing starts later for nothing
        std::string logged;                // a line the decision leaves in the log; empty: none looked for
    };
    const Case cases[] = {
        {"the name is free", {NameRequest::Owned}, {}, StartDecision::Run, 1, 0, 0ms, ""},
        {"no session bus",
         {NameRequest::NoBus},
         {},
         StartDecision::RunUnguarded,
         1,
         0,
         0ms,
         "No session bus (no address)"},
        {"a running copy shows its window",
         {NameRequest::HeldElsewhere},
         {PresentRequest::Presented},
         StartDecision::EndPresented,
         1,
         1,
         0ms,
         "Pelliquart is already running: its main window was brought forward"},
        {"a running copy that does not answer",
         {NameRequest::HeldElsewhere},
         {PresentRequest::Unanswered},
         StartDecision::EndHolderSilent,
         1,
         1,
         0ms,
         "did not answer (the holder's reason)"},
        {"a running copy that is quitting, then gone",
         {NameRequest::HeldElsewhere, NameRequest::HeldElsewhere, NameRequest::HeldElsewhere,
          NameRequest::Owned},
         {PresentRequest::Refused},
         StartDecision::Run,
         4,
         3,
         3 * holder_look_interval,
         "this launch waits until it does or ends"},
        {"a running copy that left the bus between the two requests",
         {NameRequest::HeldElsewhere, NameRequest::Owned},
         {PresentRequest::HolderGone},
         StartDecision::Run,
         2,
         1,
         0ms,
         ""},
        {"a running copy that serves the request only once it is set up",
         {NameRequest::HeldElsewhere},
         {PresentRequest::Refused, PresentRequest::Refused, PresentRequest::Presented},
         StartDecision::EndPresented,
         3,
         3,
         2 * holder_look_interval,
         ""},
        {"a running copy that refuses and never ends",
         {NameRequest::HeldElsewhere},
         {PresentRequest::Refused},
         StartDecision::EndHolderSilent,
         holder_end_limit / holder_look_interval + 1,
         holder_end_limit / holder_look_interval + 1,
         holder_end_limit,
         "did not end within 10 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        ScriptedBus bus{c.names, c.presents};
        EXPECT_EQ(decide_single_copy(bus.ports()), c.decision);
        // The name is asked for again before each present request: a copy that ended meanwhile has freed it.
        EXPECT_EQ(bus.names_asked, c.names_asked);
        EXPECT_EQ(bus.presents_asked, c.presents_asked);
        EXPECT_EQ(bus.clock - std::chrono::steady_clock::time_point{}, c.waited);
        if (!c.logged.empty()) {
            EXPECT_THAT(log.messages(), ::testing::Contains(::testing::HasSubstr(c.logged)));
        }
    }
}

}  // namespace
}  // namespace pelliquart
