// Figures of the run manager on the real clock, with the real engine playing into a timestamping fake
// platform and the run's posts going through its outbox:
//   - how long stop_run takes to answer while a macro plays;
//   - from pause_run to the last input posted after it, and to the last run-macro-step delivered after it;
//   - from resume_run to the next input posted (events are 5 ms apart, so at most 5 ms of that is the gap);
//   - the cost of one run-macro-step post on the playing thread.
// It prints p50, p99 and the maximum of each; nothing passes or fails on a time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "automation/manager.h"
#include "runs/engine_playback.h"
#include "runs/run_clock.h"
#include "runs/run_manager.h"
#include "runs/run_outbox.h"
#include "support/fake_platform.h"

namespace pelliquart::runs {
namespace {

using Steady = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int stop_trials = 100;
constexpr int pause_trials = 50;
constexpr int step_calls = 200'000;
constexpr auto event_spacing = 5ms;

double to_ms(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

void report(const char* name, std::vector<double> values, const char* unit, const char* goal) {
    std::sort(values.begin(), values.end());
    const auto at = [&](double fraction) {
        return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
    };
    std::printf("%-40s p50 %9.3f %s   p99 %9.3f %s   max %9.3f %s   (goal %s, %zu samples)\n", name, at(0.5),
                unit, at(0.99), unit, values.back(), unit, goal, values.size());
}

// One engine over a fake platform that stamps each input with the steady clock, and a run manager whose
// posts go through an outbox to a sink that only counts them.
struct Bench {
    std::shared_ptr<platform::SteadyClock> clock = std::make_shared<platform::SteadyClock>();
    std::shared_ptr<testing::FakePlatform> platform = std::make_shared<testing::FakePlatform>(*clock);
    std::shared_ptr<automation::Manager> engine;
    // When the last run-macro-step was delivered, in steady-clock nanoseconds.
    std::atomic<std::int64_t> last_step_delivered{0};
    RunOutbox outbox{[this](const RunPost& post) {
        if (post.name == "run-macro-step")
            last_step_delivered.store(Steady::now().time_since_epoch().count());
    }};
    std::unique_ptr<RunManager> manager;

    explicit Bench(PlayEntry play = {}) {
        engine =
            std::make_shared<automation::Manager>(automation::EngineServices{platform, clock, {}}, nullptr);
        platform->set_trusted(true);
        (void)engine->initialize_engine();
        manager =
            std::make_unique<RunManager>(RunServices{std::make_shared<SteadyRunClock>(),
                                                     play ? std::move(play) : play_with_engine(engine),
                                                     cancel_engine_playback(engine),
                                                     [this](RunPost post) { outbox.post(std::move(post)); },
                                                     {}});
    }

    // Inputs posted at or after `from`: the first and the last.
    std::pair<std::optional<Steady::time_point>, std::optional<Steady::time_point>> posts_since(
        Steady::time_point from) const {
        std::optional<Steady::time_point> first, last;
        for (const auto& posted : platform->posted()) {
            const Steady::time_point at(posted.at.time_since_epoch());
            if (at < from) continue;
            if (!first) first = at;
            last = at;
        }
        return {first, last};
    }
};

// A key typed every 5 ms for a minute.
RunStartRequest long_macro() {
    RunMacroInput entry{"m", "Long", {}};
    for (int i = 0; i < 12'000; ++i) {
        MacroEvent event;
        event.time = std::chrono::duration<double>(event_spacing * i).count();
        event.type = 10;
        event.key_code = 0;
        entry.events.push_back(event);
    }
    RunStartRequest request;
    request.sequence.push_back(std::move(entry));
    request.interval_secs = 1;
    request.countdown_secs = 0;
    return request;
}

void stop_answer_time() {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> wait_ms(20, 80);
    std::vector<double> answers_us;
    const auto request = long_macro();
    for (int trial = 0; trial < stop_trials; ++trial) {
        Bench bench;
        if (!bench.manager->start_run(request)) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms(random)));
        const auto before = Steady::now();
        bench.manager->stop_run();
        answers_us.push_back(to_ms(Steady::now() - before) * 1000.0);
    }
    report("stop_run answer while playing", answers_us, "us", "<= 5 ms p99");
}

void pause_and_resume() {
    std::vector<double> pause_ms, pause_event_ms, resume_ms;
    const auto request = long_macro();
    for (int trial = 0; trial < pause_trials; ++trial) {
        Bench bench;
        if (!bench.manager->start_run(request)) continue;
        std::this_thread::sleep_for(50ms);
        const auto paused = Steady::now();
        bench.manager->pause_run();
        std::this_thread::sleep_for(150ms);
        auto [first_after_pause, last_after_pause] = bench.posts_since(paused);
        pause_ms.push_back(last_after_pause ? to_ms(*last_after_pause - paused) : 0.0);
        const Steady::time_point last_step(Steady::duration(bench.last_step_delivered.load()));
        pause_event_ms.push_back(last_step > paused ? to_ms(last_step - paused) : 0.0);

        const auto resumed = Steady::now();
        std::thread resume([&] { bench.manager->resume_run(); });  // answers when the entry ends
        std::optional<Steady::time_point> next;
        while (!next && Steady::now() - resumed < 2s) {
            std::this_thread::sleep_for(1ms);
            next = bench.posts_since(resumed).first;
        }
        if (next) resume_ms.push_back(to_ms(*next - resumed));
        bench.manager->stop_run();
        resume.join();
    }
    report("pause_run to the last input after it", pause_ms, "ms", "<= 60 ms");
    report("pause_run to the last step event after it", pause_event_ms, "ms", "<= 60 ms");
    report("resume_run to the next input", resume_ms, "ms", "<= 60 ms + the rest of a 5 ms gap");
}

void step_post_cost() {
    std::vector<double> costs_us(step_calls);
    // A playback that only calls the step callback, timing each call on the playing thread.
    Bench bench([&costs_us](std::vector<MacroEvent>, automation::PauseFlag,
                            automation::PlaybackCallbacks callbacks) -> std::expected<void, std::string> {
        for (int i = 0; i < step_calls; ++i) {
            const auto before = Steady::now();
            callbacks.step(static_cast<std::size_t>(i + 1), step_calls);
            costs_us[static_cast<std::size_t>(i)] = to_ms(Steady::now() - before) * 1000.0;
        }
        return {};
    });
    auto request = long_macro();
    request.sequence[0].events.resize(1);
    if (!bench.manager->start_run(request)) return;
    while (bench.manager->get_run_status().status != RunPhase::Completed)
        std::this_thread::sleep_for(10ms);
    report("run-macro-step post on the playing thread", costs_us, "us", "<= 50 us");
}

}  // namespace
}  // namespace pelliquart::runs

int main() {
    pelliquart::runs::stop_answer_time();
    pelliquart::runs::pause_and_resume();
    pelliquart::runs::step_post_cost();
    return 0;
}
