// The draft of a recording under way, kept as the application keeps it every 3 s: the recorder's new events
// copied under its lock, turned into text, appended to the journal and synced. A synthetic recording of 170
// pointer moves a second grows by one period before each write, for a minute and for an hour; prints the cost
// of one write at each mark, how long each copy held the recorder's lock, and the bytes written over the hour
// beside the recording's own size. Figures only; no pass or fail.
// Usage: draft_journal_bench [minutes, 60 by default]
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "automation/intent_recorder.h"
#include "model/json_writer.h"
#include "model/macro_event.h"
#include "platform/clock.h"
#include "store/unsaved_recording.h"

namespace {

using namespace pelliquart;
using Clock = std::chrono::steady_clock;

// Events per synthetic second; with the period below, each write follows 170 × 3 = 510 new moves.
constexpr int moves_per_second = 170;
constexpr int period_seconds = 3;

// Milliseconds as a double, so sub-millisecond copies and writes keep their fraction.
double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The index-th synthetic move: its time is index / 170 s, so move 510 sits at 3.0 s; x cycles
// through 1400 values and y through 700, each with a fractional offset so every number carries
// decimals in the text.
MacroEvent move(std::size_t index) {
    MacroEvent event;
    event.time = static_cast<double>(index) / moves_per_second;
    event.type = 5;
    event.x = 200.5 + static_cast<double>(index % 1400);
    event.y = 300.25 + static_cast<double>(index % 700);
    return event;
}

// Bytes this process handed to write() so far.
std::uint64_t bytes_written() {
    std::ifstream in("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // The file holds "key: value" lines, read here as word pairs; 0 comes back when wchar: is
    // absent or the file can't be read.
    while (in >> key >> value) {
        if (key == "wchar:") return value;
    }
    return 0;
}

// Takes the values by copy, so sorting leaves the caller's order alone. The index is share × size,
// clamped to the last: share 0.5 of 10 values picks index 5, the upper median, and share 1.0 picks
// the maximum.
double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    // At least one minute; a non-numeric argument reads as 0 and becomes 1.
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    // The process id in the name keeps two runs at once from sharing a journal.
    const auto folder =
        std::filesystem::temp_directory_path() / fmt::format("pelliquart-draft-bench-{}", ::getpid());
    std::filesystem::create_directories(folder);
    // Only XDG_DATA_HOME is answered, pointing the store at the temporary folder; every other
    // variable reads as unset.
    const EnvironmentLookup environment = [&](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_DATA_HOME") return folder.string();
        return std::nullopt;
    };
    const WallClock wall = [] { return std::chrono::system_clock::now(); };

    platform::SteadyClock steady;
    automation::IntentRecordingState recorder(steady, std::make_shared<automation::StopChannel>());
    UnsavedRecording draft;
    draft.keep(Json::parse(
        R"({"mode":"add","recordingUnderWay":true,"draft":{"id":"d1","name":"Weekly","colorId":"mint","iconId":"bell","active":true,"order":0,"rawEvents":[],"groupedEvents":[]}})"));
    // One write before any events and outside the timing, so every timed write starts from a draft
    // already written once.
    if (auto first = write_unsaved_recording(environment, draft, wall, {}); !first) {
        std::fprintf(stderr, "the first write failed: %s\n", first.error().c_str());
        return 1;
    }

    // 60 minutes give 60 × 60 / 3 = 1200 writes.
    const int writes = minutes * 60 / period_seconds;
    const std::size_t per_period = moves_per_second * period_seconds;
    std::vector<double> write_ms;
    std::vector<double> lock_ms;
    const std::uint64_t written_before = bytes_written();
    std::size_t index = 0;
    for (int write = 0; write < writes; ++write) {
        {
            // The moves are added under the recorder's own mutex, as a live recording would add
            // them, and outside the timed span.
            std::lock_guard lock(recorder.events_mutex);
            for (std::size_t added = 0; added < per_period; ++added)
                recorder.events.push_back(move(index++));
        }
        const auto start = Clock::now();
        // The draft's mark tells how many events it already holds; only the events after that
        // count are copied.
        const auto mark = draft.recorded_mark();
        const auto copy_start = Clock::now();
        auto [from, events] = automation::recorded_events_since(recorder, mark.count);
        // Only the copy is timed as lock time; turning the events into text below works on the
        // copy.
        lock_ms.push_back(milliseconds_since(copy_start));
        draft.keep_recorded_events(
            RecordedTail{1, from, from + events.size(), write_macro_events_json(events)});
        // write_ms spans from before the mark through the write, so it includes the copy and the
        // text conversion.
        auto written = write_unsaved_recording(environment, draft, wall, {});
        write_ms.push_back(milliseconds_since(start));
        // A write fails the run on an error, and also when it succeeds but reports that nothing
        // was written.
        if (!written || !*written) {
            std::fprintf(stderr, "write %d failed: %s\n", write,
                         written ? "nothing written" : written.error().c_str());
            return 1;
        }
    }
    // wchar counts every write() the process made during the loop, not only those to the journal.
    const std::uint64_t written_over_the_hour = bytes_written() - written_before;
    std::vector<MacroEvent> all;
    {
        std::lock_guard lock(recorder.events_mutex);
        all = recorder.events;
    }
    // All events as one JSON text: the yardstick the written bytes are compared with.
    const std::size_t own_size = write_macro_events_json(all).size();

    // A name typed during the recording, then the quit, which folds it into the first line: the one whole
    // write of the recording.
    const std::uint64_t before_quit = bytes_written();
    (void)draft.amend(Json::parse(R"({"draft":{"name":"Weekly report"}})"));
    (void)write_unsaved_recording(environment, draft, wall, {});
    const auto quit_start = Clock::now();
    (void)put_aside_unsaved_recording(environment, draft, wall, {});
    // Only the put-aside is timed, while quit_bytes also counts the write after the name was
    // amended.
    const double quit_ms = milliseconds_since(quit_start);
    const std::uint64_t quit_bytes = bytes_written() - before_quit;

    // The up to 10 writes just before a minute's mark: for minute 1, last = min(writes, 20) = 20
    // and first = 10. With a one-minute run both marks read the same writes.
    const auto at = [&](int minute) {
        const int last = std::min(writes, minute * 60 / period_seconds);
        const int first = std::max(0, last - 10);
        return std::vector<double>(write_ms.begin() + first, write_ms.begin() + last);
    };
    const double minute_ms = percentile(at(1), 0.5);
    const double hour_ms = percentile(at(minutes), 0.5);
    // Share 1.0 selects the largest value, so these are the slowest write and the longest copy.
    const double worst_ms = percentile(write_ms, 1.0);
    const double lock_max = percentile(lock_ms, 1.0);
    std::printf("draft journal: %d writes of %zu pointer moves (%d min at %d moves/s), %zu events\n", writes,
                per_period, minutes, moves_per_second, all.size());
    std::printf("  one write at 1 min:  median of the last 10 %.2f ms\n", minute_ms);
    std::printf("  one write at %d min: median of the last 10 %.2f ms; slowest of all %.2f ms\n", minutes,
                hour_ms, worst_ms);
    std::printf("  recorder's lock per write: median %.3f ms, max %.3f ms\n", percentile(lock_ms, 0.5),
                lock_max);
    std::printf("  written over the recording: %.1f MB for %.1f MB of events (%.2fx)\n",
                static_cast<double>(written_over_the_hour) / 1e6, static_cast<double>(own_size) / 1e6,
                static_cast<double>(written_over_the_hour) / static_cast<double>(own_size));
    std::printf(
        "  the quit's compaction after a name typed: %.0f ms, %.1f MB (%.2fx with the recording's writes)\n",
        quit_ms, static_cast<double>(quit_bytes) / 1e6,
        static_cast<double>(written_over_the_hour + quit_bytes) / static_cast<double>(own_size));
    std::printf("row: draft write during a recording at 1 min, 170 moves/s | %.2f ms | goal <= 20 ms\n",
                minute_ms);
    std::printf(
        "row: draft write during a recording at %d min, 170 moves/s | %.2f ms (slowest %.2f ms) | goal <= 20 "
        "ms\n",
        minutes, hour_ms, worst_ms);
    std::printf("row: recorder's lock held per draft write | max %.3f ms | goal <= 1 ms\n", lock_max);
    std::printf(
        "row: bytes written by draft writes over %d min of recording | %.2fx the recording (%.2fx with the "
        "quit's compaction) | goal <= 2x\n",
        minutes, static_cast<double>(written_over_the_hour) / static_cast<double>(own_size),
        static_cast<double>(written_over_the_hour + quit_bytes) / static_cast<double>(own_size));
    std::filesystem::remove_all(folder);
    return 0;
}
