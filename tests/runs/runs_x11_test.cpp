// A run through the real back end: the command harness on the X11 platform of the display and session bus of
// tests/support/run_in_x_session.sh, with its events read as the pages would receive them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "model/json.h"
#include "platform/x11/x11_platform.h"
#include "support/line_child.h"
#include "support/temporary_directory.h"

namespace pelliquart::testing {
namespace {

using namespace std::chrono_literals;

// A pointer move at an absolute position, due `time` seconds after the macro starts.
Json move_to(double time, double x, double y) {
    return {{"time", time}, {"type", 5}, {"x", x}, {"y", y}};
}

// Opens its own X11 connection to read where the pointer is now. Failing to open the platform or
// its event source, or to read the location, gives (-1, -1), which the position checks then
// refuse.
platform::Point pointer() {
    auto platform = platform::x11::open_x11_platform();
    if (!platform) return {-1, -1};
    auto source = (*platform)->create_event_source();
    if (!source) return {-1, -1};
    return (*source)->pointer_location().value_or(platform::Point{-1, -1});
}

TEST(RunsX11, ARunOfTwoMacrosEndsCompletedWithItsSummary) {
    TemporaryDirectory data;
    // The harness keeps its data under a fresh temporary directory, so nothing from an earlier run
    // is read.
    LineChild harness({PELLIQUART_HARNESS}, {{"XDG_DATA_HOME", data.path().string()}}, true);
    // Each command is one JSON line holding "cmd" and "args".
    auto send = [&](const std::string& command, const Json& arguments) {
        harness.write_line(Json{{"cmd", command}, {"args", arguments}}.dump());
    };
    send("initialize_automation_engine", Json::object());
    // The engine must report itself ready before a run can start.
    auto ready = harness.wait_for(R"({"ok")");
    ASSERT_TRUE(ready.has_value());
    ASSERT_THAT(*ready, ::testing::HasSubstr(R"("state":"ready")"));

    // Macro m1 has two moves and m2 has one, so the summary counts 3 steps over 2 iterations. A
    // countdown of 1 gives one tick of one second before run-started. An interval of 0 makes the
    // tick before m2 show 0 seconds.
    const Json request = {
        {"sequence",
         {{{"id", "m1"}, {"name", "Corner"}, {"events", {move_to(0.0, 40, 50), move_to(0.1, 60, 70)}}},
          {{"id", "m2"}, {"name", "Centre"}, {"events", {move_to(0.05, 300, 200)}}}}},
        {"interval_secs", 0},
        {"countdown_secs", 1},
        {"run_id", "x11-run"}};
    send("start_run", {{"request", request}});

    // Every run event, in the order the pages receive them, up to the completion.
    std::vector<std::string> events;
    // The overall deadline bounds the collection even if run events keep coming without a
    // completion. A wait that times out ends it early, leaving the list short so the match fails.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto line = harness.wait_for(R"({"event":"run-)", 20s);
        if (!line) break;
        events.push_back(*line);
        if (line->starts_with(R"({"event":"run-completed")")) break;
    }

    // Progress after each macro is completed over total: 1 of 2 gives 0.5, and 2 of 2 gives 1.0.
    EXPECT_THAT(
        events,
        ::testing::ElementsAre(
            R"({"event":"run-countdown-tick","payload":{"seconds":1}})",
            R"({"event":"run-started","payload":{"totalIterations":2,"runId":"x11-run"}})",
            R"({"event":"run-macro-started","payload":{"macroId":"m1","macroName":"Corner","index":0,"total":2}})",
            R"({"event":"run-macro-step","payload":{"macroId":"m1","current":1,"total":2}})",
            R"({"event":"run-macro-step","payload":{"macroId":"m1","current":2,"total":2}})",
            R"({"event":"run-macro-finished","payload":{"macroId":"m1","macroName":"Corner","index":0,"total":2}})",
            R"({"event":"run-progress","payload":{"completed":1,"total":2,"progress":0.5}})",
            R"({"event":"run-next-macro-tick","payload":{"macroId":"m2","macroName":"Centre","seconds":0}})",
            R"({"event":"run-macro-started","payload":{"macroId":"m2","macroName":"Centre","index":1,"total":2}})",
            R"({"event":"run-macro-step","payload":{"macroId":"m2","current":1,"total":1}})",
            R"({"event":"run-macro-finished","payload":{"macroId":"m2","macroName":"Centre","index":1,"total":2}})",
            R"({"event":"run-progress","payload":{"completed":2,"total":2,"progress":1.0}})",
            // The counts are exact; the duration depends on the machine.
            ::testing::AllOf(
                ::testing::StartsWith(
                    R"({"event":"run-summary","payload":{"totalSteps":3,"executed":3,"skipped":0,"errors":0,"durationSeconds":)"),
                ::testing::EndsWith(
                    R"(,"macroCount":2,"smartActions":{"skipped":0,"errors":0,"executed":3}}})")),
            R"({"event":"run-completed","payload":{}})"));
    // The input really reached the display: the pointer is where the last macro moved it.
    const auto at = pointer();
    // m2's only move sent the pointer to (300, 200), the last input of the run.
    EXPECT_EQ(at.x, 300);
    EXPECT_EQ(at.y, 200);

    // Once the run has finished, the status still reports it as completed, with both iterations
    // counted.
    send("get_run_status", Json::object());
    auto status = harness.wait_for(R"({"ok")");
    ASSERT_TRUE(status.has_value());
    EXPECT_THAT(*status, ::testing::HasSubstr(R"("status":"completed")"));
    EXPECT_THAT(*status, ::testing::HasSubstr(R"("iterations_completed":2,"total_iterations":2)"));
}

}  // namespace
}  // namespace pelliquart::testing
