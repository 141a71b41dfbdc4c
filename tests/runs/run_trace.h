// Test helpers for runs on virtual time: a trace of everything a run sends, stamped with the virtual time in
// milliseconds, and a player that plays entries the way the engine does (gaps waited in slices, the pause
// flag held on, a cancel honoured in every slice) and notes each input it would post.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "runs/run_manager.h"
#include "support/stepped_clock.h"

namespace pelliquart::testing {

class RunTrace {
  public:
    explicit RunTrace(SteppedClock& clock) : clock_(clock) {}

    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(fmt::format("{} {}", stamp(), line));
    }
    void add_post(const runs::RunPost& post) {
        if (post.kind == runs::RunPost::Kind::Event) {
            add(post.name + " " + post.text);
        } else {
            add("notify " + post.name + " | " + post.text);
        }
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The lines added since the last call.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> taken(lines_.begin() + static_cast<std::ptrdiff_t>(taken_), lines_.end());
        taken_ = lines_.size();
        return taken;
    }

  private:
    long long stamp() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch()).count();
    }
    SteppedClock& clock_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::size_t taken_ = 0;
};

// Plays an entry's events at their recorded times on the stepped clock: "post <id>#<k>" in the trace for
// each.
class TracePlayer {
  public:
    TracePlayer(SteppedClock& clock, RunTrace& trace) : clock_(clock), trace_(trace) {}

    // The entry's event at position `k` (from 1) fails the playback with `message` instead of posting.
    void fail_at(std::string id, std::uint64_t k, std::string message) {
        failures_[{std::move(id), k}] = std::move(message);
    }
    // After posting its event `k`, the entry reports a smart decision with this result.
    void decide_at(std::string id, std::uint64_t k, std::string result) {
        decisions_[{std::move(id), k}] = std::move(result);
    }
    // The entry's event at position `k` does not play: it is reported through the fallback callback instead
    // of being posted.
    void miss_at(std::string id, std::uint64_t k, automation::NotPlayed not_played) {
        misses_.insert_or_assign(std::pair{std::move(id), k}, std::move(not_played));
    }
    void cancel() { cancel_.store(true); }

    std::expected<void, std::string> play(std::vector<MacroEvent> events, automation::PauseFlag pause,
                                          automation::PlaybackCallbacks callbacks) {
        cancel_.store(false);  // each playback starts uncancelled, as the engine's does
        const std::uint64_t total = events.size();
        const std::string id = current_id(events);
        // Each event is due at its recorded time from the start, with the time spent paused moved out.
        const auto start = clock_.now();
        platform::Clock::Duration paused{0};
        for (std::uint64_t k = 1; k <= total; ++k) {
            const MacroEvent& event = events[k - 1];
            callbacks.step(k, total);
            if (cancel_.load()) return cancelled();
            if (!hold_while_paused(pause, paused)) return cancelled();
            auto due = [&] {
                return start + paused + std::chrono::milliseconds(std::llround(event.time * 1000));
            };
            while (clock_.now() < due()) {
                if (cancel_.load()) return cancelled();
                if (!hold_while_paused(pause, paused)) return cancelled();
                clock_.sleep_for(
                    std::min<platform::Clock::Duration>(due() - clock_.now(), std::chrono::milliseconds(10)));
            }
            if (cancel_.load()) return cancelled();
            if (auto failure = failures_.find({id, k}); failure != failures_.end())
                return std::unexpected(failure->second);
            if (auto miss = misses_.find({id, k}); miss != misses_.end()) {
                callbacks.fallback(k, total, miss->second);
                continue;
            }
            trace_.add(fmt::format("post {}#{}", id, k));
            if (auto decision = decisions_.find({id, k}); decision != decisions_.end()) {
                callbacks.smart_action(automation::SmartActionEvent{
                    "menu_select", "Menu", decision->second, "Selecting menu item",
                    decision->second == "error" ? std::nullopt : std::optional<std::string>("File")});
            }
        }
        return {};
    }

    // The entries tell who they are through their first event's key code: entry "A" is 65, "B" 66, ...
    static std::vector<MacroEvent> events_of(char id, std::vector<double> times) {
        std::vector<MacroEvent> events;
        for (double time : times) {
            MacroEvent event;
            event.time = time;
            event.type = 10;
            event.key_code = static_cast<std::uint32_t>(id);
            events.push_back(event);
        }
        return events;
    }

  private:
    static std::string current_id(const std::vector<MacroEvent>& events) {
        return std::string(1, static_cast<char>(events.front().key_code.value_or('?')));
    }
    bool hold_while_paused(const automation::PauseFlag& pause, platform::Clock::Duration& paused) {
        while (pause && pause->load()) {
            if (cancel_.load()) return false;
            clock_.sleep_for(std::chrono::milliseconds(50));
            paused += std::chrono::milliseconds(50);
        }
        return !cancel_.load();
    }
    static std::expected<void, std::string> cancelled() {
        return std::unexpected(std::string("Playback cancelled"));
    }

    SteppedClock& clock_;
    RunTrace& trace_;
    std::atomic<bool> cancel_{false};
    std::map<std::pair<std::string, std::uint64_t>, std::string> failures_;
    std::map<std::pair<std::string, std::uint64_t>, std::string> decisions_;
    std::map<std::pair<std::string, std::uint64_t>, automation::NotPlayed> misses_;
};

}  // namespace pelliquart::testing
