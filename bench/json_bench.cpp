// Reads and writes a 100,000-event recording as text with our record reader and writer, beside
// nlohmann::json's own parse and dump of the same text, and prints throughput and the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "model/json.h"
#include "model/macro_event.h"

namespace {

using pelliquart::Json;
using pelliquart::MacroEvent;

// Builds the events by i % 10: 0 and 1 are types 1 and 2 at a point, 2 and 3 are types 10 and 11
// with key codes, 4 is a type 22 scroll, and 5 to 9 are type 5 at fractional points, so half the
// recording is type 5. Times step by 0.0137 s, e.g. event 100 at 1.37 s.
std::vector<MacroEvent> make_recording(std::size_t count) {
    std::vector<MacroEvent> events;
    events.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        MacroEvent event;
        event.time = static_cast<double>(i) * 0.0137;
        switch (i % 10) {
            case 0:
            case 1: {
                event.type = i % 10 == 0 ? 1 : 2;
                event.x = 100.5 + static_cast<double>(i % 1440);
                event.y = 200.25 + static_cast<double>(i % 900);
                // Only the type 1 events carry a click type and element info, whose original point
                // repeats the event's own.
                if (event.type == 1) {
                    event.click_type = "left";
                    pelliquart::ElementInfo element;
                    element.role = "AXButton";
                    element.title = "Save";
                    element.app_bundle_id = "org.example.editor";
                    element.path = "AXWindow > AXGroup > AXButton";
                    element.original_x = *event.x;
                    element.original_y = *event.y;
                    event.element = element;
                }
                break;
            }
            case 2:
            case 3:
                event.type = i % 10 == 2 ? 10 : 11;
                event.key_code = static_cast<std::uint32_t>(i % 50);
                // i % 20 == 2 holds for every other residue-2 event (i = 2, 42, 62…), so one event
                // in twenty carries flags.
                if (i % 20 == 2) event.flags = Json::array({"cmd", "shift"});
                break;
            case 4:
                event.type = 22;
                event.x = 640;
                event.y = 480;
                event.scroll_dy = -3;
                break;
            default:
                event.type = 5;
                event.x = static_cast<double>(i % 1920) + 0.5;
                event.y = static_cast<double>(i % 1080) + 0.75;
        }
        events.push_back(std::move(event));
    }
    return events;
}

// Best of several runs, in seconds.
template <class Work>
double best_seconds(int runs, Work work) {
    // Starts above any real run, so the first run always replaces it; with zero runs the result
    // stays 1e9.
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // The fastest run is kept as the one least disturbed by other work on the machine.
        best = std::min(best, elapsed.count());
    }
    return best;
}

}  // namespace

int main() {
    constexpr std::size_t event_count = 100000;
    constexpr int runs = 7;
    const auto events = make_recording(event_count);
    const std::string text = pelliquart::write_macro_events_json(events);
    // Decimal megabytes (1e6 bytes), used for every throughput below.
    const double megabytes = static_cast<double>(text.size()) / 1e6;

    // Each timed piece of work adds a size here, and main's return depends on it, so that none of
    // the results goes unused.
    std::size_t sink = 0;
    const double our_read = best_seconds(runs, [&] {
        auto parsed = pelliquart::parse_macro_event_json(text);
        sink += parsed->size();
    });
    const double their_parse = best_seconds(runs, [&] { sink += Json::parse(text).size(); });
    const double our_write =
        best_seconds(runs, [&] { sink += pelliquart::write_macro_events_json(events).size(); });
    // Parsed once, outside the timing, so the nlohmann figure covers only the dump.
    const Json tree = Json::parse(text);
    const double their_dump = best_seconds(runs, [&] { sink += tree.dump().size(); });

    std::printf("JSON record layer: %zu events, %.1f MB of text (best of %d runs)\n", event_count, megabytes,
                runs);
    // The ratio is theirs over ours: 0.20 s for nlohmann against 0.10 s for ours prints 2.00x, and
    // above 1 means ours is faster.
    std::printf("  read   ours %8.1f MB/s   nlohmann parse %8.1f MB/s   ratio %.2fx\n", megabytes / our_read,
                megabytes / their_parse, their_parse / our_read);
    std::printf("  write  ours %8.1f MB/s   nlohmann dump  %8.1f MB/s   ratio %.2fx\n", megabytes / our_write,
                megabytes / their_dump, their_dump / our_write);
    return sink == 0 ? 1 : 0;
}
