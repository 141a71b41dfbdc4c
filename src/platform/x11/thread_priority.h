// Favouring a thread whose sleeps must end on time: a real-time policy when the process may set one, else the
// desktop's real-time service on the system bus within the limits it announces, else a lower nice value
// (itself, then through the service), else nothing. A real-time thread always runs under a limit on its CPU
// time between blocking calls whose soft end (SIGXCPU) drops it back to ordinary scheduling, well before the
// hard end would kill the process; the limit is put back once the thread is ordinary again, since the
// programs this process starts inherit it. The policy is apart from the system calls, so tests can stand in
// for the kernel and the service.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/platform.h"

namespace pelliquart::platform::x11 {

// RLIMIT_RTTIME, in microseconds of CPU time that a real-time thread may use without a blocking call.
struct RealTimeRunLimit {
    static constexpr std::uint64_t unlimited = ~std::uint64_t{0};
    std::uint64_t soft = unlimited;
    std::uint64_t hard = unlimited;
    friend bool operator==(const RealTimeRunLimit&, const RealTimeRunLimit&) = default;
};

// What the desktop's real-time service announces.
struct RealTimeServiceLimits {
    int max_priority = 0;         // MaxRealtimePriority
    long long max_run_usec = -1;  // RTTimeUSecMax: the hard run limit it asks of a process, -1 unknown
    int min_nice = 0;             // MinNiceLevel
};

// The system calls the policy makes; "the thread" is always the calling one.
class SchedulerSystem {
  public:
    virtual ~SchedulerSystem() = default;

    virtual bool thread_is_ordinary() = 0;  // SCHED_OTHER
    // Round-robin real time, with the reset-on-fork flag so that threads and programs started meanwhile
    // never inherit it.
    virtual bool set_round_robin(int priority) = 0;
    virtual void set_ordinary() = 0;
    virtual std::optional<int> nice() = 0;
    virtual bool set_nice(int nice) = 0;

    // The highest real-time priority the process may set itself (RLIMIT_RTPRIO; 99 with the privilege).
    virtual int own_round_robin_ceiling() = 0;
    virtual std::optional<RealTimeRunLimit> run_limit() = 0;
    // Fails as setrlimit does: a hard limit above the current one needs a privilege.
    virtual bool set_run_limit(RealTimeRunLimit limit) = 0;

    virtual std::optional<RealTimeServiceLimits> service() = 0;
    virtual bool service_make_real_time(int priority) = 0;
    virtual bool service_make_high_priority(int nice) = 0;

    // Until the watch ends, a SIGXCPU puts the thread back to ordinary scheduling instead of ending the
    // process.
    virtual void watch_overrun() = 0;
    virtual void end_overrun_watch() = 0;
};

// 100 ms: the soft run limit a real-time thread gets at most. A playback blocks (a sleep or an input post)
// at least every few tens of milliseconds, so reaching it means the thread is stuck.
inline constexpr std::uint64_t real_time_soft_run_usec = 100'000;
// The least soft run limit worth real time: four times the longest work between rests, so that a thread
// that keeps to its rests never comes near it.
inline constexpr std::uint64_t real_time_least_soft_run_usec =
    4 * std::chrono::microseconds(longest_real_time_work_without_rest).count();
// The kernel looks at a thread's run time once per tick (10 ms at its slowest rate, HZ 100) and at the hard
// limit before the soft one: within one tick of each other, the hard end (SIGKILL) comes without the soft
// one's SIGXCPU first. Three ticks apart, the soft end is always seen first.
inline constexpr std::uint64_t real_time_limit_gap_usec = 30'000;

// The run limit for a real-time thread under `previous`, whose hard limit may be at most `hard_ceiling`: the
// soft end at most half of the hard one and at least three ticks before it; none when that leaves less than
// the least soft limit (then real time is not worth asking for).
std::optional<RealTimeRunLimit> real_time_run_limit(RealTimeRunLimit previous, std::uint64_t hard_ceiling);

std::unique_ptr<RaisedThreadPriority> raise_thread_priority(SchedulerSystem& system);

// The kernel's scheduler and the real-time service on the system bus.
SchedulerSystem& linux_scheduler();

}  // namespace pelliquart::platform::x11
