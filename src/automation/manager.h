// The automation manager: the engine's one shared state (status, the session slot of the running recording,
// the once-only initialisation, the cancel requests of playbacks, configuration flags) and every operation
// that moves the engine's state. It never sleeps, posts input or calls out while it holds a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "automation/automation_status.h"
#include "automation/element_click.h"
#include "automation/recording_session.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/wake_signal.h"

namespace pelliquart::automation {

inline constexpr std::string_view automation_target = "pelliquart_lib::automation";
inline constexpr std::string_view native_target = "pelliquart_lib::automation::native";

inline constexpr std::string_view trust_required_error =
    "Accessibility permissions are required for native automation engine";
inline constexpr std::string_view trust_missing_at_initialisation_error =
    "Accessibility permission missing for native automation engine";

// What the engine works with: the input services, the clock it sleeps on and, once smart actions are part of
// the build, the step that places clicks on recorded elements (empty: such clicks land on their recorded
// coordinates).
struct EngineServices {
    std::shared_ptr<platform::Platform> platform;
    std::shared_ptr<platform::Clock> clock;
    ElementClickStep element_click;
    // Empty: keys are posted wherever the keyboard focus is.
    TypingStep typing = {};
    // Empty: wheel steps go wherever the pointer is.
    ScrollStep scroll = {};
    // Empty: a window that took an input meant for another goes unnamed.
    WindowNaming naming = {};
    // Asked as each playback starts; empty: the defaults.
    std::function<ElementFindSettings()> element_find = {};
};

// The debug switch's value read from the environment variable's text: exactly "1", "yes" or "true".
bool debug_flag_from_environment(const char* value);

// Handed out when a playback starts: a cancel request made after this point is seen by that playback, one
// made before it is not.
struct PlaybackTicket {
    std::uint64_t cancel_requests_at_start = 0;
};

// Why a playback, or a run of them, does not start while a recording is under way: it would be recorded.
inline constexpr std::string_view playback_while_recording_text = "Cannot start playback while recording";

class Manager {
  public:
    // Reads the debug switch from PELLIQUART_NATIVE_AUTOMATION_DEBUG and logs which engine is in use.
    explicit Manager(EngineServices services);
    Manager(EngineServices services, const char* debug_environment_value);
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    AutomationStatusSnapshot status_snapshot() const;

    // Once per process: queries the trust and leaves Initializing for Ready or PermissionDenied.
    std::expected<void, std::string> initialize_engine();
    // Before every input operation.
    std::expected<void, std::string> require_accessibility_trust();
    // Queries the trust, flips PermissionDenied and Ready with it, answers the snapshot.
    AutomationStatusSnapshot refresh_accessibility_status();

    // Ready with no recording or playback, and the step count of the last recording.
    void set_engine_ready(std::uint64_t recorded_event_count);
    // Ready to Recording; refused while a recording or a playback runs, or from any other state.
    std::expected<void, std::string> begin_recording_state();
    // Ready to PlayingBack; refused like a recording start (while recording with
    // `playback_while_recording_text`).
    std::expected<PlaybackTicket, std::string> begin_playback_state();
    // PlayingBack to Ready; a failure text (not a cancel) becomes the last error.
    void end_playback_state(const std::optional<std::string>& failure);

    // Asks the running playback, if any, to stop at its next check. A request made while none runs is
    // dropped.
    void cancel_playback();
    bool playback_cancelled(const PlaybackTicket& ticket) const;
    // Moves on with every cancel request: a playback's sleeps end early on it, so that a cancel does not wait
    // for the end of a wait slice.
    const platform::WakeSignal& cancel_wake() const { return cancel_wake_; }

    // The application is quitting: the platform lets go of what its sources hold down and posts nothing more,
    // the running playback stops at its next check and every later one before its first event, and waits
    // for the stop's token end. Cannot be undone.
    void close_input();
    // Stopped once the input is closed: work that waits on the engine's behalf gives up then.
    std::stop_token quit_token() const { return quitting_.get_token(); }

    // The engine's stop step: cancels a running playback, which then returns the engine to Ready. It ends no
    // recording: recordings end through their own stop.
    std::expected<void, std::string> stop_engine();

    // The session slot; the lock is held for as long as the answer lives. The status lock may be taken while
    // it is held, never the other way round.
    struct SessionSlot {
        std::unique_lock<std::mutex> lock;
        std::unique_ptr<RecordingSession>& session;
    };
    SessionSlot lock_session_slot();

    bool initialized() const { return initialized_.load(); }
    bool use_intent_recording() const { return use_intent_recording_.load(); }
    bool debug() const { return debug_; }

    platform::Platform& platform() const { return *services_.platform; }
    platform::Clock& clock() const { return *services_.clock; }
    const ElementClickStep& element_click_step() const { return services_.element_click; }
    const TypingStep& typing_step() const { return services_.typing; }
    const ScrollStep& scroll_step() const { return services_.scroll; }
    const WindowNaming& window_naming() const { return services_.naming; }
    // How a playback starting now looks for its clicks' elements.
    ElementFindSettings element_find_settings() const {
        return services_.element_find ? services_.element_find() : ElementFindSettings{};
    }

    // Called as a recording's stop begins, while its events are still the recording's: whoever keeps them
    // against a kill takes the last of them then, so that a stop whose answer no page takes in loses none.
    // Set once, before any recording starts.
    void set_recording_stop_hook(std::function<void()> hook) { recording_stop_hook_ = std::move(hook); }
    void before_recording_stop() const {
        if (recording_stop_hook_) recording_stop_hook_();
    }

  private:
    bool query_trust();

    EngineServices services_;
    mutable std::shared_mutex status_mutex_;
    AutomationStatusSnapshot status_;
    std::mutex session_mutex_;
    std::unique_ptr<RecordingSession> session_;
    std::atomic<bool> initialized_{false};
    std::atomic<std::uint64_t> cancel_requests_{0};
    platform::WakeSignal cancel_wake_;
    std::atomic<bool> input_closed_{false};
    std::stop_source quitting_;
    std::atomic<bool> use_intent_recording_{true};
    bool debug_ = false;
    std::function<void()> recording_stop_hook_;
};

}  // namespace pelliquart::automation
