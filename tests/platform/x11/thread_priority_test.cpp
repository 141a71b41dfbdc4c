/*
 * Tests how raise_thread_priority moves a thread to real time or a higher priority and back, using
 * a fake scheduler. FakeScheduler records the run limit and the overrun watch at the moment the
 * thread turns real-time, so each case can check what held during real time. The case then checks
 * what remains once the returned object has gone out of scope. A second test checks
 * real_time_run_limit against a table of earlier limits and hard ceilings. A third test sends
 * SIGXCPU to the real Linux scheduler's thread and checks that the thread drops to ordinary
 * scheduling while the process survives.
 */
#include "platform/x11/thread_priority.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

namespace pelliquart::platform::x11 {
namespace {

// Short alias so that the case tables can write an unlimited run limit as one word.
constexpr auto unlimited = RealTimeRunLimit::unlimited;

// The kernel and the real-time service as the policy sees them. Like the kernel, it refuses to raise a hard
// run limit; like the service, it grants real time only under a hard run limit within what it announces.
struct FakeScheduler final : SchedulerSystem {
    // What each case lets the fake grant: round robin set by the process itself, a service that
    // announces limits, whether that service says yes, and lowering the nice value without the
    // service.
    bool round_robin_allowed = false;
    std::optional<RealTimeServiceLimits> service_limits;
    bool service_grants = false;
    bool nice_allowed = false;

    // The thread's current state, which the policy changes and which the test reads back after the
    // raised object is gone.
    std::string policy = "ordinary";
    int nice_value = 0;
    RealTimeRunLimit limit;
    bool watched = false;
    // What held while the thread was real-time.
    std::optional<RealTimeRunLimit> limit_while_real_time;
    bool watched_while_real_time = false;

    // Records the limit and the watch flag as they stand at the moment the thread turns real-time.
    // This is how the test proves a soft limit below the hard one and an active watch during real
    // time, even though both are undone afterwards.
    void became_real_time(int priority) {
        policy = "round-robin " + std::to_string(priority);
        limit_while_real_time = limit;
        watched_while_real_time = watched;
    }

    bool thread_is_ordinary() override { return policy == "ordinary"; }
    bool set_round_robin(int priority) override {
        if (!round_robin_allowed) return false;
        became_real_time(priority);
        return true;
    }
    void set_ordinary() override { policy = "ordinary"; }
    std::optional<int> nice() override { return nice_value; }
    bool set_nice(int nice) override {
        // Only lowering the nice value needs permission. Going back up to 0 always succeeds, so a
        // raised nice can always be restored.
        if (nice < nice_value && !nice_allowed) return false;
        nice_value = nice;
        return true;
    }
    int own_round_robin_ceiling() override { return 0; }
    std::optional<RealTimeRunLimit> run_limit() override { return limit; }
    bool set_run_limit(RealTimeRunLimit wanted) override {
        // Behaves like the kernel: the soft limit must not exceed the hard one, and the hard limit
        // can never be raised. Starting from {150'000, 250'000}, a request with hard 300'000
        // fails, and a hard limit lowered to 200'000 stays at 200'000.
        if (wanted.soft > wanted.hard || wanted.hard > limit.hard) return false;
        limit = wanted;
        return true;
    }
    std::optional<RealTimeServiceLimits> service() override { return service_limits; }
    bool service_make_real_time(int priority) override {
        if (!service_limits || !service_grants) return false;
        // The service refuses while the current hard limit exceeds its max_run_usec. From
        // {unlimited, unlimited} with 200'000 announced, the policy must first lower the hard
        // limit to 200'000, which is why the service cases end at {200'000, 200'000}.
        if (limit.hard > static_cast<std::uint64_t>(service_limits->max_run_usec)) return false;
        became_real_time(priority);
        return true;
    }
    bool service_make_high_priority(int nice) override {
        // Unlike real time, the service grants a higher priority with no check on the run limit.
        if (!service_limits || !service_grants) return false;
        nice_value = nice;
        return true;
    }
    void watch_overrun() override { watched = true; }
    void end_overrun_watch() override { watched = false; }
};

TEST(ThreadPriority, RealTimeRunsUnderASoftLimitBelowTheHardOneOnBothPathsAndPutsItBack) {
    // The service's max_run_usec here is 200'000 µs, so a real-time grant forces the hard limit
    // down to 200 ms.
    const RealTimeServiceLimits service{20, 200'000, -15};
    struct Case {
        const char* name;
        bool round_robin_allowed;
        std::optional<RealTimeServiceLimits> service;
        bool service_grants;
        RealTimeRunLimit before;
        std::optional<ThreadPriority> priority;
        std::optional<RealTimeRunLimit> while_real_time;
        RealTimeRunLimit after;  // a hard limit lowered for the service stays lowered
    };
    const std::vector<Case> cases = {
        {"set by the process itself",
         true,
         service,
         true,
         {unlimited, unlimited},
         ThreadPriority::RealTime,
         RealTimeRunLimit{100'000, unlimited},
         {unlimited, unlimited}},
        {"set by the process under a limit of its own",
         true,
         std::nullopt,
         false,
         {150'000, 250'000},
         ThreadPriority::RealTime,
         RealTimeRunLimit{100'000, 250'000},
         {150'000, 250'000}},
        {"not asked for under a limit of its own too short for the rests",
         true,
         std::nullopt,
         false,
         {50'000, 80'000},
         std::nullopt,
         std::nullopt,
         {50'000, 80'000}},
        {"not asked of a service whose limit is too short for the rests",
         false,
         RealTimeServiceLimits{20, 8'000, -15},
         true,
         {unlimited, unlimited},
         std::nullopt,
         std::nullopt,
         {unlimited, unlimited}},
        {"granted by the service",
         false,
         service,
         true,
         {unlimited, unlimited},
         ThreadPriority::RealTimeService,
         RealTimeRunLimit{100'000, 200'000},
         {200'000, 200'000}},
        {"granted by the service with equal limits before",
         false,
         service,
         true,
         {200'000, 200'000},
         ThreadPriority::RealTimeService,
         RealTimeRunLimit{100'000, 200'000},
         {200'000, 200'000}},
        {"refused by the service",
         false,
         service,
         false,
         {unlimited, unlimited},
         std::nullopt,
         std::nullopt,
         {200'000, 200'000}},
        {"no way to real time",
         false,
         std::nullopt,
         false,
         {unlimited, unlimited},
         std::nullopt,
         std::nullopt,
         {unlimited, unlimited}},
    };
    // Each case starts from a fresh fake, so no state leaks from one case to the next.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        FakeScheduler system;
        system.round_robin_allowed = test.round_robin_allowed;
        system.service_limits = test.service;
        system.service_grants = test.service_grants;
        system.limit = test.before;
        {
            auto raised = raise_thread_priority(system);
            // Every real-time case expects the soft limit strictly below the hard one and an
            // active overrun watch at the moment real time began.
            if (test.priority) {
                ASSERT_NE(raised, nullptr);
                EXPECT_EQ(raised->priority(), *test.priority);
                ASSERT_TRUE(system.limit_while_real_time.has_value());
                EXPECT_LT(system.limit_while_real_time->soft, system.limit_while_real_time->hard);
                EXPECT_TRUE(system.watched_while_real_time);
            } else if (raised) {
                EXPECT_EQ(raised->priority(), ThreadPriority::Raised);
            }
            // nullopt here means the fake never turned the thread real-time.
            EXPECT_EQ(system.limit_while_real_time, test.while_real_time);
        }
        EXPECT_EQ(system.policy, "ordinary");
        EXPECT_EQ(system.limit, test.after);
        EXPECT_FALSE(system.watched);
        // A nice value lowered for the raised level must be back at 0.
        EXPECT_EQ(system.nice_value, 0);
    }
}

// The kernel looks at the run time once per tick, hard limit first: the soft end must come at least three
// ticks before the hard one, and a thread that rests after its longest work must stay well inside it.
TEST(ThreadPriority, TheRunLimitLeavesRoomForTheRestsAndForTheSoftEndBeforeTheHardOne) {
    struct Case {
        const char* name;
        RealTimeRunLimit previous;
        std::uint64_t hard_ceiling;
        std::optional<RealTimeRunLimit> limit;
    };
    const Case cases[] = {
        {"no limit before", {unlimited, unlimited}, unlimited, RealTimeRunLimit{100'000, unlimited}},
        {"the service's usual 200 ms", {unlimited, unlimited}, 200'000, RealTimeRunLimit{100'000, 200'000}},
        {"a service's 160 ms", {unlimited, unlimited}, 160'000, RealTimeRunLimit{80'000, 160'000}},
        {"a service's 100 ms", {unlimited, unlimited}, 100'000, std::nullopt},
        {"a service's 50 ms", {unlimited, unlimited}, 50'000, std::nullopt},
        {"a service's 8 ms", {unlimited, unlimited}, 8'000, std::nullopt},
        {"a service's 4 ms", {unlimited, unlimited}, 4'000, std::nullopt},
        {"a lower hard limit before", {unlimited, 120'000}, 200'000, std::nullopt},
        {"a short soft limit before", {20'000, unlimited}, unlimited, std::nullopt},
        {"a soft limit before that fits", {90'000, unlimited}, 200'000, RealTimeRunLimit{90'000, 200'000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto limit = real_time_run_limit(c.previous, c.hard_ceiling);
        EXPECT_EQ(limit, c.limit);
        // Rows where no limit fits expect nullopt and have no bounds to check.
        if (!limit) continue;
        // The soft end must allow four times the longest real-time work without a rest.
        EXPECT_GE(limit->soft,
                  4 * std::uint64_t(
                          std::chrono::microseconds(platform::longest_real_time_work_without_rest).count()));
        if (limit->hard != unlimited) {
            // With 10'000 µs per tick, the gap must be at least 30'000 µs. The 200 ms row has a
            // gap of 100'000 µs and the 160 ms row has a gap of 80'000 µs.
            EXPECT_GE(limit->hard - limit->soft, 3 * 10'000u);
        }
    }
}

// The kernel sends SIGXCPU when a real-time thread reaches its soft run limit: the watched thread goes back
// to ordinary scheduling and the process lives on (the signal's default action ends it).
TEST(ThreadPriority, AnOverrunDropsTheThreadToOrdinarySchedulingInsteadOfEndingTheProcess) {
    // Uses the real scheduler, so the outcome depends on what this process is permitted.
    auto raised = raise_thread_priority(linux_scheduler());
    // A result at the Raised level means only nice changed, so no SIGXCPU watch was installed
    // through the real-time path.
    const bool real_time = raised && raised->priority() != ThreadPriority::Raised;
    // Installs the watch directly so that the signal below still tests survival when real time was
    // refused.
    if (!real_time) linux_scheduler().watch_overrun();
    // SIGXCPU ends the process by default, so getting past this line shows that the watch caught
    // the signal.
    ASSERT_EQ(::pthread_kill(::pthread_self(), SIGXCPU), 0);
    // The reset-on-fork flag may be ORed into the reported policy and is masked off before
    // comparing.
    EXPECT_EQ(::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_OTHER);
    if (!real_time) linux_scheduler().end_overrun_watch();
    // The object is released before a possible skip, so the thread's priority is restored on
    // either path.
    raised.reset();
    if (!real_time) GTEST_SKIP() << "this process may not run real-time: only the survival was shown";
}

}  // namespace
}  // namespace pelliquart::platform::x11
