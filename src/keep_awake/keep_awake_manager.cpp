#include "keep_awake/keep_awake_manager.h"

#include <fmt/format.h>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>

#include "keep_awake/pointer_nudge.h"
#include "log/log.h"
#include "store/utc_timestamp.h"

namespace pelliquart::keep_awake {

using Duration = platform::Clock::Duration;
using TimePoint = platform::Clock::TimePoint;

// The active flag and the number of the request it belongs to share one word (number << 1 | active), so that
// a start claims the flag in one compare-and-exchange and a stop or an ending task clears only its own
// request's flag.
struct KeepAwakeManager::Shared {
    explicit Shared(KeepAwakeServices services_in)
        : services(std::move(services_in)), power(std::make_shared<PowerAssertion>(services.platform)) {}

    KeepAwakeServices services;
    std::shared_ptr<PowerAssertion> power;
    std::atomic<std::uint64_t> activity{0};
    std::atomic<std::uint64_t> stop_asked_for{0};  // number of the request a stop was asked for
    std::atomic<std::uint64_t> movements{0};

    // Lock order: start time before configuration.
    mutable std::mutex started_mutex;
    std::optional<std::string> started_at;
    std::uint64_t started_request = 0;

    mutable std::mutex config_mutex;
    std::optional<KeepAwakeConfig> config;
    std::uint64_t config_request = 0;
    bool config_has_task = false;

    bool is_active() const { return (activity.load() & 1) != 0; }

    // Clears the active flag only while it still belongs to `request`.
    void end_request(std::uint64_t request) {
        std::uint64_t expected = (request << 1) | 1;
        activity.compare_exchange_strong(expected, request << 1);
    }
};

namespace {

// 500 ms: how often a waiting request looks at its stop flag and deadline.
constexpr Duration slice = std::chrono::milliseconds(500);

std::optional<TimePoint> deadline_of(const KeepAwakeDuration& duration, TimePoint now) {
    std::uint64_t seconds = 0;
    switch (duration.kind) {
        case KeepAwakeDurationKind::Minutes:
            seconds = duration.amount > std::numeric_limits<std::uint64_t>::max() / 60 ? ~0ull
                                                                                       : duration.amount * 60;
            break;
        case KeepAwakeDurationKind::Hours:
            seconds = duration.amount > std::numeric_limits<std::uint64_t>::max() / 3600
                          ? ~0ull
                          : duration.amount * 3600;
            break;
        case KeepAwakeDurationKind::UntilStopped:
        case KeepAwakeDurationKind::Schedule:
            // A schedule window is kept and reported; nothing acts on it, so it lasts until stopped.
            return std::nullopt;
    }
    const Duration length = saturating_seconds(seconds);
    // A deadline beyond the clock's range is never reached: no deadline at all.
    if (length >= TimePoint::max() - now) return std::nullopt;
    return now + length;
}

std::string tick_payload(std::uint64_t movements) {
    return fmt::format(R"({{"active":true,"movements":{}}})", movements);
}

struct TaskPlan {
    std::uint64_t request = 0;
    KeepAwakeConfig config;
    std::optional<TimePoint> deadline;
    std::uint32_t assertion = 0;  // the assertion this request holds, 0 for none
};

// Waits `total` in slices, ending early at a stop or at the deadline.
asio::awaitable<void> wait_in_slices(const std::shared_ptr<KeepAwakeManager::Shared>& shared,
                                     const TaskPlan& plan, Duration total) {
    auto& clock = *shared->services.clock;
    Duration elapsed{0};
    while (elapsed < total && shared->stop_asked_for.load() != plan.request) {
        Duration step = std::min(slice, total - elapsed);
        if (plan.deadline) {
            const auto now = clock.now();
            if (now >= *plan.deadline) co_return;
            step = std::min(step, *plan.deadline - now);
        }
        co_await shared->services.wait(step);
        elapsed += slice;
    }
}

asio::awaitable<void> run_keep_awake_movement(std::shared_ptr<KeepAwakeManager::Shared> shared,
                                              TaskPlan plan) {
    auto& services = shared->services;
    const auto interval = saturating_seconds(plan.config.movement_interval_secs);
    // A bound below 1 would leave the distance draw nothing to draw from.
    const double distance_bound = std::max<double>(1, plan.config.movement_distance_px);
    auto reached_end = [&] {
        if (shared->stop_asked_for.load() == plan.request) return true;
        return plan.deadline && services.clock->now() >= *plan.deadline;
    };

    while (!reached_end()) {
        if (!plan.config.use_mouse_movement) {
            // A timed request without movements only waits for its deadline or a stop.
            co_await wait_in_slices(shared, plan, Duration::max());
            continue;
        }
        auto moved = nudge_pointer(*services.platform, *services.clock, *services.random, distance_bound);
        if (moved) {
            shared->movements.fetch_add(1);
        } else {
            logging::warn(keep_awake_target, "Keep-awake movement failed: {}", moved.error());
        }
        services.emit("keep-awake-tick", tick_payload(shared->movements.load()));
        if (interval > Duration::zero()) {
            co_await wait_in_slices(shared, plan, interval);
        } else {
            // Back of the queue, so that a request without pause never keeps its worker to itself.
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        }
    }

    // The assertion goes before the flag, so that a new start never finds this request's assertion held.
    if (plan.config.use_caffeinate) (void)shared->power->release_if_held(plan.assertion);
    shared->end_request(plan.request);
    services.emit("keep-awake-stopped", "{}");
}

}  // namespace

Duration saturating_seconds(std::uint64_t seconds) {
    constexpr auto most =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(Duration::max()).count());
    if (seconds >= most) return Duration::max();
    return std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

KeepAwakeManager::KeepAwakeManager(KeepAwakeServices services)
    : shared_(std::make_shared<Shared>(std::move(services))) {}

std::expected<void, std::string> KeepAwakeManager::start(const KeepAwakeConfig& config) {
    auto& shared = *shared_;
    std::uint64_t current = shared.activity.load();
    do {
        if ((current & 1) != 0) return std::unexpected(std::string("Keep-awake is already active"));
    } while (!shared.activity.compare_exchange_weak(current, (((current >> 1) + 1) << 1) | 1));
    const std::uint64_t request = (current >> 1) + 1;
    shared.movements.store(0);

    const auto started_at = format_utc_timestamp(
        std::chrono::time_point_cast<std::chrono::nanoseconds>(shared.services.wall_clock()));
    {
        std::lock_guard lock(shared.started_mutex);
        shared.started_at = started_at;
        shared.started_request = request;
    }

    TaskPlan plan{request, config, deadline_of(config.duration, shared.services.clock->now()), 0};
    const bool has_task = config.use_mouse_movement || plan.deadline.has_value();
    {
        std::lock_guard lock(shared.config_mutex);
        shared.config = config;
        shared.config_request = request;
        shared.config_has_task = has_task;
    }

    if (config.use_caffeinate) {
        auto assertion = shared.power->create();
        if (!assertion) {
            {
                std::lock_guard lock(shared.started_mutex);
                if (shared.started_request == request) shared.started_at.reset();
            }
            shared.end_request(request);
            return std::unexpected("Failed to create power assertion: " + assertion.error());
        }
        plan.assertion = *assertion;
    }

    if (has_task) {
        // Posted, never dispatched: started from a worker of the same pool, the task would otherwise make its
        // first movement (and its pause) before this start answers.
        asio::post(shared.services.executor,
                   [executor = shared.services.executor, shared = shared_, plan = std::move(plan)]() mutable {
                       asio::co_spawn(executor, run_keep_awake_movement(std::move(shared), std::move(plan)),
                                      asio::detached);
                   });
    }
    logging::info(keep_awake_target, "Keep-awake started successfully");
    return {};
}

namespace {

// What a stop does once the assertion is released: the start time goes, and a request without a task ends
// here (one with a task is ended by its task, which sees the stop within one slice).
void end_stopped_request(KeepAwakeManager::Shared& shared, std::uint64_t request) {
    {
        std::lock_guard lock(shared.started_mutex);
        if (shared.started_request == request) shared.started_at.reset();
    }
    bool has_task = true;
    {
        std::lock_guard lock(shared.config_mutex);
        if (shared.config_request == request) has_task = shared.config_has_task;
    }
    if (!has_task) shared.end_request(request);
}

}  // namespace

std::expected<void, std::string> KeepAwakeManager::stop() {
    auto& shared = *shared_;
    const std::uint64_t current = shared.activity.load();
    if ((current & 1) == 0) return std::unexpected(std::string("Keep-awake is not active"));
    const std::uint64_t request = current >> 1;
    shared.stop_asked_for.store(request);

    auto released = shared.power->release();
    if (!released) return std::unexpected("Failed to release power assertion: " + released.error());
    end_stopped_request(shared, request);
    logging::info(keep_awake_target, "Keep-awake stopped");
    return {};
}

void KeepAwakeManager::stop_for_exit() {
    auto& shared = *shared_;
    const std::uint64_t current = shared.activity.load();
    if ((current & 1) == 0) return;
    const std::uint64_t request = current >> 1;
    shared.stop_asked_for.store(request);
    shared.power->release_without_waiting();
    end_stopped_request(shared, request);
    logging::info(keep_awake_target, "Keep-awake stopped: the application is quitting");
}

KeepAwakeStatus KeepAwakeManager::status() const {
    const auto& shared = *shared_;
    KeepAwakeStatus status;
    status.active = shared.is_active();
    {
        std::lock_guard started_lock(shared.started_mutex);
        status.started_at = shared.started_at;
        std::lock_guard config_lock(shared.config_mutex);
        if (shared.config) status.duration = shared.config->duration;
    }
    status.movements_count = shared.movements.load();
    return status;
}

}  // namespace pelliquart::keep_awake
