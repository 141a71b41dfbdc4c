/*
 * Runs at most one macro run at a time on a thread of its own, while pause, resume, stop and
 * status calls come from other threads. All shared run data sits in `state_` under `mutex_`. Every
 * step of a run thread first checks `belongs`, which needs the run's generation to still be
 * current and no stop to be requested. `start_run` sets up the state and starts `run_thread`. That
 * thread runs `count_down` and `begin_run` when there is a countdown, then `run_loop`, which
 * repeats `wait_while_paused`, `play_entry` and `interval` for each entry and finishes in
 * `end_run`, or in `end_failed_run` when playback fails. Stops and resumes wake waiting threads
 * through the run clock's `notify_all`.
 */
#include "runs/run_manager.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <utility>

#include "log/log.h"

namespace pelliquart::runs {
namespace {

using Duration = RunClock::Duration;
using TimePoint = RunClock::TimePoint;

// Period of every countdown and interval tick.
constexpr Duration one_second = std::chrono::seconds(1);
// How long a new run waits for the playback of a stopped run to return before it plays: a cancelled playback
// returns within milliseconds, so this only bounds a playback that ignores its cancel.
constexpr Duration previous_playback_limit = std::chrono::seconds(10);

// Caps at the maximum instead of wrapping: max-1 plus 5 gives max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

// Floors at zero: 3 minus 5 gives 0.
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

// Clamps at the representable ends in both directions, so signed overflow of the tick count can
// never happen.
Duration saturating_add(Duration a, Duration b) {
    using Rep = Duration::rep;
    if (b.count() > 0 && a.count() > std::numeric_limits<Rep>::max() - b.count()) return Duration::max();
    if (b.count() < 0 && a.count() < std::numeric_limits<Rep>::min() - b.count()) return Duration::min();
    return a + b;
}

// None when the instant cannot be represented: such a deadline is never reached.
std::optional<TimePoint> later_by(TimePoint from, Duration by) {
    // Only a positive `by` can push past the end of the range, so only that case is tested before
    // the addition.
    const Duration since = from.time_since_epoch();
    if (by.count() > 0 && since.count() > std::numeric_limits<Duration::rep>::max() - by.count())
        return std::nullopt;
    return from + by;
}

// Converts using the count of nanoseconds in one second. Counts whose product would exceed the
// tick type's maximum give none, and `run_loop` then sets no deadline.
std::optional<Duration> whole_seconds(std::uint64_t seconds) {
    constexpr auto per_second = static_cast<std::uint64_t>(std::chrono::nanoseconds(one_second).count());
    if (seconds > static_cast<std::uint64_t>(std::numeric_limits<Duration::rep>::max()) / per_second)
        return std::nullopt;
    return Duration(static_cast<Duration::rep>(seconds * per_second));
}

// The next one-second tick; an instant at the end of the clock's range stays there.
TimePoint one_second_after(TimePoint from) {
    // Used by the countdown and the interval, so a tick at the top of the range waits at
    // `TimePoint::max()` rather than overflowing.
    return later_by(from, one_second).value_or(TimePoint::max());
}

// Shared through a `shared_ptr` by the smart-action and fallback callbacks and by `play_entry`,
// which reads the totals once playback has returned.
struct EntryCounters {
    std::atomic<std::uint64_t> skipped{0};
    std::atomic<std::uint64_t> errors{0};
    // Each input that did not play, and why. Written and read on the playing thread only, while the
    // playback runs and after it returned.
    std::vector<automation::NotPlayed> fallbacks;
};

}  // namespace

// `services_` is declared before `clock_`, so the reference binds to the moved-in clock. The clock
// must not be null.
RunManager::RunManager(RunServices services) : services_(std::move(services)), clock_(*services_.clock) {}

// Requests a stop and also bumps the generation, so every `belongs` check of a run thread fails,
// even one made after a later `start_run` could have reset `stop_requested`.
RunManager::~RunManager() {
    bool cancel = false;
    {
        std::lock_guard lock(mutex_);
        state_.stop_requested = true;
        ++state_.generation;
        cancel = state_.playing_generation.has_value();
    }
    // Wakes are sent and playback is cancelled outside the lock, because the woken run thread must
    // take `mutex_` to see the stop before `join_all` can return.
    clock_.notify_all();
    if (cancel && services_.cancel_playback) services_.cancel_playback();
    threads_.join_all();
}

// With no post service, events are dropped.
void RunManager::post(RunPost post) const {
    if (services_.post) services_.post(std::move(post));
}

// The caller must hold `mutex_`.
RunStatus RunManager::snapshot() const {
    return RunStatus{
        state_.status,           state_.progress,    state_.countdown_remaining, state_.iterations_completed,
        state_.total_iterations, state_.active_macro};
}

RunStatus RunManager::get_run_status() {
    std::lock_guard lock(mutex_);
    return snapshot();
}

std::expected<RunStatus, std::string> RunManager::start_run(RunStartRequest request) {
    // Entries with no events are dropped first, so a request made only of empty entries is refused
    // before any state changes.
    std::erase_if(request.sequence, [](const RunMacroInput& entry) { return entry.events.empty(); });
    if (request.sequence.empty())
        return std::unexpected(std::string("No runnable macros were provided for this run"));
    // Held until the phase has left Idle: a recording's start asks for the phase under it.
    std::unique_lock starting(*start_lock_);
    // Checked under the start lock, so a recording that starts under the same lock cannot slip in
    // between this check and the phase change.
    if (services_.start_refusal) {
        if (auto refusal = services_.start_refusal()) return std::unexpected(std::move(*refusal));
    }
    // The same immutable request is shared by `state_` and the task. The run thread keeps reading
    // it after `stop_run` or `end_run` reset `state_.config`.
    auto config = std::make_shared<const RunStartRequest>(std::move(request));
    const bool count_down = config->countdown_secs > 0;

    RunTask task;
    {
        std::lock_guard lock(mutex_);
        // Idle and Completed both allow a new start.
        if (state_.status == RunPhase::Countdown || state_.status == RunPhase::Running ||
            state_.status == RunPhase::Paused)
            return std::unexpected(std::string("A run is already in progress"));
        // The new generation ends any earlier run thread at its next `belongs` check.
        ++state_.generation;
        state_.progress = 0.0;
        state_.iterations_completed = 0;
        state_.total_iterations = config->sequence.size();
        state_.active_macro.reset();
        state_.stop_requested = false;
        state_.paused_at.reset();
        state_.paused_total = Duration::zero();
        state_.config = config;
        state_.countdown_remaining = config->countdown_secs;
        state_.status = count_down ? RunPhase::Countdown : RunPhase::Running;
        // Clears a pause switch left set by a previous run.
        pause_flag_->store(false);
        task = RunTask{state_.generation, config};
        if (count_down) {
            post(countdown_tick_post(config->countdown_secs));
            if (config->notify)
                post(starting_notification(config->sequence.front().name, config->countdown_secs));
        } else {
            // The run begins at once: the begin step happens here, before the answer.
            state_.countdown_remaining.reset();
            post(run_started_post(config->sequence.size(), config->run_id));
        }
    }
    // Released only now that the phase is Countdown or Running, which any waiting recording start
    // will then see.
    starting.unlock();

    // Paired with `thread_ended`, which `run_thread` calls when it ends, or the failure branch
    // below calls when the thread never starts.
    clock_.thread_starting();
    auto started =
        threads_.start([this, task, count_down]() mutable { run_thread(std::move(task), count_down); });
    if (!started) {
        clock_.thread_ended();
        // `run-error` is posted and logged only if no stop or newer start has replaced this run
        // since.
        if (end_failed_run(task, started.error()))
            logging::error(run_target, "Failed to start run: {}", started.error());
        return std::unexpected(started.error());
    }
    // The status may already show the run thread's progress.
    std::lock_guard lock(mutex_);
    return snapshot();
}

std::expected<RunStatus, std::string> RunManager::pause_run() {
    std::lock_guard lock(mutex_);
    // A second pause answers the current status without posting again.
    if (state_.status == RunPhase::Paused) return snapshot();
    if (state_.status != RunPhase::Running)
        return std::unexpected(std::string("Cannot pause unless run is currently running"));
    state_.status = RunPhase::Paused;
    // Kept so `begin_resume` can add the paused span to `paused_total`, which moves the run
    // deadline.
    state_.paused_at = clock_.now();
    // The playback receives this same flag and holds the entry at its own checks.
    pause_flag_->store(true);
    post(empty_event_post("run-paused"));
    if (state_.config && state_.config->notify)
        post(paused_notification(state_.active_macro ? state_.active_macro->name : "Macro"));
    return snapshot();
}

std::expected<RunManager::Resumed, std::string> RunManager::begin_resume() {
    std::lock_guard lock(mutex_);
    if (state_.status != RunPhase::Paused) return std::unexpected(std::string("Run is not paused"));
    if (state_.paused_at) {
        // For example, paused at 10 s and resumed at 25 s adds 15 s, so the run deadline moves 15
        // s later.
        state_.paused_total = saturating_add(state_.paused_total, clock_.now() - *state_.paused_at);
        state_.paused_at.reset();
    }
    state_.status = RunPhase::Running;
    pause_flag_->store(false);
    Resumed resumed;
    resumed.generation = state_.generation;
    // The number of the playback under way. A later entry has a larger `playbacks_started`, so
    // `playing` can tell whether that same entry is still playing.
    if (state_.playing_generation) resumed.playback = state_.playbacks_started;
    resumed.name = state_.active_macro ? state_.active_macro->name : "Macro";
    resumed.notify = state_.config && state_.config->notify;
    post(empty_event_post("run-resumed"));
    clock_.notify_all();  // wakes a run that waits between entries or in an interval
    return resumed;
}

bool RunManager::entry_still_playing(const Resumed& resumed) const {
    std::lock_guard lock(mutex_);
    return playing(resumed);
}

// True only while a playback is marked, the run is still current and unstopped, and no newer entry
// has begun. An idle gap between entries leaves `playback` empty, so a resume there answers at
// once.
bool RunManager::playing(const Resumed& resumed) const {
    return resumed.playback && state_.playing_generation && belongs(state_, resumed.generation) &&
           state_.playbacks_started == *resumed.playback;
}

RunStatus RunManager::finish_resume(const Resumed& resumed) {
    std::lock_guard lock(mutex_);
    // Not into a run started since: the resumed run's own notification only.
    if (resumed.notify && state_.generation == resumed.generation) post(resumed_notification(resumed.name));
    return snapshot();
}

std::expected<RunStatus, std::string> RunManager::resume_run() {
    auto resumed = begin_resume();
    if (!resumed) return std::unexpected(std::move(resumed.error()));
    {
        std::unique_lock lock(mutex_);
        // `play_entry` wakes this wait when its playback returns, and a stop wakes it with
        // `belongs` false.
        while (playing(*resumed))
            clock_.wait(lock, std::nullopt);
    }
    return finish_resume(*resumed);
}

RunStatus RunManager::stop_run() {
    RunStatus status;
    bool cancel = false;
    {
        std::lock_guard lock(mutex_);
        // Stopping while idle posts nothing.
        if (state_.status == RunPhase::Idle) return snapshot();
        // This stops only the current generation; `start_run` clears the flag and bumps the
        // generation for the next run.
        state_.stop_requested = true;
        state_.status = RunPhase::Idle;
        state_.progress = 0.0;
        state_.iterations_completed = 0;
        state_.countdown_remaining.reset();
        state_.active_macro.reset();
        state_.config.reset();
        state_.paused_at.reset();
        state_.paused_total = Duration::zero();
        pause_flag_->store(false);
        cancel = state_.playing_generation.has_value();
        // The not-played counts of the interrupted entry go out with `run-stopped` and are zeroed,
        // since that entry will never post its own finish.
        post(stopped_post(std::exchange(state_.playing_not_played, NotPlayedCounts{})));
        status = snapshot();
    }
    clock_.notify_all();
    // Outside the lock, like the destructor, so the playback's callbacks, which take `mutex_`,
    // cannot block the cancel.
    if (cancel && services_.cancel_playback) services_.cancel_playback();
    return status;
}

void RunManager::stop_run_of(std::uint64_t generation) {
    {
        std::lock_guard lock(mutex_);
        // A stop key held over from a stopped run cannot stop the run started after it.
        if (!belongs(state_, generation) || state_.status == RunPhase::Idle) return;
    }
    stop_run();
}

void RunManager::run_thread(RunTask task, bool count_down_first) {
    // The user's stop key stops the run from whichever application has the focus, for as long as it lasts.
    std::shared_ptr<void> stop_key;
    // The returned handle keeps the key watched; it is released below before `thread_ended`.
    if (services_.watch_stop_key) {
        stop_key =
            services_.watch_stop_key([this, generation = task.generation] { stop_run_of(generation); });
    }
    // Wrapped in a lambda so that every early end still reaches the cleanup below.
    [&] {
        // Without a countdown, `start_run` has already set Running and posted `run-started`.
        if (count_down_first) {
            if (count_down(task) == Flow::End) return;
            if (begin_run(task) == Flow::End) return;
        }
        run_loop(task);
    }();
    stop_key.reset();
    clock_.thread_ended();
}

bool RunManager::wait_while_ours(std::unique_lock<std::mutex>& lock, std::uint64_t generation,
                                 TimePoint deadline) {
    // Loops because the clock can wake early or for another reason. It ends at the deadline, or
    // when a stop or newer start takes the state.
    while (belongs(state_, generation) && clock_.now() < deadline)
        clock_.wait(lock, deadline);
    return belongs(state_, generation);
}

RunManager::Flow RunManager::count_down(const RunTask& task) {
    std::uint64_t remaining = task.config->countdown_secs;
    TimePoint next_tick = clock_.now();
    while (remaining > 0) {
        std::unique_lock lock(mutex_);
        // Each tick is timed from the previous tick's target, not from the wake-up, so late wakes
        // do not add drift. A 3-second countdown posts 2 and then 1, and nothing at 0, because
        // `run-started` follows.
        next_tick = one_second_after(next_tick);
        if (!wait_while_ours(lock, task.generation, next_tick) || state_.status != RunPhase::Countdown)
            return Flow::End;
        --remaining;
        state_.countdown_remaining = remaining;
        if (remaining > 0) post(countdown_tick_post(remaining));
    }
    return Flow::Continue;
}

RunManager::Flow RunManager::begin_run(const RunTask& task) {
    std::lock_guard lock(mutex_);
    // Checked again, since a stop may have come after the last countdown tick.
    if (!belongs(state_, task.generation) || state_.status != RunPhase::Countdown) return Flow::End;
    state_.status = RunPhase::Running;
    state_.countdown_remaining.reset();
    post(run_started_post(task.config->sequence.size(), task.config->run_id));
    return Flow::Continue;
}

void RunManager::run_loop(const RunTask& task) {
    const TimePoint run_start = clock_.now();
    std::optional<TimePoint> deadline;
    // Counted from the first entry, so the countdown is not part of it.
    if (task.config->run_duration_secs) {
        if (auto duration = whole_seconds(*task.config->run_duration_secs))
            deadline = later_by(run_start, *duration);
    }
    const auto& sequence = task.config->sequence;
    RunTotals totals;
    for (std::size_t index = 0; index < sequence.size(); ++index) {
        if (wait_while_paused(task) == Flow::End) return;
        if (play_entry(task, index, totals) == Flow::End) return;
        // After the last entry there is no interval and no deadline check, so the run ends at
        // once.
        if (index + 1 == sequence.size()) break;
        {
            std::lock_guard lock(mutex_);
            if (!belongs(state_, task.generation)) return;
            if (deadline) {
                // Time spent paused moves the deadline; a deadline beyond the clock's range is never reached.
                auto extended = later_by(*deadline, state_.paused_total);
                // The deadline is checked only between entries, so an entry already playing runs
                // to its end. With 60 s allowed and 20 s paused, the first entry to finish after
                // 80 s ends the run.
                if (extended && clock_.now() >= *extended) break;
            }
            const RunMacroInput& next = sequence[index + 1];
            // The interval's first tick carries the full `interval_secs`, and `interval` then
            // posts each lower value.
            post(next_macro_tick_post(next.id, next.name, task.config->interval_secs));
        }
        if (interval(task, sequence[index + 1]) == Flow::End) return;
    }
    end_run(task, totals, run_start);
}

// Woken by `begin_resume` and `stop_run`. Any phase other than Running or Paused ends the run.
RunManager::Flow RunManager::wait_while_paused(const RunTask& task) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!belongs(state_, task.generation)) return Flow::End;
        if (state_.status == RunPhase::Running) return Flow::Continue;
        if (state_.status != RunPhase::Paused) return Flow::End;
        clock_.wait(lock, std::nullopt);
    }
}

RunManager::Flow RunManager::play_entry(const RunTask& task, std::size_t index, RunTotals& totals) {
    const RunMacroInput& entry = task.config->sequence[index];
    const std::uint64_t total = task.config->sequence.size();
    const std::uint64_t generation = task.generation;
    {
        std::unique_lock lock(mutex_);
        if (!belongs(state_, generation)) return Flow::End;
        state_.active_macro = ActiveMacro{entry.id, entry.name};
        post(macro_started_post(entry.id, entry.name, index, total));
        if (task.config->notify) post(running_notification(entry.name));
        // A run started right after a stop may find the stopped run's playback still returning.
        const auto limit = later_by(clock_.now(), previous_playback_limit);
        // Waits for the earlier run's playback to clear `playing_generation`, but for at most 10
        // s; after that this run plays anyway and takes the mark.
        while (state_.playing_generation && belongs(state_, generation) && (!limit || clock_.now() < *limit))
            clock_.wait(lock, limit);
        if (!belongs(state_, generation)) return Flow::End;
        state_.playing_generation = generation;
        // Sets the partial counts that a stop during this entry will report.
        state_.playing_not_played = NotPlayedCounts{};
        ++state_.playbacks_started;
    }

    auto counters = std::make_shared<EntryCounters>();
    automation::PlaybackCallbacks callbacks;
    // A step event from a stopped run is not posted, and it cancels the playback that the stop
    // found nothing to cancel.
    callbacks.step = [this, generation, id = entry.id](std::size_t current, std::size_t steps) {
        RunPost step = macro_step_post(id, current, steps);
        bool stale = false;
        {
            std::lock_guard lock(mutex_);
            stale = !belongs(state_, generation);
            if (!stale) post(std::move(step));
        }
        // A stop that came before this playback had begun found nothing to cancel.
        if (stale && services_.cancel_playback) services_.cancel_playback();
    };
    callbacks.smart_action = [this, generation, id = entry.id,
                              counters](const automation::SmartActionEvent& decision) {
        // Only "error" and "skipped" are counted; every decision is still posted while the run is
        // current.
        if (decision.result == "error") {
            counters->errors.fetch_add(1);
        } else if (decision.result == "skipped") {
            counters->skipped.fetch_add(1);
        }
        RunPost reported = smart_action_post(id, decision);
        std::lock_guard lock(mutex_);
        if (belongs(state_, generation)) post(std::move(reported));
    };

    callbacks.fallback = [this, generation, id = entry.id, counters](
                             std::size_t current, std::size_t steps,
                             const automation::NotPlayed& not_played) {
        // Recorded even after a stop, so the final summary lists every input that did not play.
        // Only the live counts and the step event need the run to still be current.
        counters->fallbacks.push_back(not_played);
        RunPost step = macro_step_post(id, current, steps, not_played.reason);
        const NotPlayedCounts counted = automation::count_not_played({not_played});
        std::lock_guard lock(mutex_);
        if (!belongs(state_, generation)) return;
        auto& so_far = state_.playing_not_played;
        so_far = {so_far.clicks + counted.clicks, so_far.drags + counted.drags, so_far.keys + counted.keys,
                  so_far.scrolls + counted.scrolls};
        post(std::move(step));
    };

    std::expected<void, std::string> played;
    // Exceptions become failures, so the thread always reaches the cleanup and `thread_ended`.
    try {
        played = services_.play(entry.events, pause_flag_, std::move(callbacks));
    } catch (const std::exception& error) {
        played = std::unexpected(std::string(error.what()));
    } catch (...) {
        played = std::unexpected(std::string("Playback failed"));
    }
    const std::uint64_t steps = entry.events.size();
    const std::uint64_t skipped = counters->skipped.load();
    const std::uint64_t errors = counters->errors.load();
    bool finished = false;
    {
        std::lock_guard lock(mutex_);
        // Cleared only while the mark is still this run's, since a newer run that waited out the
        // limit may now own it.
        if (state_.playing_generation == generation) {
            state_.playing_generation.reset();
            state_.playing_not_played = NotPlayedCounts{};
        }
        // A playback that succeeded after a stop counts as not finished and posts nothing.
        if (played && belongs(state_, generation)) {
            finished = true;
            const NotPlayedCounts not_played = automation::count_not_played(counters->fallbacks);
            post(macro_finished_post(entry.id, entry.name, index, total,
                                     automation::fallback_summary(counters->fallbacks), not_played));
            if (task.config->notify)
                post(completed_notification(entry.name, steps, skipped, errors, not_played));
            state_.iterations_completed = index + 1;
            // For example, the 2nd of 4 entries gives 0.5.
            state_.progress = static_cast<double>(index + 1) / static_cast<double>(total);
            post(progress_post(index + 1, total, state_.progress));
        }
    }
    clock_.notify_all();  // resume_run and a next run wait for the end of this playback
    if (!played) {
        // A failure while the run is still current ends it with `run-error`; after a stop, the
        // failure is the cancel and is only logged.
        if (end_failed_run(task, played.error())) {
            logging::error(run_target, "Run macro playback failed: {}", played.error());
        } else {
            logging::info(run_target, "Macro playback cancelled due to stop request: {}", played.error());
        }
        return Flow::End;
    }
    // Played, but stopped meanwhile: the run ends without adding this entry to the totals.
    if (!finished) return Flow::End;
    totals.total_steps = saturating_add(totals.total_steps, steps);
    // Steps minus skipped minus errors, floored at zero: 10 steps with 2 skipped and 1 error gives
    // 7.
    totals.executed = saturating_add(totals.executed, saturating_sub(saturating_sub(steps, skipped), errors));
    totals.skipped = saturating_add(totals.skipped, skipped);
    totals.errors = saturating_add(totals.errors, errors);
    return Flow::Continue;
}

RunManager::Flow RunManager::interval(const RunTask& task, const RunMacroInput& next) {
    std::uint64_t remaining = task.config->interval_secs;
    TimePoint next_tick = clock_.now();
    while (remaining > 0) {
        std::unique_lock lock(mutex_);
        next_tick = one_second_after(next_tick);
        if (!wait_while_ours(lock, task.generation, next_tick)) return Flow::End;
        // A pause holds the countdown. `remaining` is not lowered, so the seconds left are kept,
        // and timing restarts from the resume.
        if (state_.status == RunPhase::Paused) {
            while (belongs(state_, task.generation) && state_.status == RunPhase::Paused)
                clock_.wait(lock, std::nullopt);
            if (!belongs(state_, task.generation)) return Flow::End;
            next_tick = clock_.now();  // the next one-second wait starts at the resume
            continue;
        }
        if (state_.status != RunPhase::Running) return Flow::End;
        --remaining;
        // Unlike `count_down`, this also posts 0: an interval of 3 posts 2, then 1, then 0.
        post(next_macro_tick_post(next.id, next.name, remaining));
    }
    return Flow::Continue;
}

// Progress and completed iterations are kept, so a Completed status still shows the finished
// count.
void RunManager::end_run(const RunTask& task, const RunTotals& totals, TimePoint run_start) {
    std::lock_guard lock(mutex_);
    if (!belongs(state_, task.generation)) return;
    state_.status = RunPhase::Completed;
    state_.active_macro.reset();
    state_.config.reset();
    state_.stop_requested = false;
    state_.paused_at.reset();
    state_.paused_total = Duration::zero();
    // Measured from `run_start`, so paused time and intervals count. A negative value, which a
    // clock going back would give, is posted as 0.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock_.now() - run_start).count();
    post(summary_post(totals, elapsed > 0 ? static_cast<std::uint64_t>(elapsed) : 0,
                      task.config->sequence.size()));
    post(empty_event_post("run-completed"));
}

// Returns to Idle rather than Completed, which allows a new start at once.
bool RunManager::end_failed_run(const RunTask& task, const std::string& message) {
    std::lock_guard lock(mutex_);
    if (!belongs(state_, task.generation)) return false;
    state_.status = RunPhase::Idle;
    state_.active_macro.reset();
    state_.config.reset();
    state_.countdown_remaining.reset();
    state_.progress = 0.0;
    state_.paused_at.reset();
    state_.paused_total = Duration::zero();
    post(run_error_post(message));
    return true;
}

}  // namespace pelliquart::runs
