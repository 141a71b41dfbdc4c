// The run manager: at most one run at a time, from its countdown through its entries to its end, with pause,
// resume and stop. It owns the run state and the threads of its runs; it plays, posts and cancels only
// through the services it is given, so it knows nothing of the engine, the window shell or the commands.
//
// Each run has a generation number. A run's thread acts only while the state still belongs to its
// generation, so a stopped run can never act on the run started after it; every wait of a run ends at once
// when the run is stopped; the state lock is never held across a wait or a playback.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/playback.h"
#include "model/macro_event.h"
#include "runs/run_clock.h"
#include "runs/run_events.h"
#include "runs/run_post.h"
#include "runs/run_records.h"
#include "runtime/own_threads.h"

namespace pelliquart::runs {

inline constexpr std::string_view run_target = "pelliquart_lib::run";

// Plays one entry's events to their end with the run's pause switch and the run's callbacks, or fails with
// the failure's text (a cancelled playback fails too).
using PlayEntry = std::function<std::expected<void, std::string>(
    std::vector<MacroEvent>, automation::PauseFlag, automation::PlaybackCallbacks)>;

struct RunServices {
    std::shared_ptr<RunClock> clock;
    PlayEntry play;
    // Ends the playback under way at its next check; playback then fails.
    std::function<void()> cancel_playback;
    PostRunOutput post;
    // Watches the user's keyboard for the stop key while the answered handle lives, calling the function
    // (on a thread of its own) when it is pressed; empty, or a null handle: the key is not watched.
    std::function<std::shared_ptr<void>(std::function<void()>)> watch_stop_key;
    // Why no run may start now (a recording under way: its own playback would be recorded), or nothing.
    // Empty: nothing stands in the way.
    std::function<std::optional<std::string>()> start_refusal = {};
};

class RunManager {
  public:
    explicit RunManager(RunServices services);
    // Stops a run under way and joins its threads.
    ~RunManager();
    RunManager(const RunManager&) = delete;
    RunManager& operator=(const RunManager&) = delete;

    std::expected<RunStatus, std::string> start_run(RunStartRequest request);
    // Held by a start from its refusal until its phase has left Idle. The start of what must not meet a run
    // (a recording) holds it over its own check and start too, so that of two starts at one moment exactly
    // one goes ahead and the other sees it.
    std::shared_ptr<std::mutex> start_lock() const { return start_lock_; }
    std::expected<RunStatus, std::string> pause_run();
    // Answers once the entry that was playing when it came has finished (at once between entries); a stop
    // ends that wait. Waits on the run clock.
    std::expected<RunStatus, std::string> resume_run();

    // The same in three parts, for a caller that waits its own way: the change of the run, whether the entry
    // that was playing then still plays, and the answer with the resumed run's notification.
    struct Resumed {
        std::uint64_t generation = 0;
        std::optional<std::uint64_t> playback;  // the entry's playback, when one was under way
        std::string name;
        bool notify = false;
    };
    std::expected<Resumed, std::string> begin_resume();
    bool entry_still_playing(const Resumed& resumed) const;
    RunStatus finish_resume(const Resumed& resumed);
    // Answers at once in every phase.
    RunStatus stop_run();
    // The stop key's stop: only while the run of `generation` is the one under way.
    void stop_run_of(std::uint64_t generation);
    RunStatus get_run_status();

  private:
    struct State {
        RunPhase status = RunPhase::Idle;
        std::optional<std::uint64_t> countdown_remaining;
        std::shared_ptr<const RunStartRequest> config;
        std::optional<ActiveMacro> active_macro;
        double progress = 0.0;
        std::uint64_t iterations_completed = 0;
        std::uint64_t total_iterations = 0;
        std::optional<RunClock::TimePoint> paused_at;
        RunClock::Duration paused_total{0};
        bool stop_requested = false;
        std::uint64_t generation = 0;                     // the run the state belongs to
        std::optional<std::uint64_t> playing_generation;  // the run whose entry is being played
        std::uint64_t playbacks_started = 0;
        // The inputs of the entry being played that did not play so far: a stop tells them, since the entry
        // then never finishes to tell them itself.
        NotPlayedCounts playing_not_played;
    };

    // What one run's thread works with.
    struct RunTask {
        std::uint64_t generation = 0;
        std::shared_ptr<const RunStartRequest> config;
    };
    enum class Flow { Continue, End };

    bool belongs(const State& state, std::uint64_t generation) const {
        return state.generation == generation && !state.stop_requested;
    }
    RunStatus snapshot() const;
    bool playing(const Resumed& resumed) const;
    void post(RunPost post) const;

    void run_thread(RunTask task, bool count_down);
    Flow count_down(const RunTask& task);
    Flow begin_run(const RunTask& task);
    void run_loop(const RunTask& task);
    Flow wait_while_paused(const RunTask& task);
    Flow play_entry(const RunTask& task, std::size_t index, RunTotals& totals);
    Flow interval(const RunTask& task, const RunMacroInput& next);
    // Waits, with `lock` held around the wait, until `deadline` or until the state is no longer the run's;
    // answers whether it still is.
    bool wait_while_ours(std::unique_lock<std::mutex>& lock, std::uint64_t generation,
                         RunClock::TimePoint deadline);
    void end_run(const RunTask& task, const RunTotals& totals, RunClock::TimePoint run_start);
    // Ends the run with "run-error" when the state still belongs to it; answers whether it did.
    bool end_failed_run(const RunTask& task, const std::string& message);

    RunServices services_;
    RunClock& clock_;
    std::shared_ptr<std::atomic<bool>> pause_flag_ = std::make_shared<std::atomic<bool>>(false);

    // Taken before `mutex_`, never while holding it.
    std::shared_ptr<std::mutex> start_lock_ = std::make_shared<std::mutex>();
    mutable std::mutex mutex_;
    State state_;

    OwnThreads threads_;
};

}  // namespace pelliquart::runs
