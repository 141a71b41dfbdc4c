/*
 * Moves the automation engine's state. Trust checks update a status snapshot held under a shared
 * mutex, and recording and playback starts are gated on that status. Cancelling a playback bumps a
 * counter that each playback compares with the value caught in its ticket. Readers take the status
 * lock shared and every status writer takes it exclusive. After initialize_engine,
 * require_accessibility_trust and refresh_accessibility_status query trust again and move the
 * state between Ready and PermissionDenied. close_input is the one-way quit path: it cancels
 * playback, closes the platform input and stops the quit token.
 */
#include "automation/manager.h"

#include <cstdlib>
#include <cstring>

#include "automation/trust_log.h"
#include "log/log.h"
#include "platform/input_stop.h"

namespace pelliquart::automation {

// The match is exact and case-sensitive: "TRUE" or "on" leave debug off, and a null value means
// the variable is unset.
bool debug_flag_from_environment(const char* value) {
    if (value == nullptr) return false;
    return std::strcmp(value, "1") == 0 || std::strcmp(value, "yes") == 0 || std::strcmp(value, "true") == 0;
}

Manager::Manager(EngineServices services)
    : Manager(std::move(services), std::getenv("PELLIQUART_NATIVE_AUTOMATION_DEBUG")) {}

Manager::Manager(EngineServices services, const char* debug_environment_value)
    : services_(std::move(services)), debug_(debug_flag_from_environment(debug_environment_value)) {
    logging::info(automation_target, "Using Native automation engine");
}

AutomationStatusSnapshot Manager::status_snapshot() const {
    std::shared_lock lock(status_mutex_);
    return status_;
}

bool Manager::query_trust() {
    // Every caller runs this before taking the status lock, so the platform query and the logging
    // never happen while that lock is held.
    const bool trusted = services_.platform->is_input_trusted();
    log_accessibility_trust_change(trusted);
    return trusted;
}

std::expected<void, std::string> Manager::initialize_engine() {
    // Once set, later calls succeed without querying trust again, even when the first call ended
    // in PermissionDenied.
    if (initialized_.load()) return {};
    const bool trusted = query_trust();
    {
        std::unique_lock lock(status_mutex_);
        status_.accessibility_enabled = trusted;
        status_.ready = true;
        status_.state = trusted ? AutomationStatus::Ready : AutomationStatus::PermissionDenied;
    }
    initialized_.store(true);
    if (!trusted) return std::unexpected(std::string(trust_missing_at_initialisation_error));
    return {};
}

std::expected<void, std::string> Manager::require_accessibility_trust() {
    const bool trusted = query_trust();
    std::unique_lock lock(status_mutex_);
    status_.ready = true;
    status_.accessibility_enabled = trusted;
    if (trusted) {
        // Only PermissionDenied is lifted here; a Recording or PlayingBack state is left as it is.
        if (status_.state == AutomationStatus::PermissionDenied) status_.state = AutomationStatus::Ready;
        return {};
    }
    status_.state = AutomationStatus::PermissionDenied;
    return std::unexpected(std::string(trust_required_error));
}

AutomationStatusSnapshot Manager::refresh_accessibility_status() {
    const bool trusted = query_trust();
    {
        std::unique_lock lock(status_mutex_);
        status_.accessibility_enabled = trusted;
        // This leaves ready untouched and only swaps Ready and PermissionDenied, so a running
        // recording or playback keeps its state when trust is lost.
        if (trusted && status_.state == AutomationStatus::PermissionDenied)
            status_.state = AutomationStatus::Ready;
        if (!trusted && status_.state == AutomationStatus::Ready)
            status_.state = AutomationStatus::PermissionDenied;
    }
    // The snapshot is taken under a fresh shared lock after the exclusive one is released, so it
    // may include changes made in between.
    return status_snapshot();
}

// Both flags are cleared whatever the current state. For example, after a 42-event recording the
// state is Ready and the count is 42.
void Manager::set_engine_ready(std::uint64_t recorded_event_count) {
    std::unique_lock lock(status_mutex_);
    status_.state = AutomationStatus::Ready;
    status_.recording = false;
    status_.playback = false;
    status_.recorded_event_count = recorded_event_count;
}

// A passing trust check can turn PermissionDenied into Ready while a recording or playback still runs, so the
// flags are refused as well as the states.
std::expected<void, std::string> Manager::begin_recording_state() {
    std::unique_lock lock(status_mutex_);
    if (status_.state == AutomationStatus::Recording || status_.recording) {
        return std::unexpected(std::string("Already recording"));
    }
    if (status_.state == AutomationStatus::PlayingBack || status_.playback) {
        return std::unexpected(std::string("Cannot start recording during playback"));
    }
    if (status_.state != AutomationStatus::Ready) {
        return std::unexpected("Cannot start recording from state " +
                               std::string(fmt_automation_status(status_.state)));
    }
    status_.state = AutomationStatus::Recording;
    status_.recording = true;
    status_.recorded_event_count = 0;
    status_.last_error.reset();
    return {};
}

std::expected<PlaybackTicket, std::string> Manager::begin_playback_state() {
    std::unique_lock lock(status_mutex_);
    if (status_.state == AutomationStatus::Recording || status_.recording) {
        return std::unexpected(std::string(playback_while_recording_text));
    }
    if (status_.state == AutomationStatus::PlayingBack || status_.playback) {
        return std::unexpected(std::string("Playback already in progress"));
    }
    if (status_.state != AutomationStatus::Ready) {
        return std::unexpected("Cannot start playback from state " +
                               std::string(fmt_automation_status(status_.state)));
    }
    status_.state = AutomationStatus::PlayingBack;
    status_.playback = true;
    status_.last_error.reset();
    // If the cancel count is 3 here, the ticket keeps 3. A cancel_playback made earlier is not
    // seen, and one made later (count 4) stops this playback.
    return PlaybackTicket{cancel_requests_.load()};
}

void Manager::end_playback_state(const std::optional<std::string>& failure) {
    std::unique_lock lock(status_mutex_);
    status_.state = AutomationStatus::Ready;
    status_.playback = false;
    // With no failure, the earlier last_error stays; begin_playback_state already cleared it.
    if (failure) status_.last_error = *failure;
}

void Manager::cancel_playback() {
    // A counter rather than a flag, so nothing has to reset it. A request made while nothing plays
    // is folded into the next ticket's starting count, and the wake ends sleeps waiting on the
    // signal.
    cancel_requests_.fetch_add(1);
    cancel_wake_.wake();
}

bool Manager::playback_cancelled(const PlaybackTicket& ticket) const {
    // This is true after close_input or a platform quit stop, whatever the ticket holds.
    return input_closed_.load() || platform::input_stopped_for_quit() ||
           cancel_requests_.load() != ticket.cancel_requests_at_start;
}

void Manager::close_input() {
    // Set before the cancel, so a playback woken by it finds the input closed at its check.
    input_closed_.store(true);
    cancel_playback();
    services_.platform->close_input();
    quitting_.request_stop();
}

std::expected<void, std::string> Manager::stop_engine() {
    cancel_playback();
    return {};
}

Manager::SessionSlot Manager::lock_session_slot() {
    // The session reference is only valid while the lock in the returned slot is held.
    return SessionSlot{std::unique_lock(session_mutex_), session_};
}

}  // namespace pelliquart::automation
