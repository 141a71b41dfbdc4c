/*
 * Drives KeepAwakeManager on virtual time and checks the events it emits, its status and the
 * platform's power assertions. KeepAwakeFixture gives the manager a fake platform, a scripted
 * random source, a fixed wall clock and a wait that only advances a shared VirtualClock. The
 * manager's task runs on a single io_context, which each test drains with io.run(). Each emitted
 * event is stamped with virtual time, so a whole minute or hour of keep-awake runs at once and its
 * ticks land on exact milliseconds. at_time hooks an action onto the clock's sleeps, so a test can
 * stop or restart the manager in the middle of a run.
 */
#include "keep_awake/keep_awake_manager.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "keep_awake/scripted_random.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/virtual_clock.h"

namespace pelliquart::keep_awake {
namespace {

using namespace std::chrono_literals;
using Duration = platform::Clock::Duration;

// One emitted event with the virtual time it came at; the defaulted equality lets whole event
// lists be compared at once.
struct Emitted {
    std::chrono::milliseconds at;
    std::string event;
    std::string payload;
    friend bool operator==(const Emitted&, const Emitted&) = default;
};

// Lets GoogleTest print a mismatched event as its time, name and payload.
std::ostream& operator<<(std::ostream& out, const Emitted& emitted) {
    return out << emitted.at.count() << "ms " << emitted.event << " " << emitted.payload;
}

// Sleeping on the virtual clock moves its time forward and returns at once, so the coroutine
// completes without any real delay.
asio::awaitable<void> virtual_wait(std::shared_ptr<testing::VirtualClock> clock, Duration duration) {
    clock->sleep_for(duration);
    co_return;
}

// The manager on virtual time: the task runs on `io` when the test runs it, and every wait passes at once.
class KeepAwakeFixture {
  public:
    // The pointer starts at (400, 300), the point the movement tests count from; the manager built
    // here takes the fixture's first random source.
    KeepAwakeFixture() {
        platform->set_pointer({400, 300});
        manager = std::make_unique<KeepAwakeManager>(services());
    }

    // Builds a fresh set of services bound to this fixture; the manager takes them at
    // construction, so a member replaced later, such as random, reaches it only through a new
    // manager.
    KeepAwakeServices services() {
        KeepAwakeServices services;
        services.platform = platform;
        services.clock = clock;
        services.random = random;
        // A fixed wall-clock time, so status().started_at always has one known text.
        services.wall_clock = [] {
            return std::chrono::system_clock::time_point(
                std::chrono::sys_days(std::chrono::year(2026) / 3 / 4) + 5h + 6min + 7s + 120ms);
        };
        services.emit = [this](std::string_view event, std::string_view payload) {
            {
                // events() reads the same vector from the test thread, so both sides take this
                // lock.
                std::lock_guard lock(mutex);
                emitted.push_back({elapsed(), std::string(event), std::string(payload)});
            }
            // The hook runs outside the lock; a hook that calls events() would otherwise deadlock
            // on the non-recursive mutex.
            if (on_emit) on_emit(event);
        };
        // The wait keeps its own reference to the clock rather than reaching it through the
        // fixture.
        auto clock_copy = clock;
        services.wait = [clock_copy](Duration duration) { return virtual_wait(clock_copy, duration); };
        // The task runs on io, which only moves forward while a test calls io.run().
        services.executor = io.get_executor();
        return services;
    }

    // Virtual time since the clock's epoch; every expected event time in these tests counts from
    // it.
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock->now().time_since_epoch());
    }

    // Calls `action` once, at the first sleep that ends at or after `at`.
    void at_time(Duration at, std::function<void()> action) {
        // A shared flag, so the hook fires only once even though the clock keeps calling it on
        // every later sleep.
        auto done = std::make_shared<bool>(false);
        clock->on_sleep([at, action, done](platform::Clock::TimePoint now) {
            // Sleeps that end before `at` pass through; e.g. with 100 ms and 30 ms movements, the
            // sleep ending at 120 ms is the first one that fires the action.
            if (*done || now.time_since_epoch() < at) return;
            *done = true;
            action();
        });
    }

    // Returns a copy taken under the lock, so the caller can read it while the task keeps
    // emitting.
    std::vector<Emitted> events() {
        std::lock_guard lock(mutex);
        return emitted;
    }

    // Declared before platform, which is built from *clock: members are initialized in declaration
    // order.
    std::shared_ptr<testing::VirtualClock> clock = std::make_shared<testing::VirtualClock>();
    std::shared_ptr<testing::FakePlatform> platform = std::make_shared<testing::FakePlatform>(*clock);
    // Angle 0 (to the right), distance fraction 0, no extra pause: every movement takes exactly 30 ms.
    std::shared_ptr<testing::ScriptedRandom> random = std::make_shared<testing::ScriptedRandom>(0, 0, 0);
    asio::io_context io;
    std::mutex mutex;
    std::vector<Emitted> emitted;
    std::function<void(std::string_view)> on_emit;
    // Declared last, so it is destroyed first, before io, the clock and the platform it uses.
    std::unique_ptr<KeepAwakeManager> manager;
};

// The interval counts seconds (30 gives movements 30 s apart), and distance is the movement bound,
// 5 unless given.
KeepAwakeConfig request(KeepAwakeDuration duration, bool movement, bool caffeinate, std::uint64_t interval,
                        std::uint8_t distance = 5) {
    return {duration, movement, caffeinate, interval, distance};
}

KeepAwakeDuration minutes(std::uint64_t value) {
    return {KeepAwakeDurationKind::Minutes, value, {}};
}
KeepAwakeDuration hours(std::uint64_t value) {
    return {KeepAwakeDurationKind::Hours, value, {}};
}
const KeepAwakeDuration until_stopped{KeepAwakeDurationKind::UntilStopped, 0, {}};

// The tick payload as the manager writes it: active, and the running movement count.
Emitted tick(std::int64_t at_ms, int movements) {
    return {std::chrono::milliseconds(at_ms), "keep-awake-tick",
            R"({"active":true,"movements":)" + std::to_string(movements) + "}"};
}
Emitted stopped(std::int64_t at_ms) {
    return {std::chrono::milliseconds(at_ms), "keep-awake-stopped", "{}"};
}

// A movement ends 30 ms after it starts, and the next one begins one interval later. E.g. 1
// minute, 30 s apart: ticks come at 30 and 30030 + 30 = 30060 ms. The wait after that would reach
// 60060, so the deadline cuts it and the stop lands at exactly 60000.
TEST(KeepAwakeManager, TimedRequestsEndAtTheirDeadline) {
    struct Case {
        const char* name;
        KeepAwakeConfig config;
        std::vector<Emitted> expected;
    };
    // For 1 hour, 1200 s apart: ticks come at 30, 1200030 + 30 = 1200060 and 2400060 + 30 =
    // 2400090; the next wait would pass 3600000, where the stop lands.
    const Case cases[] = {
        {"1 minute, 30 s apart: two movements",
         request(minutes(1), true, false, 30),
         {tick(30, 1), tick(30060, 2), stopped(60000)}},
        {"1 minute, 60 s apart: one movement",
         request(minutes(1), true, false, 60),
         {tick(30, 1), stopped(60000)}},
        {"1 minute, an hour apart: the deadline is seen between slices",
         request(minutes(1), true, false, 3600),
         {tick(30, 1), stopped(60000)}},
        {"1 minute without movement still ends", request(minutes(1), false, true, 30), {stopped(60000)}},
        {"1 hour, 20 minutes apart",
         request(hours(1), true, false, 1200),
         {tick(30, 1), tick(1200060, 2), tick(2400090, 3), stopped(3600000)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeepAwakeFixture fixture;
        // start answers before io runs; the whole run happens inside io.run().
        ASSERT_TRUE(fixture.manager->start(c.config));
        fixture.io.run();
        EXPECT_EQ(fixture.events(), c.expected);
        const auto status = fixture.manager->status();
        EXPECT_FALSE(status.active);
        EXPECT_EQ(status.started_at, "2026-03-04T05:06:07.120+00:00") << "the start time stays after the end";
        EXPECT_EQ(status.duration, c.config.duration);
        // Exactly one event is the stop, and the rest are ticks, so the number of ticks equals the
        // movement count.
        EXPECT_EQ(status.movements_count, c.expected.size() - 1);
        // A timed end releases the assertion, including the one case that held it.
        EXPECT_TRUE(fixture.platform->active_power_assertions().empty());
    }
}

// The command runs on a worker of the pool that runs the task: its answer must not wait for the task's first
// movement, nor for the pause inside it.
TEST(KeepAwakeManager, AStartFromThePoolAnswersBeforeTheFirstMovement) {
    KeepAwakeFixture fixture;
    std::optional<std::size_t> posted_at_answer;
    // Posting makes start run on io's single thread, where the task cannot begin until this
    // handler returns.
    asio::post(fixture.io, [&] {
        ASSERT_TRUE(fixture.manager->start(request(minutes(1), true, false, 30)));
        posted_at_answer = fixture.platform->posted().size();
    });
    fixture.io.run();
    ASSERT_TRUE(posted_at_answer.has_value());
    // No mouse event had been posted by the time start answered.
    EXPECT_EQ(*posted_at_answer, 0u);
    EXPECT_EQ(fixture.events(), (std::vector<Emitted>{tick(30, 1), tick(30060, 2), stopped(60000)}));
}

// Stops at the first sleep ending at or after 2.2 s, then tries to start again before the task has
// seen the stop.
TEST(KeepAwakeManager, AStopActsWithinOneSlice) {
    KeepAwakeFixture fixture;
    ASSERT_TRUE(fixture.manager->start(request(until_stopped, true, true, 30)));
    // Starts out as an error, so a stop that never ran fails the check.
    std::expected<void, std::string> answer = std::unexpected(std::string("not stopped"));
    std::expected<void, std::string> restart;
    fixture.at_time(2200ms, [&] {
        answer = fixture.manager->stop();
        EXPECT_TRUE(fixture.platform->active_power_assertions().empty()) << "the stop releases at once";
        restart = fixture.manager->start(request(until_stopped, false, false, 0));
    });
    fixture.io.run();
    EXPECT_TRUE(answer);
    ASSERT_FALSE(restart);
    EXPECT_EQ(restart.error(), "Keep-awake is already active") << "the task has not yet ended";
    const auto events = fixture.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], tick(30, 1));
    EXPECT_EQ(events[1].event, "keep-awake-stopped");
    // The task must notice the stop during its wait; the test allows it 500 ms to emit.
    EXPECT_LE(events[1].at, 2200ms + 500ms);
    const auto status = fixture.manager->status();
    EXPECT_FALSE(status.active);
    // Unlike a timed end, a stop clears the start time.
    EXPECT_EQ(status.started_at, std::nullopt);
    EXPECT_EQ(status.movements_count, 1u);
}

// At the application's quit the release is sent without waiting for the screen-saver service, which may
// never answer; the request ends as after a stop, with or without a task of its own.
TEST(KeepAwakeManager, AStopAtQuitSendsTheReleaseWithoutWaiting) {
    for (const bool movement : {true, false}) {
        SCOPED_TRACE(movement ? "with movements" : "without movements");
        KeepAwakeFixture fixture;
        ASSERT_TRUE(fixture.manager->start(request(until_stopped, movement, true, 30)));
        const auto held = fixture.platform->active_power_assertions();
        ASSERT_EQ(held.size(), 1u);
        // With movements, the quit comes from inside the task's first pause.
        fixture.at_time(100ms, [&] { fixture.manager->stop_for_exit(); });
        // Without movements there is no task and no sleep, so the hook would never fire; the quit
        // is called directly instead.
        if (!movement) fixture.manager->stop_for_exit();
        fixture.io.run();
        // The one assertion that was held is the one released without waiting.
        EXPECT_EQ(fixture.platform->released_without_waiting(),
                  std::vector<std::uint32_t>{held.begin()->first});
        EXPECT_TRUE(fixture.platform->active_power_assertions().empty());
        const auto status = fixture.manager->status();
        EXPECT_FALSE(status.active);
        EXPECT_EQ(status.started_at, std::nullopt);
    }
}

// A failed movement has no 30 ms pause: ticks come at 0 and 30000 ms with the count still 0, and
// the wait after the second reaches the deadline at 60000.
TEST(KeepAwakeManager, AFailedMovementStillTicksWithTheOldCount) {
    testing::LogCapture log;
    KeepAwakeFixture fixture;
    testing::FakeFailures failures;
    failures.mouse = true;
    fixture.platform->set_failures(failures);
    ASSERT_TRUE(fixture.manager->start(request(minutes(1), true, false, 30)));
    fixture.io.run();
    EXPECT_EQ(fixture.events(), (std::vector<Emitted>{tick(0, 0), tick(30000, 0), stopped(60000)}));
    int warnings = 0;
    for (const auto& record : log.records()) {
        if (record.level == logging::LogLevel::Warn) {
            ++warnings;
            EXPECT_EQ(record.target, "pelliquart_lib::keep_awake");
            EXPECT_EQ(record.message, "Keep-awake movement failed: Failed to create mouse move event");
        }
    }
    // One warning for each failed movement, two in the minute.
    EXPECT_EQ(warnings, 2);
}

TEST(KeepAwakeManager, StartAndStopRefuseWhatDoesNotFitTheState) {
    KeepAwakeFixture fixture;
    // A stop with nothing active is refused with a text, not taken as success.
    const auto idle_stop = fixture.manager->stop();
    ASSERT_FALSE(idle_stop);
    EXPECT_EQ(idle_stop.error(), "Keep-awake is not active");

    // Neither means: active until stopped, with no task and no event.
    ASSERT_TRUE(fixture.manager->start(request(until_stopped, false, false, 30)));
    const auto again = fixture.manager->start(request(minutes(5), true, true, 30));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Keep-awake is already active");
    auto status = fixture.manager->status();
    EXPECT_TRUE(status.active);
    EXPECT_EQ(status.started_at, "2026-03-04T05:06:07.120+00:00");
    EXPECT_EQ(status.duration, until_stopped) << "the refused start changed nothing";
    // With neither movement nor assertion there is no task, so running io emits nothing.
    fixture.io.run();
    EXPECT_TRUE(fixture.events().empty());

    ASSERT_TRUE(fixture.manager->stop());
    status = fixture.manager->status();
    EXPECT_FALSE(status.active);
    EXPECT_EQ(status.started_at, std::nullopt);
    EXPECT_EQ(status.duration, until_stopped) << "the last request stays known";
    // After a stop, a new start is accepted again.
    EXPECT_TRUE(fixture.manager->start(request(until_stopped, false, false, 30)));
}

// Eight threads start at the same moment; exactly one start is served and exactly one assertion is
// made.
TEST(KeepAwakeManager, OfStartsThatArriveTogetherExactlyOneIsServed) {
    KeepAwakeFixture fixture;
    constexpr int callers = 8;
    std::atomic<int> ready{0};
    std::atomic<int> served{0};
    std::vector<std::thread> threads;
    for (int caller = 0; caller < callers; ++caller) {
        threads.emplace_back([&] {
            ready.fetch_add(1);
            // Busy-waits until every thread has arrived, so the starts overlap as closely as
            // possible.
            while (ready.load() < callers) {
            }
            auto started = fixture.manager->start(request(until_stopped, false, true, 30));
            if (started) {
                served.fetch_add(1);
            } else {
                EXPECT_EQ(started.error(), "Keep-awake is already active");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(served.load(), 1);
    EXPECT_EQ(fixture.platform->active_power_assertions().size(), 1u);
    // No io.run() is needed here: without movement there is no task.
    ASSERT_TRUE(fixture.manager->stop());
    EXPECT_TRUE(fixture.platform->active_power_assertions().empty());
}

TEST(KeepAwakeManager, APowerAssertionThatCannotBeMadeLeavesNothingBehind) {
    KeepAwakeFixture fixture;
    testing::FakeFailures failures;
    failures.power_create = true;
    fixture.platform->set_failures(failures);
    const auto started = fixture.manager->start(request(minutes(1), true, true, 30));
    ASSERT_FALSE(started);
    EXPECT_EQ(
        started.error(),
        "Failed to create power assertion: IOPMAssertionCreateWithName failed with error code fake power "
        "assertion failure");
    // Running io shows that no task was left queued by the failed start.
    fixture.io.run();
    EXPECT_TRUE(fixture.events().empty()) << "no task";
    const auto status = fixture.manager->status();
    EXPECT_FALSE(status.active);
    EXPECT_EQ(status.started_at, std::nullopt);

    // With the failures cleared, the next start succeeds, so the failed one left no state behind.
    fixture.platform->set_failures({});
    EXPECT_TRUE(fixture.manager->start(request(until_stopped, false, true, 30)));
    EXPECT_EQ(fixture.platform->active_power_assertions().size(), 1u);
}

TEST(KeepAwakeManager, AFailedReleaseIsReportedAndNotTriedAgain) {
    KeepAwakeFixture fixture;
    ASSERT_TRUE(fixture.manager->start(request(until_stopped, false, true, 30)));
    testing::FakeFailures failures;
    failures.power_release = true;
    fixture.platform->set_failures(failures);
    const auto first = fixture.manager->stop();
    ASSERT_FALSE(first);
    EXPECT_EQ(
        first.error(),
        "Failed to release power assertion: IOPMAssertionRelease failed with error code fake power release "
        "failure");
    // A failed release leaves keep-awake active.
    EXPECT_TRUE(fixture.manager->status().active);
    EXPECT_TRUE(fixture.manager->stop()) << "the second stop finds no assertion to release";
    EXPECT_FALSE(fixture.manager->status().active);
}

TEST(KeepAwakeManager, ANewRequestKeepsItsOwnAssertionAfterTheLastOneEnded) {
    KeepAwakeFixture fixture;
    std::expected<void, std::string> second = std::unexpected(std::string("not started"));
    // When the first request's task emits its stop, a second request is started from inside that
    // emit; the guard keeps it to a single start.
    fixture.on_emit = [&](std::string_view event) {
        if (event == "keep-awake-stopped" && !second) {
            // The first assertion has already been released by the time the stop is emitted.
            EXPECT_TRUE(fixture.platform->active_power_assertions().empty());
            second = fixture.manager->start(request(until_stopped, false, true, 30));
        }
    };
    ASSERT_TRUE(fixture.manager->start(request(minutes(1), true, true, 30)));
    EXPECT_EQ(fixture.platform->active_power_assertions().size(), 1u);
    fixture.io.run();
    ASSERT_TRUE(second);
    EXPECT_EQ(fixture.platform->active_power_assertions().size(), 1u)
        << "the ended task left the new one alone";
    EXPECT_TRUE(fixture.manager->status().active);
}

TEST(KeepAwakeManager, DurationsBeyondTheClockHaveNoDeadline) {
    constexpr auto most = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        KeepAwakeConfig config;
    };
    // Each case has a duration or interval whose seconds or milliseconds leave uint64 or the
    // clock's range. The manager must treat it as having no deadline, so only the stop at 10 s
    // ends the run.
    const Case cases[] = {
        {"minutes whose seconds overflow", request(minutes(most), true, false, 1)},
        {"hours whose seconds overflow", request(hours(most / 1000), true, false, 1)},
        {"a deadline beyond the clock's range", request(hours(1ull << 40), true, false, 1)},
        {"an interval whose milliseconds overflow", request(minutes(most), true, false, most)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeepAwakeFixture fixture;
        ASSERT_TRUE(fixture.manager->start(c.config));
        fixture.at_time(10s, [&] { EXPECT_TRUE(fixture.manager->stop()); });
        fixture.io.run();
        const auto events = fixture.events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().event, "keep-awake-stopped");
        EXPECT_GE(events.back().at, 10s) << "ran until the stop, not ended at once";
        EXPECT_LE(events.back().at, 10s + 500ms);
    }
}

TEST(KeepAwakeManager, ADistanceBoundOfZeroMovesOnePoint) {
    KeepAwakeFixture fixture;
    // A distance fraction of 0.99 leans toward the bound, but with a bound of 0 the move is still
    // one point.
    fixture.random = std::make_shared<testing::ScriptedRandom>(0, 0.99, 0);
    // The manager is rebuilt because it took the old random source at construction.
    fixture.manager = std::make_unique<KeepAwakeManager>(fixture.services());
    ASSERT_TRUE(fixture.manager->start(request(minutes(1), true, false, 60, 0)));
    fixture.io.run();
    const auto posted = fixture.platform->posted();
    ASSERT_EQ(posted.size(), 2u);
    // Angle 0 moves right: from 400 to 401, then back to 400.
    EXPECT_EQ(posted[0].point, (platform::Point{401, 300}));
    EXPECT_EQ(posted[1].point, (platform::Point{400, 300}));
}

TEST(KeepAwakeManager, AnIntervalOfZeroMovesWithOnlyThePauseBetween) {
    KeepAwakeFixture fixture;
    ASSERT_TRUE(fixture.manager->start(request(until_stopped, true, false, 0)));
    // The hook fires on the sleep ending at 120 ms, inside the fourth movement's pause; that
    // movement still finishes and ticks before the stop at 120 ms.
    fixture.at_time(100ms, [&] { EXPECT_TRUE(fixture.manager->stop()); });
    fixture.io.run();
    EXPECT_EQ(fixture.events(),
              (std::vector<Emitted>{tick(30, 1), tick(60, 2), tick(90, 3), tick(120, 4), stopped(120)}));
}

TEST(KeepAwakeManager, StatusBeforeTheFirstStart) {
    KeepAwakeFixture fixture;
    // Before any start, duration and startedAt are null and the count is 0.
    EXPECT_EQ(
        write_keep_awake_status_json(fixture.manager->status()),
        R"({"active":false,"startedAt":null,"duration":null,"movementsCount":0,"nextMovementSecs":null})");
}

TEST(SaturatingSeconds, HoldsAtTheLargestDuration) {
    EXPECT_EQ(saturating_seconds(0), Duration::zero());
    EXPECT_EQ(saturating_seconds(90), 90s);
    EXPECT_EQ(saturating_seconds(std::numeric_limits<std::uint64_t>::max()), Duration::max());
    // 9,300,000,000 s fits uint64 but exceeds the clock's largest duration, so it saturates as
    // well.
    EXPECT_EQ(saturating_seconds(9'300'000'000ull), Duration::max());
}

}  // namespace
}  // namespace pelliquart::keep_awake
