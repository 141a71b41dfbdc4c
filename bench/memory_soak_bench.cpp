// Memory over a long session: the back end (the command harness on the real X11 platform) plays a four-click
// macro over the GTK fixture a thousand times, as replays and then as runs, and its resident size is read
// before and after. A steady growth per replay is memory kept for every playback; the first replays only
// warm up (connections, caches, the allocator's pools) and are left out of the figure. Needs a display and
// the accessibility bus: bench/run.sh runs it under Xvfb with a session bus.
#include <fmt/format.h>

#include <sys/types.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "model/json.h"
#include "support/gtk_fixture_app.h"
#include "support/harness_child.h"
#include "support/line_child.h"
#include "support/temporary_directory.h"

namespace pelliquart::testing {
namespace {

constexpr int playbacks = 1000;
// Playbacks before the growth is measured: the session's one-time growth (connections, caches, the stacks
// and arenas of the playing threads, which the C library keeps for reuse) levels off within about 200.
constexpr int warm_up = 200;
// The size is read every this many playbacks after the warm-up; the growth is the slope of a least-squares
// line through those readings, which one page more or less at the last reading does not move.
constexpr int reading_interval = 10;
// A session that keeps nothing per playback grows by at most a few pages over a thousand of them.
constexpr double goal_kib_per_playback = 0.1;

std::optional<long> resident_kib(pid_t pid) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return std::nullopt;
}

Json click(double time, platform::Point at) {
    return {{"time", time}, {"type", 1}, {"x", at.x}, {"y", at.y}, {"clickType", "left"}, {"clickCount", 1}};
}

// Four clicks 20 ms apart, between the fixture's field and its button.
Json four_clicks(const FixtureLayout& layout) {
    return Json::array({click(0.0, layout.button), click(0.02, layout.entry), click(0.04, layout.button),
                        click(0.06, layout.entry)});
}

struct Reading {
    int played = 0;
    long kib = 0;
};

struct Growth {
    long start_kib = 0;
    std::vector<Reading> readings;  // from the end of the warm-up on
};

double kib_per_playback(const std::vector<Reading>& readings) {
    double mean_played = 0;
    double mean_kib = 0;
    for (const auto& reading : readings) {
        mean_played += reading.played;
        mean_kib += static_cast<double>(reading.kib);
    }
    mean_played /= static_cast<double>(readings.size());
    mean_kib /= static_cast<double>(readings.size());
    double covariance = 0;
    double variance = 0;
    for (const auto& reading : readings) {
        covariance += (reading.played - mean_played) * (static_cast<double>(reading.kib) - mean_kib);
        variance += (reading.played - mean_played) * (reading.played - mean_played);
    }
    return variance > 0 ? covariance / variance : 0.0;
}

// `what`: "replay" or "run".
void print_row(const char* what, const Growth& growth) {
    fmt::print(
        "row: memory growth over {} {}s of a four-click macro (harness, X11) | RSS {:.2f} MiB at start, "
        "{:.2f} after {} warm-up, {:.2f} after {}: {:+.3f} KB per {} after warm-up | goal no steady "
        "growth: at most {} KB per {} after warm-up\n",
        playbacks, what, growth.start_kib / 1024.0, growth.readings.front().kib / 1024.0, warm_up,
        growth.readings.back().kib / 1024.0, playbacks, kib_per_playback(growth.readings), what,
        goal_kib_per_playback, what);
    std::fflush(stdout);
}

// `play_one` plays one macro and says whether it ended well; the harness's size is read around the loop.
template <class Play>
std::optional<Growth> soak(pid_t harness, const char* what, Play play_one) {
    Growth growth;
    growth.start_kib = resident_kib(harness).value_or(0);
    for (int played = 1; played <= playbacks; ++played) {
        if (!play_one()) {
            fmt::print("{} {} did not end well\n", what, played);
            return std::nullopt;
        }
        if (played >= warm_up && played % reading_interval == 0)
            growth.readings.push_back({played, resident_kib(harness).value_or(0)});
        if (played % 100 == 0) {
            fmt::print("{}s {}: RSS {} KiB\n", what, played, resident_kib(harness).value_or(0));
            std::fflush(stdout);
        }
    }
    return growth;
}

int run() {
    // The harness writes its log to standard error, a few lines per replay, and its children inherit ours:
    // it goes to /dev/null so that the figures are not lost among thousands of log lines. Failures are
    // printed on standard output.
    if (std::freopen("/dev/null", "w", stderr) == nullptr) return 1;
    FixtureApp app;
    auto layout = wait_until_ready(app);
    if (!layout) {
        fmt::print("the fixture did not come up\n");
        return 1;
    }
    const Json events = four_clicks(*layout);

    {
        TemporaryDirectory data;
        LineChild harness({PELLIQUART_HARNESS}, {{"XDG_DATA_HOME", data.path().string()}}, true);
        auto call = [&](const std::string& command, const Json& arguments) -> std::string {
            harness.write_line(Json{{"cmd", command}, {"args", arguments}}.dump());
            // The emitted events (the log among them) come between the answers.
            while (auto line = harness.wait_for(R"({")", std::chrono::seconds(30))) {
                if (!line->starts_with(R"({"event")")) return *line;
            }
            return "(no answer)";
        };
        if (call("initialize_automation_engine", Json::object()).find(R"("state":"ready")") ==
            std::string::npos) {
            fmt::print("the engine did not start\n");
            return 1;
        }
        const std::string played = fmt::format(R"({{"ok":"Playing back {} events"}})", events.size());
        auto replays = soak(harness.pid(), "replay", [&] {
            return call("play_macro", {{"events", events}}) == played;
        });
        if (!replays) return 1;
        print_row("replay", *replays);
    }

    TemporaryDirectory data;
    LineChild harness({PELLIQUART_HARNESS}, {{"XDG_DATA_HOME", data.path().string()}}, true);
    harness.write_line(Json{{"cmd", "initialize_automation_engine"}, {"args", Json::object()}}.dump());
    if (!harness.wait_for(R"({"ok")")) {
        fmt::print("the engine did not start\n");
        return 1;
    }
    const Json request = {{"sequence", {{{"id", "soak"}, {"name", "Four clicks"}, {"events", events}}}},
                          {"interval_secs", 0},
                          {"countdown_secs", 0}};
    auto runs = soak(harness.pid(), "run", [&] {
        harness.write_line(Json{{"cmd", "start_run"}, {"args", {{"request", request}}}}.dump());
        return harness.wait_for(R"({"event":"run-completed")", std::chrono::seconds(30)).has_value();
    });
    if (!runs) return 1;
    print_row("run", *runs);
    return 0;
}

}  // namespace
}  // namespace pelliquart::testing

int main() {
    return pelliquart::testing::run();
}
