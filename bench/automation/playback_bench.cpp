// Playback timing on the real clock: a long macro of pointer moves with gaps of 1-200 ms, posted to a fake
// that stamps each post with the steady clock. Prints each event's lateness against its recorded time and the
// drift at the end, for our playback and, in the same run, for a loop that sleeps each gap in 1 ms / 10 ms
// slices and adds up what it meant to sleep (the way relative waits drift). The same macro is played twice:
// on the machine as it is, and with a thread spinning on every hardware thread. Also: how soon a cancel ends
// a long wait (both ways), and what one XTest post costs when a display is there. Figures only; nothing
// passes or fails.
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "automation/manager.h"
#include "automation/playback.h"
#include "platform/x11/x11_platform.h"
#include "support/fake_platform.h"

namespace {

using namespace pelliquart;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// 6,000 events of 1-200 ms: about ten minutes; the short mode plays the first tenth (about 60 s).
constexpr std::size_t full_events = 6000;
constexpr std::size_t short_events = 600;

std::vector<MacroEvent> make_macro(std::size_t count) {
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> gap_ms(1, 200);
    std::vector<MacroEvent> events;
    double time = 0;
    for (std::size_t index = 0; index < count; ++index) {
        MacroEvent event;
        event.time = time;
        event.type = 5;
        event.x = double(index % 1000);
        event.y = double(index / 1000);
        events.push_back(event);
        time += gap_ms(random) / 1000.0;
    }
    return events;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5);
    return values[rank];
}

// The fake's stamped posts with the real platform's thread scheduling, as the application's playback gets it.
class ScheduledFakePlatform final : public testing::FakePlatform {
  public:
    using FakePlatform::FakePlatform;
    std::unique_ptr<platform::RaisedThreadPriority> raise_thread_priority() override {
        auto raised = platform::x11::raise_calling_thread_priority();
        granted = raised ? raised->description() : "ordinary scheduling";
        return raised;
    }
    std::string granted = "not asked";
};

struct Engine {
    std::shared_ptr<platform::SteadyClock> clock = std::make_shared<platform::SteadyClock>();
    std::shared_ptr<ScheduledFakePlatform> platform = std::make_shared<ScheduledFakePlatform>(*clock);
    automation::Manager manager{automation::EngineServices{platform, clock, {}}, nullptr};
    Engine() { (void)manager.initialize_engine(); }
};

// Sleeps each gap, truncated to whole milliseconds, in 1 ms slices under 100 ms and 10 ms slices above, and
// counts what it asked to sleep rather than what passed.
void play_with_slice_accounting(testing::FakePlatform& platform, const std::vector<MacroEvent>& events) {
    auto source = platform.create_event_source();
    double previous = 0;
    for (const auto& event : events) {
        const double gap = std::max(0.0, event.time - previous);
        const auto ms = static_cast<std::uint64_t>(gap * 1000);
        const std::uint64_t slice = ms < 100 ? 1 : 10;
        for (std::uint64_t waited = 0; waited < ms;) {
            const auto step = std::min(slice, ms - waited);
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
            waited += step;
        }
        previous = event.time;
        (void)(*source)->post_mouse(platform::EventType::MouseMoved, {*event.x, *event.y}, 0);
    }
}

// Lateness of each post against the recorded time after the moment the player was started; answers the p99.
double report_lateness(const char* name, const std::vector<MacroEvent>& events, Steady::time_point began,
                       const std::vector<testing::PostedEvent>& posted) {
    if (posted.size() != events.size()) {
        fmt::print("{}: {} of {} events posted\n", name, posted.size(), events.size());
        return -1;
    }
    std::vector<double> lateness_ms;
    for (std::size_t index = 0; index < events.size(); ++index) {
        const double actual = std::chrono::duration<double, std::milli>(posted[index].at - began).count();
        const double recorded = events[index].time * 1000.0;
        lateness_ms.push_back(actual - recorded);
    }
    const double length_ms = (events.back().time - events.front().time) * 1000.0;
    const double drift = lateness_ms.back();
    fmt::print(
        "{:<22} lateness p50 {:8.3f} ms  p99 {:8.3f} ms  max {:8.3f} ms  drift at end {:9.3f} ms ({:.4f}% "
        "of {:.1f} s)\n",
        name, percentile(lateness_ms, 0.5), percentile(lateness_ms, 0.99),
        *std::max_element(lateness_ms.begin(), lateness_ms.end()), drift, 100.0 * drift / length_ms,
        length_ms / 1000.0);
    return percentile(lateness_ms, 0.99);
}

// One spinning thread per hardware thread, at ordinary priority, for as long as it lives.
class Burners {
  public:
    Burners() {
        for (unsigned index = 0; index < std::max(1u, std::thread::hardware_concurrency()); ++index) {
            threads_.emplace_back([this] {
                std::uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin * 6364136223846793005ULL + 1442695040888963407ULL;
                sink_ += spin;
            });
        }
    }
    ~Burners() {
        stop_ = true;
        for (auto& thread : threads_)
            thread.join();
    }
    std::size_t count() const { return threads_.size(); }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};

struct TimingFigures {
    double our_p99 = -1;
    double slices_p99 = -1;
    std::string granted;
};

TimingFigures bench_timing(std::size_t count) {
    const auto events = make_macro(count);
    fmt::print("macro: {} pointer moves over {:.1f} s (both players run at once, each on its own thread)\n",
               events.size(), events.back().time);
    Engine ours;
    auto anchor_clock = std::make_shared<platform::SteadyClock>();
    testing::FakePlatform anchor(*anchor_clock);
    Steady::time_point anchor_began;
    std::thread anchor_thread([&] {
        anchor_began = Steady::now();
        play_with_slice_accounting(anchor, events);
    });
    const auto began = Steady::now();
    auto result = automation::play_events(ours.manager, events);
    anchor_thread.join();
    if (!result) fmt::print("playback failed: {}\n", result.error());
    TimingFigures figures;
    figures.granted = ours.platform->granted;
    fmt::print("our playback thread: {}\n", figures.granted);
    figures.our_p99 = report_lateness("our playback", events, began, ours.platform->posted());
    figures.slices_p99 = report_lateness("slice accounting", events, anchor_began, anchor.posted());
    return figures;
}

struct CancelFigures {
    double p50 = 0;
    double max = 0;
};

CancelFigures bench_cancel() {
    std::vector<double> latency_ms;
    for (int round = 0; round < 10; ++round) {
        Engine engine;
        std::vector<MacroEvent> events(2);
        events[1].time = 30.0;
        std::atomic<Steady::time_point::rep> ended{0};
        std::thread player([&] {
            // The player is held at the scheduling that the playback asks for until after its end is stamped:
            // the playback then leaves it as it is, and the stamp is not delayed by its going back.
            const auto held = platform::x11::raise_calling_thread_priority();
            (void)automation::play_events(engine.manager, events);
            ended = Steady::now().time_since_epoch().count();
        });
        std::this_thread::sleep_for(200ms + round * 37ms);
        const auto cancelled = Steady::now();
        engine.manager.cancel_playback();
        player.join();
        latency_ms.push_back(std::chrono::duration<double, std::milli>(
                                 Steady::time_point(Steady::duration(ended.load())) - cancelled)
                                 .count());
    }
    const CancelFigures figures{percentile(latency_ms, 0.5),
                                *std::max_element(latency_ms.begin(), latency_ms.end())};
    fmt::print("cancel during a 30 s gap: p50 {:.3f} ms  max {:.3f} ms (10 rounds)\n", figures.p50,
               figures.max);
    return figures;
}

void bench_xtest_post() {
    auto platform = platform::x11::open_x11_platform();
    if (!platform) {
        fmt::print("XTest post: no display ({})\n", platform.error());
        return;
    }
    auto source = (*platform)->create_event_source();
    if (!source) {
        fmt::print("XTest post: {}\n", source.error());
        return;
    }
    constexpr int posts = 2000;
    const auto began = Steady::now();
    for (int index = 0; index < posts; ++index)
        (void)(*source)->post_mouse(platform::EventType::MouseMoved, {double(100 + index % 500), 200}, 0);
    const double each_us = std::chrono::duration<double, std::micro>(Steady::now() - began).count() / posts;
    fmt::print("XTest post (pointer move, synced): {:.1f} us each over {} posts\n", each_us, posts);
}

}  // namespace

// Sleep timing depends on how busy the machine is; the figures carry the load they were taken under.
void print_load(const char* when) {
    std::ifstream file("/proc/loadavg");
    double one_minute = 0;
    file >> one_minute;
    fmt::print("load average {}: {:.1f} on {} hardware threads\n", when, one_minute,
               std::thread::hardware_concurrency());
}

int main(int argc, char** argv) {
    const bool full = argc > 1 && std::strcmp(argv[1], "--full") == 0;
    const std::size_t count = full ? full_events : short_events;
    print_load("before");
    fmt::print("-- the machine as it is\n");
    const auto quiet = bench_timing(count);
    const auto quiet_cancel = bench_cancel();
    TimingFigures busy;
    CancelFigures busy_cancel;
    std::size_t burners = 0;
    {
        Burners burning;
        burners = burning.count();
        fmt::print("-- with {} threads spinning, one per hardware thread\n", burners);
        busy = bench_timing(count);
        busy_cancel = bench_cancel();
    }
    bench_xtest_post();
    print_load("after");
    fmt::print(
        "row: playback lateness per event, p99, quiet | {:.2f} ms ({}; a plain 1/10 ms slice loop beside it "
        "{:.2f} ms) | goal keep <= 1 ms\n",
        quiet.our_p99, quiet.granted, quiet.slices_p99);
    fmt::print(
        "row: playback lateness per event, p99, every core busy | {:.2f} ms with {} burners (quiet {:.2f} "
        "ms; the plain slice loop {:.2f} ms); cancel p50 {:.2f} ms, max {:.2f} ms (quiet max {:.2f} ms) | "
        "goal <= 2 ms, and a cancel effective within 10 ms\n",
        busy.our_p99, burners, quiet.our_p99, busy.slices_p99, busy_cancel.p50, busy_cancel.max,
        quiet_cancel.max);
    return 0;
}
