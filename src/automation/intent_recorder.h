// The recorder: watches mouse and keyboard through the platform's listen-only capture on a thread of its own,
// turns every event into a MacroEvent and counts the readable actions (typed text, key combinations, named
// keys, clicks, pointer moves). The stop key (Control+Escape) asks it to stop and is never recorded; clicks
// that went to our own windows, and the quit key (Control+Q) while one of them holds the keyboard, are left
// out, as is the opening of the tray's menu when that menu quits. It never changes, delays or swallows input,
// and it never waits on an application: the element under a click is captured elsewhere. A scroll step keeps
// the window under the pointer as the capture saw it, and the first key of each typing run the window that
// held the keyboard.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/macro_event.h"
#include "platform/accessibility.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace pelliquart::automation {

// The stop channel of one recording: the session and the stop key send, the recording thread receives. A
// send after the thread has ended fails.
class StopChannel {
  public:
    // False when the recording thread has already ended.
    bool send();
    bool received() const;
    // The recording thread's end: later sends fail.
    void close();

  private:
    mutable std::mutex mutex_;
    bool stop_ = false;
    bool closed_ = false;
};

// How the start learns whether the capture opened: one answer, given once by the recording thread.
class StartSignal {
  public:
    void report(std::expected<void, std::string> outcome);
    // Nothing when no answer came within `limit`.
    std::optional<std::expected<void, std::string>> wait(std::chrono::milliseconds limit);

  private:
    std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<std::expected<void, std::string>> outcome_;
};

struct IntentStep {
    enum class Kind { TypedText, KeyCombination, KeyPress, Click, Move };
    Kind kind = Kind::Click;
    double x = 0;  // a move step's position
    double y = 0;
};

// Shared by the recording thread and the engine's stop; lives as long as its last holder.
struct IntentRecordingState {
    IntentRecordingState(platform::Clock& clock, std::shared_ptr<StopChannel> stop)
        : clock(clock), start(clock.now()), stop(std::move(stop)) {}

    platform::Clock& clock;
    const platform::Clock::TimePoint start;
    std::shared_ptr<StopChannel> stop;

    std::mutex steps_mutex;
    std::vector<IntentStep> steps;
    std::mutex pending_mutex;
    bool pending_typing = false;
    std::mutex events_mutex;
    std::vector<MacroEvent> events;
    // The size of `events`, written under its mutex and read without it.
    std::atomic<std::size_t> event_count{0};
    std::atomic<bool> hotkey_stop{false};
    std::atomic<std::uint64_t> callbacks{0};
    // Told once, on the recording thread, when the stop key has ended the capture. Set before the thread
    // starts.
    std::function<void()> on_stop_key;
    // Recording thread only: the buttons (bit per macOS button number) pressed on one of our own windows and
    // not yet released, whose drags and release are left out with the press.
    std::uint32_t own_window_buttons = 0;
    // The last recorded press that did not go to a pop-up: where it lies in `events`, how many steps came
    // before it, and whether a press on a pop-up (a menu's item) came after it. Under `events_mutex`.
    struct PressMark {
        std::size_t event_index = 0;
        std::size_t steps_before = 0;
        bool popup_pressed_after = false;
    };
    std::optional<PressMark> last_press_outside_popups;
    // Stretches [first, last) of `events` found to be our own input while the recording went on; the stop
    // removes them, and what is kept safe meanwhile leaves them out. Under `events_mutex`.
    std::vector<std::pair<std::size_t, std::size_t>> left_out;
    // Set from any thread when the tray's menu quits: the recording thread leaves out the menu's opening
    // once it has taken in what the capture still holds.
    std::atomic<bool> tray_menu_quit{false};
    // This process: the quit key is ours while one of its windows holds the keyboard. Set before the thread
    // starts; none, and no key is taken for ours.
    std::optional<std::int32_t> own_pid;
    // Recording thread only: keys (by code) whose press was left out as ours, so that their release is too.
    std::vector<std::uint16_t> own_keys_held;
    // Where the windows of scroll steps and typing runs are read; none, and they keep no window. Its window
    // stack answers from what it follows, without waiting on an application. Set before the thread starts.
    std::shared_ptr<platform::Accessibility> accessibility;
    // Recording thread only: whether a typing run has begun since the last press, and the window (by its
    // handle, 0 for none) that held the keyboard at its last key.
    bool typing_run_open = false;
    std::uint64_t typing_window = 0;
};

// Told of each recorded mouse-down with its position in the event list and the press as captured.
using ClickSink = std::function<void(std::size_t index, const platform::CapturedEvent& press)>;

// The names of the modifier flags, always in the order cmd, alt, ctrl, shift, fn.
std::vector<std::string> modifier_names(std::uint64_t flags);

// Records one captured event: the capture's callback.
void on_intent_tap_event(IntentRecordingState& state, const platform::CapturedEvent& event,
                         const ClickSink& clicks);

std::size_t intent_step_count(IntentRecordingState& state);

// A copy of the events recorded from `from` on, taken while the capture waits: only that tail is copied.
// `from` comes back lowered to the list's length when the recording's end was taken back since.
std::pair<std::size_t, std::vector<MacroEvent>> recorded_events_since(IntentRecordingState& state,
                                                                      std::size_t from);

// The recording was stopped from the tray's menu: the click that opened the menu (the last press that did not
// go to a pop-up) and all that came after it (the menu's own clicks, the Escape that closed it) are not the
// user's macro and are dropped, with their steps. Call once the recording thread has ended; answers how many
// events were dropped.
std::size_t drop_tray_menu_opening(IntentRecordingState& state);

// The tray's menu quits while the recording goes on (the user may still keep the application): as at a stop
// from that menu, the click that opened it and all that came after it are left out, with their steps; a
// button they pressed has its release left out too. Only when a menu's item was pressed after that click:
// without it, the last click outside pop-ups may be the user's own work (the menu was used from the keyboard,
// or the quit came from elsewhere), and it stays. Recording thread only; answers how many events were left
// out.
std::size_t leave_out_tray_menu_opening(IntentRecordingState& state);

// Removes from `events` the stretches [first, last) in `left_out`, which may reach past their end. The
// values of `by_index`, keyed by places in `events`, follow their events to their new places; those of
// events removed go.
template <class Value>
void remove_left_out(std::vector<MacroEvent>& events,
                     const std::vector<std::pair<std::size_t, std::size_t>>& left_out,
                     std::map<std::size_t, Value>* by_index = nullptr) {
    std::vector<bool> gone(events.size(), false);
    for (const auto& [first, last] : left_out) {
        for (std::size_t index = first; index < std::min(last, events.size()); ++index)
            gone[index] = true;
    }
    std::vector<MacroEvent> kept;
    kept.reserve(events.size());
    std::map<std::size_t, Value> moved;
    for (std::size_t index = 0; index < events.size(); ++index) {
        if (gone[index]) continue;
        if (by_index) {
            if (auto found = by_index->find(index); found != by_index->end())
                moved.emplace(kept.size(), std::move(found->second));
        }
        kept.push_back(std::move(events[index]));
    }
    events = std::move(kept);
    if (by_index) *by_index = std::move(moved);
}

// The recording thread's body: opens the capture, reports whether that worked through `started`, then
// records until a stop arrives, and records what is still pending before it ends. An interrupted capture is
// opened again.
void run_intent_recording_thread(std::shared_ptr<IntentRecordingState> state, platform::Platform& platform,
                                 bool debug, StartSignal& started, ClickSink clicks);

}  // namespace pelliquart::automation
