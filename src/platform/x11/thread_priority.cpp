// Favouring a thread whose sleeps must end on time: a real-time policy when the process may set one, else
// the desktop's real-time service on the system bus within the limits it announces, else a lower nice value
// (itself, then through the service), else nothing. It never leaves a thread changed after its guard is gone,
// and threads started meanwhile are never real-time (the reset-on-fork flag).
#include <gio/gio.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>

#include "platform/x11/x11_platform.h"

namespace pelliquart::platform::x11 {
namespace {

// Round-robin priority 5 of 1-99: above every ordinary thread, below the system's own real-time work (audio
// servers ask for 20 and more), and within the service's usual ceiling of 20.
constexpr int real_time_priority = 5;
// A nice value of -10: well ahead of ordinary work, short of what the service's usual floor (-15) allows.
constexpr int raised_nice = -10;
// Each call to the service may take this long; a playback starts late by at most that much when it hangs.
constexpr int service_call_limit_ms = 500;

constexpr const char* service_name = "org.freedesktop.RealtimeKit1";
constexpr const char* service_path = "/org/freedesktop/RealtimeKit1";

pid_t thread_id() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

int policy() {
    const int policy = ::sched_getscheduler(0);
    return policy < 0 ? policy : policy & ~SCHED_RESET_ON_FORK;
}

bool set_policy(int policy, int priority) {
    sched_param parameter{};
    parameter.sched_priority = priority;
    return ::sched_setscheduler(0, policy | SCHED_RESET_ON_FORK, &parameter) == 0;
}

// The real-time service's connection and limits, looked up once: the system bus seldom changes while the
// application runs, and a missing service should cost one attempt, not one per playback.
struct RealTimeService {
    GDBusConnection* bus = nullptr;
    int max_priority = 0;            // MaxRealtimePriority
    long long max_rttime_usec = -1;  // RTTimeUSecMax
    int min_nice = 0;                // MinNiceLevel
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
        service.max_priority = static_cast<int>(priority.value_or(0));
        service.max_rttime_usec = rttime.value_or(-1);
        service.min_nice = static_cast<int>(nice.value_or(0));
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

// The service grants real time only to a process that limits how long a real-time thread may run without
// sleeping (the kernel stops a runaway one at that limit). A playback thread sleeps every few milliseconds.
bool limit_real_time_run(long long max_usec) {
    if (max_usec <= 0) return false;
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
    const auto wanted = static_cast<rlim_t>(max_usec);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= wanted) return true;
    limit.rlim_cur = wanted;
    limit.rlim_max = wanted;
    return ::setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

class RaisedPriority final : public RaisedThreadPriority {
  public:
    RaisedPriority(ThreadPriority priority, std::string description, int previous_nice)
        : priority_(priority), description_(std::move(description)), previous_nice_(previous_nice) {}

    ~RaisedPriority() override {
        if (priority_ == ThreadPriority::Raised) {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread_id()), previous_nice_);
            return;
        }
        // Back to the ordinary policy. The reset-on-fork flag stays: a thread without the privilege to
        // clear it may not drop it.
        sched_param parameter{};
        ::sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &parameter);
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread_id()), previous_nice_);
    }

    ThreadPriority priority() const override { return priority_; }
    std::string description() const override { return description_; }

  private:
    ThreadPriority priority_;
    std::string description_;
    int previous_nice_;
};

// The highest real-time priority this process may set itself: any with the privilege, else its limit.
int own_real_time_ceiling() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
    return limit.rlim_cur == RLIM_INFINITY ? 99 : static_cast<int>(limit.rlim_cur);
}

}  // namespace

std::unique_ptr<RaisedThreadPriority> raise_calling_thread_priority() {
    // Only an ordinary thread is raised: one that is already real-time or deliberately idle is left alone.
    // (The reset-on-fork flag comes back with the policy once a guard has set it.)
    if (policy() != SCHED_OTHER) return nullptr;
    const auto tid = thread_id();
    errno = 0;
    const int previous_nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno != 0) return nullptr;
    const auto raised = [&](ThreadPriority priority, std::string description) {
        return std::make_unique<RaisedPriority>(priority, std::move(description), previous_nice);
    };

    if (set_policy(SCHED_RR, real_time_priority)) {
        return raised(ThreadPriority::RealTime, "round-robin real-time, priority 5");
    }
    if (const int ceiling = own_real_time_ceiling(); ceiling > 0 && ceiling < real_time_priority) {
        if (set_policy(SCHED_RR, ceiling))
            return raised(ThreadPriority::RealTime,
                          "round-robin real-time, priority " + std::to_string(ceiling));
    }

    const RealTimeService& service = real_time_service();
    if (service.bus && service.max_priority > 0 && limit_real_time_run(service.max_rttime_usec)) {
        const int priority = std::min(real_time_priority, service.max_priority);
        if (call_service("MakeThreadRealtime",
                         g_variant_new("(tu)", static_cast<guint64>(tid), static_cast<guint32>(priority))) &&
            policy() != SCHED_OTHER) {
            return raised(
                ThreadPriority::RealTimeService,
                "round-robin real-time from the real-time service, priority " + std::to_string(priority));
        }
    }

    if (previous_nice <= raised_nice) return nullptr;
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), raised_nice) == 0)
        return raised(ThreadPriority::Raised, "nice " + std::to_string(raised_nice));
    if (service.bus) {
        const int nice = std::max(raised_nice, service.min_nice);
        if (nice < previous_nice &&
            call_service("MakeThreadHighPriority",
                         g_variant_new("(ti)", static_cast<guint64>(tid), static_cast<gint32>(nice)))) {
            return raised(ThreadPriority::Raised,
                          "nice " + std::to_string(nice) + " from the real-time service");
        }
    }
    return nullptr;
}

}  // namespace pelliquart::platform::x11
