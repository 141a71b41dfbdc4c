// The scheduling policy of a favoured thread, and the Linux system calls and real-time service it makes; see
// thread_priority.h.
#include "platform/x11/thread_priority.h"

#include <gio/gio.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

#include "platform/x11/x11_platform.h"

namespace pelliquart::platform::x11 {
namespace {

// Round-robin priority 5 of 1-99: above every ordinary thread, below the system's own real-time work (audio
// servers ask for 20 and more), and within the service's usual ceiling of 20.
constexpr int real_time_priority = 5;
// A nice value of -10: well ahead of ordinary work, short of what the service's usual floor (-15) allows.
constexpr int raised_nice = -10;

// Puts the process's run limit back; a hard limit lowered for the service cannot be raised again without a
// privilege, so then the soft limit alone goes back, as far as the hard one lets it.
void restore_run_limit(SchedulerSystem& system, RealTimeRunLimit previous) {
    if (system.set_run_limit(previous)) return;
    const auto now = system.run_limit();
    if (now) (void)system.set_run_limit({std::min(previous.soft, now->hard), now->hard});
}

class RaisedPriority final : public RaisedThreadPriority {
  public:
    RaisedPriority(SchedulerSystem& system, ThreadPriority priority, std::string description,
                   int previous_nice, std::optional<RealTimeRunLimit> previous_limit)
        : system_(system),
          priority_(priority),
          description_(std::move(description)),
          previous_nice_(previous_nice),
          previous_limit_(previous_limit) {}

    ~RaisedPriority() override {
        if (priority_ == ThreadPriority::Raised) {
            (void)system_.set_nice(previous_nice_);
            return;
        }
        system_.set_ordinary();
        (void)system_.set_nice(previous_nice_);
        if (previous_limit_) restore_run_limit(system_, *previous_limit_);
        system_.end_overrun_watch();
    }

    ThreadPriority priority() const override { return priority_; }
    std::string description() const override { return description_; }

  private:
    SchedulerSystem& system_;
    ThreadPriority priority_;
    std::string description_;
    int previous_nice_;
    std::optional<RealTimeRunLimit> previous_limit_;
};

// Linux ------------------------------------------------------------------------------------------------

// Each call to the service may take this long; a playback starts late by at most that much when it hangs.
constexpr int service_call_limit_ms = 500;
constexpr const char* service_name = "org.freedesktop.RealtimeKit1";
constexpr const char* service_path = "/org/freedesktop/RealtimeKit1";

pid_t thread_id() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

int current_policy() {
    const int policy = ::sched_getscheduler(0);
    return policy < 0 ? policy : policy & ~SCHED_RESET_ON_FORK;
}

bool set_policy(pid_t thread, int policy, int priority) {
    sched_param parameter{};
    parameter.sched_priority = priority;
    return ::sched_setscheduler(thread, policy | SCHED_RESET_ON_FORK, &parameter) == 0;
}

// The real-time service's connection and limits, looked up once: the system bus seldom changes while the
// application runs, and a missing service should cost one attempt, not one per playback.
struct RealTimeService {
    GDBusConnection* bus = nullptr;
    RealTimeServiceLimits limits;
};

std::optional<long long> service_property(GDBusConnection* bus, const char* name) {
    GVariant* reply =
        g_dbus_connection_call_sync(bus, service_name, service_path, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", service_name, name), G_VARIANT_TYPE("(v)"),
                                    G_DBUS_CALL_FLAGS_NONE, service_call_limit_ms, nullptr, nullptr);
    if (!reply) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    std::optional<long long> number;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) number = g_variant_get_int32(value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64)) number = g_variant_get_int64(value);
    g_variant_unref(value);
    return number;
}

const RealTimeService& real_time_service() {
    static std::once_flag looked_up;
    static RealTimeService service;
    std::call_once(looked_up, [] {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
        if (!bus) return;
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        const auto priority = service_property(bus, "MaxRealtimePriority");
        const auto rttime = service_property(bus, "RTTimeUSecMax");
        const auto nice = service_property(bus, "MinNiceLevel");
        if (!priority && !nice) {
            g_object_unref(bus);
            return;
        }
        service.bus = bus;
        service.limits.max_priority = static_cast<int>(priority.value_or(0));
        service.limits.max_run_usec = rttime.value_or(-1);
        service.limits.min_nice = static_cast<int>(nice.value_or(0));
    });
    return service;
}

bool call_service(const char* method, GVariant* arguments) {
    const RealTimeService& service = real_time_service();
    if (!service.bus) {
        g_variant_unref(g_variant_ref_sink(arguments));
        return false;
    }
    GVariant* reply =
        g_dbus_connection_call_sync(service.bus, service_name, service_path, service_name, method, arguments,
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, service_call_limit_ms, nullptr, nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

// The threads that a SIGXCPU puts back to ordinary scheduling. A fixed table of atomics: the handler may
// read it at any moment and may take no lock.
std::array<std::atomic<pid_t>, 8> watched_threads{};

void drop_watched_threads_to_ordinary(int) {
    const int saved_errno = errno;
    for (auto& slot : watched_threads) {
        const pid_t thread = slot.load();
        if (thread != 0) (void)set_policy(thread, SCHED_OTHER, 0);
    }
    errno = saved_errno;
}

std::uint64_t from_rlim(rlim_t value) {
    return value == RLIM_INFINITY ? RealTimeRunLimit::unlimited : static_cast<std::uint64_t>(value);
}
rlim_t to_rlim(std::uint64_t value) {
    return value == RealTimeRunLimit::unlimited ? RLIM_INFINITY : static_cast<rlim_t>(value);
}

class LinuxScheduler final : public SchedulerSystem {
  public:
    bool thread_is_ordinary() override { return current_policy() == SCHED_OTHER; }
    bool set_round_robin(int priority) override { return set_policy(0, SCHED_RR, priority); }
    // The reset-on-fork flag stays: a thread without the privilege to clear it may not drop it.
    void set_ordinary() override { (void)set_policy(0, SCHED_OTHER, 0); }
    std::optional<int> nice() override {
        errno = 0;
        const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread_id()));
        if (errno != 0) return std::nullopt;
        return value;
    }
    bool set_nice(int nice) override {
        return ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread_id()), nice) == 0;
    }

    int own_round_robin_ceiling() override {
        rlimit limit{};
        if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
        return limit.rlim_cur == RLIM_INFINITY ? 99 : static_cast<int>(limit.rlim_cur);
    }
    std::optional<RealTimeRunLimit> run_limit() override {
        rlimit limit{};
        if (::getrlimit(RLIMIT_RTTIME, &limit) != 0) return std::nullopt;
        return RealTimeRunLimit{from_rlim(limit.rlim_cur), from_rlim(limit.rlim_max)};
    }
    bool set_run_limit(RealTimeRunLimit wanted) override {
        const rlimit limit{to_rlim(wanted.soft), to_rlim(wanted.hard)};
        return ::setrlimit(RLIMIT_RTTIME, &limit) == 0;
    }

    std::optional<RealTimeServiceLimits> service() override {
        const RealTimeService& service = real_time_service();
        if (!service.bus) return std::nullopt;
        return service.limits;
    }
    bool service_make_real_time(int priority) override {
        return call_service("MakeThreadRealtime", g_variant_new("(tu)", static_cast<guint64>(thread_id()),
                                                                static_cast<guint32>(priority))) &&
               current_policy() != SCHED_OTHER;
    }
    bool service_make_high_priority(int nice) override {
        return call_service("MakeThreadHighPriority", g_variant_new("(ti)", static_cast<guint64>(thread_id()),
                                                                    static_cast<gint32>(nice)));
    }

    void watch_overrun() override {
        static std::once_flag installed;
        std::call_once(installed, [] {
            struct sigaction action {};
            action.sa_handler = drop_watched_threads_to_ordinary;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction(SIGXCPU, &action, nullptr);
        });
        const pid_t thread = thread_id();
        for (auto& slot : watched_threads) {
            pid_t empty = 0;
            if (slot.compare_exchange_strong(empty, thread)) return;
        }
    }
    void end_overrun_watch() override {
        const pid_t thread = thread_id();
        for (auto& slot : watched_threads) {
            pid_t own = thread;
            if (slot.compare_exchange_strong(own, 0)) return;
        }
    }
};

}  // namespace

std::optional<RealTimeRunLimit> real_time_run_limit(RealTimeRunLimit previous, std::uint64_t hard_ceiling) {
    const std::uint64_t hard = std::min(previous.hard, hard_ceiling);
    const std::uint64_t before_hard = hard > real_time_limit_gap_usec ? hard - real_time_limit_gap_usec : 0;
    const std::uint64_t soft = std::min({previous.soft, real_time_soft_run_usec, hard / 2, before_hard});
    if (soft < real_time_least_soft_run_usec) return std::nullopt;
    return RealTimeRunLimit{soft, hard};
}

std::unique_ptr<RaisedThreadPriority> raise_thread_priority(SchedulerSystem& system) {
    // Only an ordinary thread is raised: one that is already real-time or deliberately idle is left alone.
    if (!system.thread_is_ordinary()) return nullptr;
    const auto previous_nice = system.nice();
    if (!previous_nice) return nullptr;
    const auto previous_limit = system.run_limit();
    const auto raised = [&](ThreadPriority priority, std::string description) {
        return std::make_unique<RaisedPriority>(
            system, priority, std::move(description), *previous_nice,
            priority == ThreadPriority::Raised ? std::nullopt : previous_limit);
    };
    // Real time through `become`, watched and under a run limit whose hard end is at most `hard_ceiling`. On
    // failure all is as it was, but for a hard limit lowered on the way.
    const auto real_time = [&](std::uint64_t hard_ceiling, auto become) {
        if (!previous_limit) return false;
        const auto limit = real_time_run_limit(*previous_limit, hard_ceiling);
        if (!limit) return false;
        system.watch_overrun();
        if (system.set_run_limit(*limit) && become()) return true;
        restore_run_limit(system, *previous_limit);
        system.end_overrun_watch();
        return false;
    };

    if (real_time(RealTimeRunLimit::unlimited, [&] { return system.set_round_robin(real_time_priority); }))
        return raised(ThreadPriority::RealTime, "round-robin real-time, priority 5");
    if (const int ceiling = system.own_round_robin_ceiling(); ceiling > 0 && ceiling < real_time_priority) {
        if (real_time(RealTimeRunLimit::unlimited, [&] { return system.set_round_robin(ceiling); }))
            return raised(ThreadPriority::RealTime,
                          "round-robin real-time, priority " + std::to_string(ceiling));
    }

    // The service grants real time only to a process whose hard run limit is within what it announces.
    const auto service = system.service();
    if (service && service->max_priority > 0 && service->max_run_usec > 0) {
        const int priority = std::min(real_time_priority, service->max_priority);
        if (real_time(static_cast<std::uint64_t>(service->max_run_usec),
                      [&] { return system.service_make_real_time(priority); })) {
            return raised(
                ThreadPriority::RealTimeService,
                "round-robin real-time from the real-time service, priority " + std::to_string(priority));
        }
    }

    if (*previous_nice <= raised_nice) return nullptr;
    if (system.set_nice(raised_nice))
        return raised(ThreadPriority::Raised, "nice " + std::to_string(raised_nice));
    if (service) {
        const int nice = std::max(raised_nice, service->min_nice);
        if (nice < *previous_nice && system.service_make_high_priority(nice))
            return raised(ThreadPriority::Raised,
                          "nice " + std::to_string(nice) + " from the real-time service");
    }
    return nullptr;
}

SchedulerSystem& linux_scheduler() {
    static LinuxScheduler scheduler;
    return scheduler;
}

std::unique_ptr<RaisedThreadPriority> raise_calling_thread_priority() {
    return raise_thread_priority(linux_scheduler());
}

}  // namespace pelliquart::platform::x11
