// Times the recording of clicks over two Qt 5 applications as the application records them (the command
// harness on the X11 platform, a separate X client pressing). First our small Qt 5 fixture: menu titles and
// the items of the menus they open, a tool bar button, and a checkable tool button that opens and closes a
// side pane. Then an editor of a real editor's size (eight menus, fifteen tool bar buttons, a 5,000-line
// document in tabs, a side pane's list, a status bar), clicked as its user would: menu titles and their
// items, a checkable one among them, tool bar buttons (one opens a document in a new tab), the text, a tab
// and the list's rows. Then that editor slowed down, its document's opening keeping it busy while the
// capture asks it. A monitor on the accessibility bus sees every call of the back end and every answer it
// gets: a click's figure runs from the post of its press to the back end's last message on the bus before the
// bus falls quiet (the click's capture and the reading of any menu it opened; nothing, for an item of a menu
// read as it opened), its calls are counted by kind, and each call is timed from its sending to its answer.
// A click counts as named when the stopped recording names the control pressed. Prints the figures.
// With PELLIQUART_QT_BENCH_TRACE set, each call is printed with its sending after the press and its answer.
// Usage: qt_recording_bench [harness] [Qt 5 fixture, or - for the editor alone] [Qt 5 editor fixture]
#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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
using LineChild = pelliquart::testing::LineChild;
using namespace std::chrono_literals;

// How long the back end stays off the bus before a click's work counts as done: longer than any pause inside
// one capture (a pop-up's reads are 25 ms apart, its watch looks every 100 ms).
constexpr auto quiet = 1000ms;
// Far beyond any capture: only a back end that never falls quiet waits this long.
constexpr auto click_limit = 8s;
// A call answered later than this (or never) is told by name: an application answers in well under a
// millisecond unless it is busy with something else.
constexpr double slow_call_ms = 250;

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
    std::string name;       // the title the recording gives the element
    std::string role = {};  // for an element without a title, the role it is given instead
};

// A call of the back end answered late or never.
struct SlowCall {
    std::string control;  // of the click it was made for
    std::string kind;
    bool to_fixture = false;
    std::optional<double> answered_ms;  // after its sending
};

// What one click cost.
struct Cost {
    std::string control;
    double press_to_last_ms = 0;
    // To the last call the back end sent before the fixture told that it had acted on the click: while an
    // application handles a click it answers nothing, and a call sent a second after the press followed a
    // round that waited out the limit on one call.
    double press_to_last_busy_call_ms = 0;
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
std::optional<Json> call(LineChild& harness, const std::string& command) {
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
std::optional<Point> entry_shown(LineChild& fixture, const std::string& text) {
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

// One recording over one fixture: presses clicks, times each, and tells what the stopped recording named.
class Session {
  public:
    Session(pelliquart::testing::AccessibilityBusMonitor& monitor, Pointer& pointer, LineChild& harness,
            LineChild& fixture)
        : monitor_(monitor), pointer_(pointer), harness_(harness), fixture_(fixture) {}

    LineChild& fixture() { return fixture_; }
    bool went_wrong() const { return !lost_.empty(); }

    // Presses `click`, waits until `acted` tells that the fixture has acted on it, then for the back end to
    // fall quiet. `counted`: its figures are kept; `hold`: how long the button stays down.
    bool press(const Click& click, const std::function<bool()>& acted, bool counted,
               std::chrono::milliseconds hold = 80ms) {
        pointer_.move(click.at);
        std::this_thread::sleep_for(50ms);  // a hand comes to rest before it presses
        (void)monitor_.take();
        const auto pressed = Clock::now();
        pointer_.button(true);
        std::this_thread::sleep_for(hold);
        pointer_.button(false);
        made_.push_back(click);
        const bool reacted = acted();
        const auto acted_at = Clock::now();
        if (!reacted && lost_.empty()) lost_ = click.control + " '" + click.name + "' did not act";
        Cost cost{click.control, 0, 0, {}, false};
        // Each call by its sender's name and number, until answered.
        std::map<std::pair<std::string, std::uint32_t>, std::pair<Clock::time_point, SlowCall>> open;
        std::vector<SlowCall> slow;
        auto last = pressed;
        auto last_busy_call = pressed;
        while (Clock::now() - pressed < click_limit) {
            std::this_thread::sleep_for(50ms);
            for (const auto& seen : monitor_.take()) {
                if (!is_back_end(seen.sender) && !is_back_end(seen.destination)) continue;
                last = std::max(last, seen.at);
                if (!seen.kind.empty() && is_back_end(seen.sender)) {
                    ++cost.calls[seen.kind];
                    if (seen.at < acted_at) last_busy_call = std::max(last_busy_call, seen.at);
                    const bool to_fixture = monitor_.process_of(seen.destination) == fixture_.pid();
                    const std::string kind =
                        seen.property.empty() ? seen.kind : seen.kind + " " + seen.property;
                    open[{seen.sender, seen.serial}] = {seen.at, {click.control, kind, to_fixture, {}}};
                } else if (seen.kind.empty() && is_back_end(seen.destination)) {
                    const auto asked = open.find({seen.destination, seen.reply_to});
                    if (asked == open.end()) continue;
                    const double took = ms_between(asked->second.first, seen.at);
                    if (trace_)
                        std::printf("  %s '%s': +%.1f ms %s answered in %.1f ms\n", click.control.c_str(),
                                    click.name.c_str(), ms_between(pressed, asked->second.first),
                                    asked->second.second.kind.c_str(), took);
                    if (took >= slow_call_ms) {
                        asked->second.second.answered_ms = took;
                        slow.push_back(asked->second.second);
                    }
                    open.erase(asked);
                }
            }
            if (Clock::now() - last >= quiet) {
                cost.quiet_reached = true;
                break;
            }
        }
        for (auto& [key, asked] : open) {
            if (Clock::now() - asked.first >= std::chrono::duration<double, std::milli>(slow_call_ms))
                slow.push_back(std::move(asked.second));
        }
        cost.press_to_last_ms = ms_between(pressed, last);
        cost.press_to_last_busy_call_ms = ms_between(pressed, last_busy_call);
        if (counted) {
            costs_.push_back(std::move(cost));
            slow_.insert(slow_.end(), slow.begin(), slow.end());
        }
        return reacted;
    }

    std::function<bool()> line_is(const std::string& prefix) {
        return [this, prefix] { return fixture_.wait_for(prefix, 5s).has_value(); };
    }

    // Stops the recording and prints the figures, ending with the row "row: <figure> | <value> | goal
    // <goal>": the p95 of press to last bus message against its goal or, with `busy_row`, the longest press
    // to the last call sent while the fixture was acting, against the limit on one call. False when the
    // recording could not be stopped.
    bool report(const std::string& over, const std::string& row, bool busy_row = false) {
        std::this_thread::sleep_for(300ms);  // the last release reaches the recorder
        const auto stopped = call(harness_, "stop_recording");
        if (!stopped || !stopped->contains("data")) {
            std::printf("qt recording: the recording did not stop\n");
            return false;
        }
        const auto [named, first_misnamed] = named_clicks(*stopped);

        std::vector<double> all_ms;
        std::vector<double> busy_call_ms;
        std::map<std::string, std::vector<double>> by_control;
        std::map<std::string, std::vector<double>> busy_call_by_control;
        std::map<std::string, int> calls_by_control;
        std::map<std::string, int> calls;
        int not_quiet = 0;
        for (const auto& cost : costs_) {
            all_ms.push_back(cost.press_to_last_ms);
            by_control[cost.control].push_back(cost.press_to_last_ms);
            busy_call_ms.push_back(cost.press_to_last_busy_call_ms);
            busy_call_by_control[cost.control].push_back(cost.press_to_last_busy_call_ms);
            for (const auto& [kind, count] : cost.calls) {
                calls[kind] += count;
                calls_by_control[cost.control] += count;
            }
            if (!cost.quiet_reached) ++not_quiet;
        }
        const double clicks = double(std::max<std::size_t>(costs_.size(), 1));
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
            "qt recording (%zu clicks over %s): press to last bus call p50 %.1f ms, p95 %.1f ms, max %.1f "
            "ms; "
            "%d of %zu clicks named; %d never quiet\n",
            costs_.size(), over.c_str(), percentile(all_ms, 0.5), percentile(all_ms, 0.95),
            percentile(all_ms, 1.0), named, made_.size(), not_quiet);
        for (const auto& [control, values] : by_control) {
            std::printf(
                "  %-22s p50 %7.1f ms  p95 %7.1f ms  max %7.1f ms  %6.1f bus calls per click  last call "
                "before it acted "
                "max %7.1f ms\n",
                control.c_str(), percentile(values, 0.5), percentile(values, 0.95), percentile(values, 1.0),
                calls_by_control[control] / double(values.size()),
                percentile(busy_call_by_control[control], 1.0));
        }
        std::printf("bus calls per click: %.1f (%s)\n", total_calls / clicks, per_kind.c_str());
        print_slow_calls();
        if (!lost_.empty()) std::printf("a click went wrong: %s\n", lost_.c_str());
        if (!first_misnamed.empty()) std::printf("first click not named: %s\n", first_misnamed.c_str());
        if (busy_row)
            std::printf("row: %s | %.1f ms, %d of %zu named | goal < 1000 ms, the limit on one call\n",
                        row.c_str(), percentile(busy_call_ms, 1.0), named, made_.size());
        else
            std::printf(
                "row: %s | %.1f ms, %.1f bus calls per click, %d of %zu named | goal <= 150 ms quiet\n",
                row.c_str(), percentile(all_ms, 0.95), total_calls / clicks, named, made_.size());
        std::fflush(stdout);
        return true;
    }

  private:
    bool is_back_end(const std::string& name) {
        if (name.empty() || back_end_.contains(name)) return !name.empty();
        if (others_.contains(name) || name.front() != ':') return false;
        const bool own = monitor_.process_of(name) == harness_.pid();
        (own ? back_end_ : others_).insert(name);
        return own;
    }

    // How many clicks the recording names after their controls, and the first it does not.
    std::pair<int, std::string> named_clicks(const Json& stopped) const {
        // The recording's clicks in order, each matched to the next click made at its place.
        int named = 0;
        std::string first_misnamed;
        std::size_t next = 0;
        const Json recorded =
            stopped["data"].is_string() ? Json::parse(stopped["data"].get<std::string>()) : stopped["data"];
        for (const auto& step : recorded.value("groupedEvents", Json::array())) {
            if (step.value("type", "") != "mouse_click" || step["events"].empty()) continue;
            const auto& event = step["events"][0];
            const Point at{event.value("x", -1), event.value("y", -1)};
            while (next < made_.size() && (made_[next].at.x != at.x || made_[next].at.y != at.y))
                ++next;
            if (next == made_.size()) break;
            const Click& click = made_[next++];
            const auto element = event.value("element", Json());
            // A title or role left out may be told as null.
            const auto text = [&](const char* key) {
                return element.is_object() && element.contains(key) && element[key].is_string()
                           ? element[key].get<std::string>()
                           : std::string();
            };
            const std::string title = text("title");
            const std::string role = text("role");
            const bool as_made = click.name.empty() ? role == click.role : title.starts_with(click.name);
            if (as_made)
                ++named;
            else if (first_misnamed.empty())
                first_misnamed = click.control + " '" + (click.name.empty() ? click.role : click.name) +
                                 "' recorded as '" + title + "' (" + role + ")";
        }
        return {named, first_misnamed};
    }

    // The calls answered late or never, by the control clicked and the call's kind.
    void print_slow_calls() const {
        std::map<std::string, std::vector<const SlowCall*>> by_kind;
        for (const auto& each : slow_)
            by_kind[each.control + ": " + each.kind + (each.to_fixture ? " to the fixture" : " to another")]
                .push_back(&each);
        if (by_kind.empty()) {
            std::printf("calls answered after %.0f ms or never: none\n", slow_call_ms);
            return;
        }
        std::printf("calls answered after %.0f ms or never:\n", slow_call_ms);
        for (const auto& [what, calls] : by_kind) {
            int never = 0;
            double longest = 0;
            for (const SlowCall* each : calls) {
                if (!each->answered_ms) ++never;
                longest = std::max(longest, each->answered_ms.value_or(0));
            }
            std::printf("  %-60s %3zu (%d never answered, the longest answer %.0f ms)\n", what.c_str(),
                        calls.size(), never, longest);
        }
    }

    pelliquart::testing::AccessibilityBusMonitor& monitor_;
    Pointer& pointer_;
    LineChild& harness_;
    LineChild& fixture_;
    std::set<std::string> back_end_;  // the harness's names on the bus
    std::set<std::string> others_;
    std::vector<Cost> costs_;
    std::vector<Click> made_;
    std::vector<SlowCall> slow_;
    std::string lost_;
    // Each call of each click, when it went and how long its answer took.
    bool trace_ = std::getenv("PELLIQUART_QT_BENCH_TRACE") != nullptr;
};

// Starts the harness's recording over a fixture announced ready; the harness's engine is up.
bool start_recording(pelliquart::testing::AccessibilityBusMonitor& monitor, LineChild& harness) {
    if (!call(harness, "start_recording")) return false;
    (void)monitor.take();
    return true;
}

// The small fixture: seven clicks a cycle, the first cycle warming the caches of both sides.
bool small_fixture(pelliquart::testing::AccessibilityBusMonitor& monitor, Pointer& pointer,
                   LineChild& harness, const std::string& fixture_path) {
    constexpr int cycles = 10;
    LineChild fixture({fixture_path});
    const auto ready = fixture.wait_for("ready ", 20s);
    if (!ready) {
        std::printf("qt recording: the Qt fixture did not come up\n");
        return false;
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
            return false;
        }
    }
    if (!start_recording(monitor, harness)) return false;
    Session session(monitor, pointer, harness, fixture);
    for (int cycle = 0; cycle < cycles + 1 && !session.went_wrong(); ++cycle) {
        const bool counted = cycle > 0;
        Point reset;
        const auto reset_shown = [&] {
            const auto line = fixture.wait_for("item ", 5s);
            if (!line) return false;
            std::istringstream(line->substr(5)) >> reset.x >> reset.y;
            return true;
        };
        if (!session.press({"menu title", file, "File"}, reset_shown, counted)) break;
        if (!session.press({"menu item", reset, "Reset"}, session.line_is("activated Reset"), counted)) break;
        if (!session.press({"tool button", tool, "Tool"}, session.line_is("tool "), counted)) break;
        if (!session.press({"checkable tool button", pane, "Pane"}, session.line_is("pane 1"), counted))
            break;
        std::optional<Point> line_numbers;
        const auto line_numbers_shown = [&] {
            return (line_numbers = entry_shown(fixture, "Line Numbers")).has_value();
        };
        if (!session.press({"menu title", options, "Options"}, line_numbers_shown, counted)) break;
        if (!session.press({"menu item", *line_numbers, "Line Numbers"}, session.line_is("line-numbers "),
                           counted))
            break;
        if (!session.press({"checkable tool button", pane, "Pane"}, session.line_is("pane 0"), counted))
            break;
    }
    return session.report(
               "the Qt 5 fixture",
               "Qt 5 click capture while recording (menus, tool bar, checkable tool button), press "
               "to last bus call, p95") &&
           !session.went_wrong();
}

// Where the editor's controls lie, by kind and name ("tool Open"), as it tells them before it is ready; empty
// when it did not come up or left one of `needed` out.
std::map<std::string, Point> editor_layout(LineChild& fixture, const std::vector<std::string>& needed) {
    std::map<std::string, Point> at;
    for (int line = 0; line < 64; ++line) {
        const auto said = fixture.wait_for("", 20s);
        if (!said || said->starts_with("ready ")) break;
        if (!said->starts_with("at ")) continue;
        std::istringstream words(said->substr(3));
        std::string kind, name;
        Point point;
        words >> kind >> point.x >> point.y;
        std::getline(words >> std::ws, name);
        at[kind + " " + name] = point;
    }
    for (const auto& each : needed) {
        if (!at.contains(each)) {
            std::printf("qt recording: the editor fixture did not come up or told no '%s'\n", each.c_str());
            return {};
        }
    }
    return at;
}

// The editor: thirteen clicks a cycle as its user makes them, the first cycle warming the caches.
bool editor_fixture(pelliquart::testing::AccessibilityBusMonitor& monitor, Pointer& pointer,
                    LineChild& harness, const std::string& fixture_path) {
    constexpr int cycles = 8;
    LineChild fixture({fixture_path});
    auto at = editor_layout(
        fixture, {"title Options", "title Edit", "title File", "tool Open", "tool Close", "tool Find",
                  "text main.cpp", "tab main.cpp", "row src/unit_003.cpp", "row src/unit_007.cpp"});
    if (at.empty() || !start_recording(monitor, harness)) return false;
    Session session(monitor, pointer, harness, fixture);
    for (int cycle = 0; cycle < cycles + 1 && !session.went_wrong(); ++cycle) {
        const bool counted = cycle > 0;
        // A menu title, then one of the items it shows.
        const auto menu = [&](const std::string& title, const std::string& item, const std::string& done) {
            std::optional<Point> shown;
            const auto item_shown = [&] { return (shown = entry_shown(fixture, item)).has_value(); };
            return session.press({"menu title", at["title " + title], title}, item_shown, counted) &&
                   session.press({"menu item", *shown, item}, session.line_is(done), counted);
        };
        const auto tool = [&](const std::string& name, const std::string& done) {
            return session.press({"tool button", at["tool " + name], name}, session.line_is(done), counted);
        };
        if (!menu("Options", "Line Numbers", "toggled Line Numbers ")) break;
        if (!menu("Edit", "Copy", "triggered Copy")) break;
        if (!tool("Open", "tabs ")) break;
        // In the document just opened, whose cursor stands on its first line.
        if (!session.press({"text", at["text main.cpp"], "", "AXTextArea"}, session.line_is("line "),
                           counted))
            break;
        if (!session.press({"tab", at["tab main.cpp"], "main.cpp"}, session.line_is("clicked tab main.cpp"),
                           counted))
            break;
        if (!tool("Close", "tabs ")) break;
        for (const char* row : {"src/unit_003.cpp", "src/unit_007.cpp"}) {
            if (!session.press({"list row", at[std::string("row ") + row], row},
                               session.line_is(std::string("current ") + row), counted))
                break;
        }
        if (!menu("File", "Save", "triggered Save")) break;
        if (!tool("Find", "triggered Find")) break;
    }
    return session.report("the Qt 5 editor fixture",
                          "Qt 5 editor click capture while recording (8 menus, 15 tool buttons, 5,000-line "
                          "tabs, list), press to last bus call, p95") &&
           !session.went_wrong();
}

// The editor with a document's opening keeping it busy for 1.5 s, its "Open" tapped (pressed and released at
// once, as a quick hand or a touchpad does): the capture's calls reach the application while it opens the
// document, and it answers none of them until it is done. The figure is the longest time from a press to the
// back end's last call sent before the document showed: a capture that waits out the limit on one call for
// its first round sends its next one after that limit.
bool busy_editor(pelliquart::testing::AccessibilityBusMonitor& monitor, Pointer& pointer, LineChild& harness,
                 const std::string& fixture_path) {
    constexpr int taps = 5;
    LineChild fixture({fixture_path, "--open-ms", "1500"});
    auto at = editor_layout(fixture, {"tool Open", "tool Close"});
    if (at.empty() || !start_recording(monitor, harness)) return false;
    Session session(monitor, pointer, harness, fixture);
    for (int tap = 0; tap < taps + 1 && !session.went_wrong(); ++tap) {
        const bool counted = tap > 0;
        if (!session.press({"tapped tool button", at["tool Open"], "Open"}, session.line_is("tabs "), counted,
                           0ms))
            break;
        if (!session.press({"tool button", at["tool Close"], "Close"}, session.line_is("tabs "), counted))
            break;
    }
    return session.report("the Qt 5 editor fixture opening a document for 1.5 s",
                          "Qt 5 editor busy opening a document for 1.5 s, its Open tapped: press to the last "
                          "call sent meanwhile, max",
                          true) &&
           !session.went_wrong();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string harness_path = argc > 1 ? argv[1] : PELLIQUART_HARNESS;
    const std::string fixture_path = argc > 2 ? argv[2] : PELLIQUART_QT5_FIXTURE;
    const std::string editor_path = argc > 3 ? argv[3] : PELLIQUART_QT5_EDITOR_FIXTURE;

    pelliquart::testing::AccessibilityBusMonitor monitor;
    Pointer pointer;
    if (!monitor.monitoring() || !pointer) {
        std::printf("qt recording: no accessibility bus to monitor or no display\n");
        return 1;
    }
    bool fine = true;
    // A harness of its own for each fixture: the second recording starts with nothing cached of the first.
    for (const auto& run : {small_fixture, editor_fixture, busy_editor}) {
        if (run == small_fixture && fixture_path == "-") continue;
        pelliquart::testing::TemporaryDirectory data;
        // Its log of every step would bury the figures; the shell leaves the harness its own process id.
        LineChild harness({"/bin/sh", "-c", "exec \"$0\" 2>/dev/null", harness_path},
                          {{"XDG_DATA_HOME", data.path().string()}}, true);
        if (!call(harness, "initialize_automation_engine")) {
            std::printf("qt recording: the harness did not come up\n");
            return 1;
        }
        const bool ran = run(monitor, pointer, harness, run == small_fixture ? fixture_path : editor_path);
        fine = fine && ran;
    }
    // Before the monitor and the children go, which the bus daemon and the children may say on their own.
    std::fflush(stdout);
    return fine ? 0 : 1;
}
