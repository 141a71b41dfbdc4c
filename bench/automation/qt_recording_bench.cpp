// Times the recording of clicks over our Qt 5 fixture as the application records them (the command harness on
// the X11 platform, a separate X client pressing): menu titles and the items of the menus they open, a tool
// bar button, and a checkable tool button that opens and closes a side pane. A monitor on the accessibility
// bus sees every call of the back end and every answer it gets: a click's figure runs from the post of its
// press to the back end's last message on the bus before the bus falls quiet (the click's capture and the
// reading of any menu it opened; nothing, for an item of a menu read as it opened), and its calls are counted
// by kind. A click counts as named when the stopped recording names the control pressed. Prints the figures.
// Usage: qt_recording_bench [harness] [Qt 5 fixture]
#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/accessibility_bus_monitor.h"
#include "support/line_child.h"
#include "support/temporary_directory.h"

// Last: the X headers' macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Cycles of seven clicks each; the first warms the caches of both sides and is left out of the figures.
constexpr int cycles = 10;
// How long the back end stays off the bus before a click's work counts as done: longer than any pause inside
// one capture (a pop-up's reads are 25 ms apart, its watch looks every 100 ms).
constexpr auto quiet = 1000ms;
// Far beyond any capture: only a back end that never falls quiet waits this long.
constexpr auto click_limit = 8s;

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5)];
}

struct Point {
    int x = 0;
    int y = 0;
};

// One click of a cycle: where, and what the recording should name it.
struct Click {
    std::string control;  // the kind of control, for the figures
    Point at;
    std::string name;  // the title the recording gives the element
};

// What one click cost.
struct Cost {
    std::string control;
    double press_to_last_ms = 0;
    std::map<std::string, int> calls;
    bool quiet_reached = false;
};

class Pointer {
  public:
    Pointer() : display_(XOpenDisplay(nullptr)) {}
    ~Pointer() {
        if (display_) XCloseDisplay(display_);
    }
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;
    explicit operator bool() const { return display_ != nullptr; }

    void move(Point at) {
        XTestFakeMotionEvent(display_, -1, at.x, at.y, 0);
        XSync(display_, False);
    }
    void button(bool down) {
        XTestFakeButtonEvent(display_, 1, down ? True : False, 0);
        XSync(display_, False);
    }

  private:
    Display* display_;
};

// The harness's answer to a command, past the events it emits meanwhile.
std::optional<Json> call(pelliquart::testing::LineChild& harness, const std::string& command) {
    harness.write_line(Json{{"cmd", command}, {"args", Json::object()}}.dump());
    for (int line = 0; line < 1000; ++line) {
        const auto answer = harness.wait_for("{", 20s);
        if (!answer) return std::nullopt;
        if (answer->starts_with(R"({"event")")) continue;
        auto parsed = Json::parse(*answer, nullptr, false);
        if (parsed.is_discarded() || !parsed.contains("ok")) {
            std::printf("qt recording: %s answered %s\n", command.c_str(), answer->c_str());
            return std::nullopt;
        }
        return parsed["ok"];
    }
    return std::nullopt;
}

// Where the fixture shows the entry `text` of the menu that has popped up ("shows <x> <y> <text>").
std::optional<Point> entry_shown(pelliquart::testing::LineChild& fixture, const std::string& text) {
    for (int line = 0; line < 32; ++line) {
        const auto shown = fixture.wait_for("shows ", 5s);
        if (!shown) return std::nullopt;
        std::istringstream words(shown->substr(6));
        Point point;
        std::string rest;
        words >> point.x >> point.y;
        std::getline(words >> std::ws, rest);
        if (rest == text) return point;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string harness_path = argc > 1 ? argv[1] : PELLIQUART_HARNESS;
    const std::string fixture_path = argc > 2 ? argv[2] : PELLIQUART_QT5_FIXTURE;

    pelliquart::testing::AccessibilityBusMonitor monitor;
    Pointer pointer;
    if (!monitor.monitoring() || !pointer) {
        std::printf("qt recording: no accessibility bus to monitor or no display\n");
        return 1;
    }
    pelliquart::testing::TemporaryDirectory data;
    // Its log of every step would bury the figures; the shell leaves the harness its own process id.
    pelliquart::testing::LineChild harness({"/bin/sh", "-c", "exec \"$0\" 2>/dev/null", harness_path},
                                           {{"XDG_DATA_HOME", data.path().string()}}, true);
    pelliquart::testing::LineChild fixture({fixture_path});
    const auto ready = fixture.wait_for("ready ", 20s);
    const auto engine = call(harness, "initialize_automation_engine");
    if (!ready || !engine) {
        std::printf("qt recording: the Qt fixture or the harness did not come up\n");
        return 1;
    }
    Point tool, file, pane, options;
    {
        std::istringstream words(ready->substr(6));
        unsigned long window = 0;
        Point skipped;
        words >> window;
        for (Point* point : {&skipped, &skipped, &skipped, &tool, &file, &pane, &skipped, &skipped, &options})
            words >> point->x >> point->y;
        if (!words) {
            std::printf("qt recording: the fixture's ready line is not understood: %s\n", ready->c_str());
            return 1;
        }
    }
    if (!call(harness, "start_recording")) return 1;
    (void)monitor.take();

    std::set<std::string> back_end;  // the harness's names on the bus
    std::set<std::string> others;
    const auto is_back_end = [&](const std::string& name) {
        if (name.empty() || back_end.contains(name)) return !name.empty();
        if (others.contains(name) || name.front() != ':') return false;
        const bool own = monitor.process_of(name) == harness.pid();
        (own ? back_end : others).insert(name);
        return own;
    };

    std::vector<Cost> costs;
    std::vector<Click> made;
    std::string lost;
    // Presses `click`, waits until `acted` tells that the fixture has acted on it, then for the back end to
    // fall quiet.
    const auto press = [&](const Click& click, const std::function<bool()>& acted, bool counted) -> bool {
        pointer.move(click.at);
        std::this_thread::sleep_for(50ms);  // a hand comes to rest before it presses
        (void)monitor.take();
        const auto pressed = Clock::now();
        pointer.button(true);
        std::this_thread::sleep_for(80ms);
        pointer.button(false);
        made.push_back(click);
        const bool reacted = acted();
        if (!reacted && lost.empty()) lost = click.control + " '" + click.name + "' did not act";
        Cost cost{click.control, 0, {}, false};
        auto last = pressed;
        while (Clock::now() - pressed < click_limit) {
            std::this_thread::sleep_for(50ms);
            for (const auto& seen : monitor.take()) {
                if (!is_back_end(seen.sender) && !is_back_end(seen.destination)) continue;
                last = std::max(last, seen.at);
                if (!seen.kind.empty() && is_back_end(seen.sender)) ++cost.calls[seen.kind];
            }
            if (Clock::now() - last >= quiet) {
                cost.quiet_reached = true;
                break;
            }
        }
        cost.press_to_last_ms = ms_between(pressed, last);
        if (counted) costs.push_back(std::move(cost));
        return reacted;
    };
    const auto line_is = [&](const std::string& prefix) {
        return [&fixture, prefix] { return fixture.wait_for(prefix, 5s).has_value(); };
    };

    for (int cycle = 0; cycle < cycles + 1 && lost.empty(); ++cycle) {
        const bool counted = cycle > 0;
        Point reset;
        const auto reset_shown = [&] {
            const auto line = fixture.wait_for("item ", 5s);
            if (!line) return false;
            std::istringstream(line->substr(5)) >> reset.x >> reset.y;
            return true;
        };
        if (!press({"menu title", file, "File"}, reset_shown, counted)) break;
        if (!press({"menu item", reset, "Reset"}, line_is("activated Reset"), counted)) break;
        if (!press({"tool button", tool, "Tool"}, line_is("tool "), counted)) break;
        if (!press({"checkable tool button", pane, "Pane"}, line_is("pane 1"), counted)) break;
        std::optional<Point> line_numbers;
        const auto line_numbers_shown = [&] {
            return (line_numbers = entry_shown(fixture, "Line Numbers")).has_value();
        };
        if (!press({"menu title", options, "Options"}, line_numbers_shown, counted)) break;
        if (!press({"menu item", *line_numbers, "Line Numbers"}, line_is("line-numbers "), counted)) break;
        if (!press({"checkable tool button", pane, "Pane"}, line_is("pane 0"), counted)) break;
    }
    std::this_thread::sleep_for(300ms);  // the last release reaches the recorder
    const auto stopped = call(harness, "stop_recording");
    if (!stopped || !stopped->contains("data")) {
        std::printf("qt recording: the recording did not stop\n");
        return 1;
    }

    // The recording's clicks in order, each matched to the next click made at its place.
    int named = 0;
    std::string first_misnamed;
    std::size_t next = 0;
    const Json recorded = (*stopped)["data"].is_string() ? Json::parse((*stopped)["data"].get<std::string>())
                                                         : (*stopped)["data"];
    for (const auto& step : recorded.value("groupedEvents", Json::array())) {
        if (step.value("type", "") != "mouse_click" || step["events"].empty()) continue;
        const auto& event = step["events"][0];
        const Point at{event.value("x", -1), event.value("y", -1)};
        while (next < made.size() && (made[next].at.x != at.x || made[next].at.y != at.y))
            ++next;
        if (next == made.size()) break;
        const Click& click = made[next++];
        const auto element = event.value("element", Json());
        const std::string title = element.is_object() ? element.value("title", "") : "";
        if (title.starts_with(click.name))
            ++named;
        else if (first_misnamed.empty())
            first_misnamed = click.control + " '" + click.name + "' recorded as '" + title + "'";
    }

    std::vector<double> all_ms;
    std::map<std::string, std::vector<double>> by_control;
    std::map<std::string, int> calls_by_control;
    std::map<std::string, int> calls;
    int not_quiet = 0;
    for (const auto& cost : costs) {
        all_ms.push_back(cost.press_to_last_ms);
        by_control[cost.control].push_back(cost.press_to_last_ms);
        for (const auto& [kind, count] : cost.calls) {
            calls[kind] += count;
            calls_by_control[cost.control] += count;
        }
        if (!cost.quiet_reached) ++not_quiet;
    }
    const double clicks = double(std::max<std::size_t>(costs.size(), 1));
    int total_calls = 0;
    std::string per_kind;
    std::vector<std::pair<int, std::string>> ranked;
    for (const auto& [kind, count] : calls) {
        total_calls += count;
        ranked.push_back({count, kind});
    }
    std::sort(ranked.rbegin(), ranked.rend());
    for (const auto& [count, kind] : ranked) {
        if (!per_kind.empty()) per_kind += ", ";
        char each[128];
        std::snprintf(each, sizeof each, "%s %.1f", kind.c_str(), count / clicks);
        per_kind += each;
    }
    std::printf(
        "qt recording (%zu clicks over the Qt 5 fixture): press to last bus call p50 %.1f ms, p95 %.1f ms, "
        "max %.1f ms; %d of %zu clicks named; %d never quiet\n",
        costs.size(), percentile(all_ms, 0.5), percentile(all_ms, 0.95), percentile(all_ms, 1.0), named,
        made.size(), not_quiet);
    for (const auto& [control, values] : by_control) {
        std::printf("  %-22s p50 %7.1f ms  p95 %7.1f ms  max %7.1f ms  %6.1f bus calls per click\n",
                    control.c_str(), percentile(values, 0.5), percentile(values, 0.95),
                    percentile(values, 1.0), calls_by_control[control] / double(values.size()));
    }
    std::printf("bus calls per click: %.1f (%s)\n", total_calls / clicks, per_kind.c_str());
    if (!lost.empty()) std::printf("a click went wrong: %s\n", lost.c_str());
    if (!first_misnamed.empty()) std::printf("first click not named: %s\n", first_misnamed.c_str());
    std::printf(
        "row: Qt 5 click capture while recording (menus, tool bar, checkable tool button), press to last bus "
        "call, p95 | %.1f ms, %.1f bus calls per click, %d of %zu named | goal <= 150 ms quiet\n",
        percentile(all_ms, 0.95), total_calls / clicks, named, made.size());
    // Before the monitor and the children go, which the bus daemon and the children may say on their own.
    std::fflush(stdout);
    return lost.empty() ? 0 : 1;
}
