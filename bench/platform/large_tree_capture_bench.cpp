// Times a recorded click over a large application: a separate X client presses a control of the large-tree
// fixture (about a thousand accessible elements), the capture delivers the press, and the element and window
// under it are captured as the recorder captures them. The figure runs from the post of the press to the
// capture's end, its last call on the accessibility bus; a click counts as named when the capture names the
// control pressed. Prints the figures.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "automation/element_capture.h"
#include "platform/x11/atspi_accessibility.h"
#include "platform/x11/x11_platform.h"
#include "support/line_child.h"

namespace {

using namespace pelliquart;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int rounds = 5;
constexpr int clicks_per_round = 40;

struct Target {
    platform::Point at;
    std::string role;
    std::string name;
};

double ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5);
    return values[rank];
}

// What the capture thread found for the last press it saw.
struct Captured {
    std::mutex mutex;
    std::condition_variable changed;
    int presses = 0;
    Clock::time_point seen;  // the press reached the capture
    Clock::time_point done;
    std::optional<ElementInfo> element;
};

}  // namespace

int main() {
    pelliquart::testing::LineChild fixture({PELLIQUART_LARGE_TREE_FIXTURE});
    std::vector<Target> targets;
    int elements = 0;
    for (;;) {
        const auto line = fixture.wait_for("", 20s);
        if (!line) break;
        std::istringstream words(*line);
        std::string word;
        words >> word;
        if (word == "ready") {
            words >> elements;
            break;
        }
        Target target;
        if (word == "target" && words >> target.at.x >> target.at.y >> target.role >> target.name)
            targets.push_back(target);
    }
    auto observer = platform::x11::open_x11_platform();
    auto other = platform::x11::open_x11_platform();
    auto accessibility = platform::x11::open_atspi_accessibility();
    if (targets.empty() || elements == 0 || !observer || !other || !accessibility) {
        std::printf("large-tree capture: the fixture, the display or the accessibility bus is missing\n");
        return 1;
    }
    auto capture = (*observer)->open_capture();
    auto source = (*other)->create_event_source();
    if (!capture || !source) {
        std::printf("large-tree capture: capture or synthesis unavailable\n");
        return 1;
    }

    // The fixture's tree reaches the bus a moment after its window shows.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto info = automation::capture_element_at_point(**accessibility, targets[0].at.x, targets[0].at.y);
        if (info && info->title == targets[0].name) break;
        std::this_thread::sleep_for(50ms);
    }

    Captured captured;
    std::atomic<bool> stop = false;
    std::thread recorder([&] {
        while (!stop.load()) {
            (void)(*capture)->dispatch(10ms, [&](const platform::CapturedEvent& event) {
                if (event.type != platform::EventType::LeftMouseDown) return;
                const auto seen = Clock::now();
                auto target =
                    automation::capture_click_target(**accessibility, event.location.x, event.location.y, {});
                std::lock_guard lock(captured.mutex);
                captured.seen = seen;
                captured.done = Clock::now();
                captured.element = target ? target->element : std::nullopt;
                ++captured.presses;
                captured.changed.notify_all();
            });
        }
    });

    std::vector<double> all_ms;
    std::vector<double> delivery_ms;
    std::vector<double> round_p95;
    int named = 0;
    int missed = 0;
    std::string first_misnamed;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> round_ms;
        for (int click = 0; click < clicks_per_round; ++click) {
            const Target& target = targets[std::size_t(round * clicks_per_round + click) % targets.size()];
            int seen = 0;
            {
                std::lock_guard lock(captured.mutex);
                seen = captured.presses;
            }
            const auto posted = Clock::now();
            (void)(*source)->post_mouse(platform::EventType::LeftMouseDown, target.at, 0);
            std::unique_lock lock(captured.mutex);
            // 5 s: far beyond any capture; only a lost press waits this long.
            if (!captured.changed.wait_for(lock, 5s, [&] { return captured.presses > seen; })) {
                ++missed;
                lock.unlock();
            } else {
                round_ms.push_back(ms_between(posted, captured.done));
                delivery_ms.push_back(ms_between(posted, captured.seen));
                const auto& element = captured.element;
                if (element && element->title == target.name && element->role == target.role)
                    ++named;
                else if (first_misnamed.empty())
                    first_misnamed =
                        target.role + " '" + target.name + "' captured as " +
                        (element ? element->role.value_or("no role") + " '" + element->title.value_or("") +
                                       "' at " + element->path.value_or("")
                                 : std::string("nothing"));
                lock.unlock();
            }
            (void)(*source)->post_mouse(platform::EventType::LeftMouseUp, target.at, 0);
            // The fixture handles the click (a check button toggles and says so on the bus) before the next.
            std::this_thread::sleep_for(100ms);
        }
        round_p95.push_back(percentile(round_ms, 0.95));
        all_ms.insert(all_ms.end(), round_ms.begin(), round_ms.end());
    }
    stop = true;
    recorder.join();

    std::sort(round_p95.begin(), round_p95.end());
    std::printf(
        "large-tree capture (%d accessible elements, %zu controls): press to capture end p50 %.1f ms, p95 "
        "%.1f ms, max %.1f ms; %d of %d clicks named their control, %d presses not seen\n",
        elements, targets.size(), percentile(all_ms, 0.5), percentile(all_ms, 0.95), percentile(all_ms, 1.0),
        named, rounds * clicks_per_round, missed);
    if (!first_misnamed.empty()) std::printf("first click not named: %s\n", first_misnamed.c_str());
    std::printf("of which the press reaching the capture: p50 %.1f ms, p95 %.1f ms\n",
                percentile(delivery_ms, 0.5), percentile(delivery_ms, 0.95));
    std::printf(
        "row: click capture over a large tree (%d elements), press to last bus call, p95 | %.1f ms (rounds "
        "%.1f-%.1f), %d of %d named | goal <= 50 ms\n",
        elements, percentile(all_ms, 0.95), round_p95.front(), round_p95.back(), named,
        rounds * clicks_per_round);
    return 0;
}
