/*
 * Exercises the automation Manager's state machine against a fake platform: the debug switch, the
 * construction log, the transitions between states, initialisation asking for trust once, the last
 * error and recorded event count, cancel tickets and the recording session slot. Each test builds
 * its own EngineFixture, whose platform fake lets a test set the accessibility trust and count
 * trust queries; engine.ready() yields the Manager once it has been initialised. The transition
 * table names a starting state reached by arrange, the trust that the operation's own query finds,
 * the operation, and the snapshot fields expected after it.
 */
#include "automation/manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "automation/engine_fixture.h"
#include "support/log_capture.h"

namespace pelliquart::testing {
namespace {

using automation::AutomationStatus;
using automation::AutomationStatusSnapshot;
using automation::Manager;

// A fresh snapshot must equal a value-initialised one; intent recording starts on and debug starts
// off.
TEST(Manager, AFreshEngineIsInitialisingWithEveryFlagClear) {
    EngineFixture engine;
    EXPECT_EQ(engine.manager->status_snapshot(), AutomationStatusSnapshot{});
    EXPECT_FALSE(engine.manager->initialized());
    EXPECT_TRUE(engine.manager->use_intent_recording());
    EXPECT_FALSE(engine.manager->debug());
}

// Only the exact texts "1", "yes" and "true" turn debug on. A null pointer (unset), an empty text,
// other letter case, a leading or trailing space, "on" and "0" all leave it off.
TEST(Manager, DebugSwitchTakesOnlyTheExactTexts) {
    struct Case {
        const char* value;
        bool debug;
    };
    const Case cases[] = {{nullptr, false}, {"1", true},   {"yes", true},    {"true", true}, {"TRUE", false},
                          {" 1", false},    {"on", false}, {"true ", false}, {"", false},    {"0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EQ(automation::debug_flag_from_environment(c.value), c.debug);
    }
}

// The capture exists before the fixture, so it sees the construction: exactly one Info record
// under the automation target, naming the engine.
TEST(Manager, ConstructionLogsTheEngineInUse) {
    LogCapture log;
    EngineFixture engine;
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0], (CapturedRecord{logging::LogLevel::Info, "pelliquart_lib::automation",
                                                "Using Native automation engine"}));
}

// How each state is reached from a fresh engine.
enum class From {
    // A fresh engine as constructed; arrange does nothing for it.
    Initializing,
    Ready,
    PermissionDenied,
    Recording,
    PlayingBack,
    // A failed and then a passing trust check during a recording or a playback: the state says
    // Ready while the flag still says the work runs.
    ReadyWhileRecording,
    ReadyWhilePlayingBack
};

// Drives a fresh fixture into the named starting state. Its ASSERT_TRUE lines return from arrange
// only, so a failed start is reported while the caller still runs its row.
void arrange(EngineFixture& engine, From from) {
    Manager& manager = *engine.manager;
    // As the table rows show, a failed check during a recording or playback sets PermissionDenied
    // but keeps the work's flag set, and a passing check from PermissionDenied sets Ready; the
    // pair therefore leaves Ready with the flag still on.
    auto trust_flips_back_to_ready = [&] {
        engine.platform->set_trusted(false);
        (void)manager.require_accessibility_trust();
        engine.platform->set_trusted(true);
        (void)manager.require_accessibility_trust();
    };
    switch (from) {
        case From::Initializing:
            return;
        case From::Ready:
            engine.ready();
            return;
        case From::PermissionDenied:
            // Untrusted before the first initialisation, which then ends in PermissionDenied with
            // the denial text.
            engine.platform->set_trusted(false);
            (void)manager.initialize_engine();
            return;
        case From::Recording:
            ASSERT_TRUE(engine.ready().begin_recording_state());
            return;
        case From::PlayingBack:
            ASSERT_TRUE(engine.ready().begin_playback_state());
            return;
        case From::ReadyWhileRecording:
            ASSERT_TRUE(engine.ready().begin_recording_state());
            trust_flips_back_to_ready();
            return;
        case From::ReadyWhilePlayingBack:
            ASSERT_TRUE(engine.ready().begin_playback_state());
            trust_flips_back_to_ready();
            return;
    }
}

// One row of the transition table. error is empty where the operation must succeed, and the last
// five fields are compared with the snapshot taken after it.
struct Transition {
    const char* name;
    From from;
    bool trusted;  // the trust that the operation's own query finds
    std::function<std::optional<std::string>(Manager&)> operation;
    std::optional<std::string> error;
    AutomationStatus state;
    bool recording;
    bool playback;
    bool accessibility_enabled;
    bool ready;
};

// Folds a void result into an optional error text, so that every operation below returns the same
// type.
std::optional<std::string> error_of(const std::expected<void, std::string>& result) {
    if (result) return std::nullopt;
    return result.error();
}

// The operations a row can run; each takes the Manager and returns its error text or nothing.
const auto initialize = [](Manager& m) { return error_of(m.initialize_engine()); };
const auto require_trust = [](Manager& m) { return error_of(m.require_accessibility_trust()); };
// refresh_accessibility_status returns nothing, so its rows expect no error and judge only the
// snapshot.
const auto refresh = [](Manager& m) {
    m.refresh_accessibility_status();
    return std::optional<std::string>();
};
const auto start_recording = [](Manager& m) { return error_of(m.begin_recording_state()); };
// begin_playback_state yields a ticket rather than void, so its error is taken out by hand.
const auto start_playback = [](Manager& m) -> std::optional<std::string> {
    auto ticket = m.begin_playback_state();
    if (ticket) return std::nullopt;
    return ticket.error();
};
// No error text is passed, so the playback ends without setting last_error.
const auto end_playback = [](Manager& m) {
    m.end_playback_state(std::nullopt);
    return std::optional<std::string>();
};
// set_engine_ready ends a recording with its event count, here 7; LastErrorAndCountFollowTheWork
// checks that such a count is kept.
const auto recording_ends = [](Manager& m) {
    m.set_engine_ready(7);
    return std::optional<std::string>();
};

using S = AutomationStatus;
// Initialisation and the later trust checks fail with different texts; only initialize rows expect
// the first.
const std::string denied_at_start = "Accessibility permission missing for native automation engine";
const std::string trust_required = "Accessibility permissions are required for native automation engine";

TEST(Manager, StateTransitions) {
    const Transition table[] = {
        {"first initialisation, trusted",
         From::Initializing,
         true,
         initialize,
         {},
         S::Ready,
         false,
         false,
         true,
         true},
        {"first initialisation, untrusted", From::Initializing, false, initialize, denied_at_start,
         S::PermissionDenied, false, false, false, true},
        {"second initialisation does not look again",
         From::PermissionDenied,
         true,
         initialize,
         {},
         S::PermissionDenied,
         false,
         false,
         false,
         true},
        {"failed check from Initializing", From::Initializing, false, require_trust, trust_required,
         S::PermissionDenied, false, false, false, true},
        {"passing check never leaves Initializing",
         From::Initializing,
         true,
         require_trust,
         {},
         S::Initializing,
         false,
         false,
         true,
         true},
        {"passing check leaves PermissionDenied",
         From::PermissionDenied,
         true,
         require_trust,
         {},
         S::Ready,
         false,
         false,
         true,
         true},
        {"failed check during a recording", From::Recording, false, require_trust, trust_required,
         S::PermissionDenied, true, false, false, true},
        {"failed check during a playback", From::PlayingBack, false, require_trust, trust_required,
         S::PermissionDenied, false, true, false, true},
        {"refresh finds trust",
         From::PermissionDenied,
         true,
         refresh,
         {},
         S::Ready,
         false,
         false,
         true,
         true},
        {"refresh loses trust",
         From::Ready,
         false,
         refresh,
         {},
         S::PermissionDenied,
         false,
         false,
         false,
         true},
        {"refresh keeps Recording",
         From::Recording,
         false,
         refresh,
         {},
         S::Recording,
         true,
         false,
         false,
         true},
        {"refresh keeps PlayingBack",
         From::PlayingBack,
         false,
         refresh,
         {},
         S::PlayingBack,
         false,
         true,
         false,
         true},
        {"refresh never leaves Initializing",
         From::Initializing,
         true,
         refresh,
         {},
         S::Initializing,
         false,
         false,
         true,
         false},
        {"recording starts", From::Ready, true, start_recording, {}, S::Recording, true, false, true, true},
        {"recording while recording", From::Recording, true, start_recording, "Already recording",
         S::Recording, true, false, true, true},
        {"recording during playback", From::PlayingBack, true, start_recording,
         "Cannot start recording during playback", S::PlayingBack, false, true, true, true},
        {"recording before initialisation", From::Initializing, true, start_recording,
         "Cannot start recording from state Initializing", S::Initializing, false, false, false, false},
        {"recording without trust", From::PermissionDenied, true, start_recording,
         "Cannot start recording from state PermissionDenied", S::PermissionDenied, false, false, false,
         true},
        {"playback starts", From::Ready, true, start_playback, {}, S::PlayingBack, false, true, true, true},
        {"playback while recording", From::Recording, true, start_playback,
         "Cannot start playback while recording", S::Recording, true, false, true, true},
        {"playback during playback", From::PlayingBack, true, start_playback, "Playback already in progress",
         S::PlayingBack, false, true, true, true},
        {"playback before initialisation", From::Initializing, true, start_playback,
         "Cannot start playback from state Initializing", S::Initializing, false, false, false, false},
        {"playback without trust", From::PermissionDenied, true, start_playback,
         "Cannot start playback from state PermissionDenied", S::PermissionDenied, false, false, false, true},
        // A passing trust check turned the state back to Ready while the work still runs.
        {"second playback while one runs", From::ReadyWhilePlayingBack, true, start_playback,
         "Playback already in progress", S::Ready, false, true, true, true},
        {"recording while a playback runs", From::ReadyWhilePlayingBack, true, start_recording,
         "Cannot start recording during playback", S::Ready, false, true, true, true},
        {"second recording while one runs", From::ReadyWhileRecording, true, start_recording,
         "Already recording", S::Ready, true, false, true, true},
        {"playback while a recording runs", From::ReadyWhileRecording, true, start_playback,
         "Cannot start playback while recording", S::Ready, true, false, true, true},
        {"playback ends", From::PlayingBack, true, end_playback, {}, S::Ready, false, false, true, true},
        {"playback ends after trust was lost",
         From::PlayingBack,
         false,
         [](Manager& m) {
             (void)m.require_accessibility_trust();
             // The failed check sets PermissionDenied while the playback runs; ending the playback
             // still returns the state to Ready, with accessibility left off.
             m.end_playback_state(std::nullopt);
             return std::optional<std::string>();
         },
         {},
         S::Ready,
         false,
         false,
         false,
         true},
        {"recording ends", From::Recording, true, recording_ends, {}, S::Ready, false, false, true, true},
    };
    // Each row gets its own fixture. The trust is set after arrange, so arrange may flip it freely
    // and the operation's own query finds row.trusted.
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EngineFixture engine;
        arrange(engine, row.from);
        engine.platform->set_trusted(row.trusted);
        EXPECT_EQ(row.operation(*engine.manager), row.error);
        const auto status = engine.manager->status_snapshot();
        EXPECT_EQ(status.state, row.state);
        EXPECT_EQ(status.recording, row.recording);
        EXPECT_EQ(status.playback, row.playback);
        EXPECT_EQ(status.accessibility_enabled, row.accessibility_enabled);
        EXPECT_EQ(status.ready, row.ready);
    }
}

// The second call neither fails nor queries the platform again: trust_queries stays at 1 and
// initialized() is true, though the first call was denied.
TEST(Manager, InitialisationAsksForTheTrustOnce) {
    EngineFixture engine;
    engine.platform->set_trusted(false);
    EXPECT_EQ(engine.manager->initialize_engine(), std::unexpected(denied_at_start));
    EXPECT_TRUE(engine.manager->initialize_engine());
    EXPECT_EQ(engine.platform->trust_queries(), 1);
    EXPECT_TRUE(engine.manager->initialized());
}

// An error text given when a playback ends stays as last_error until the next recording begins and
// clears it. The count from set_engine_ready, 12, survives a playback and resets to 0 when a new
// recording begins.
TEST(Manager, LastErrorAndCountFollowTheWork) {
    EngineFixture engine;
    Manager& manager = engine.ready();
    ASSERT_TRUE(manager.begin_playback_state());
    manager.end_playback_state("Unable to create key down event");
    EXPECT_EQ(manager.status_snapshot().last_error, "Unable to create key down event");
    ASSERT_TRUE(manager.begin_recording_state());
    EXPECT_EQ(manager.status_snapshot().last_error, std::nullopt);
    manager.set_engine_ready(12);
    EXPECT_EQ(manager.status_snapshot().recorded_event_count, 12u);
    ASSERT_TRUE(manager.begin_playback_state());
    EXPECT_EQ(manager.status_snapshot().recorded_event_count, 12u);
    manager.end_playback_state(std::nullopt);
    ASSERT_TRUE(manager.begin_recording_state());
    EXPECT_EQ(manager.status_snapshot().recorded_event_count, 0u);
}

// Each begin_playback_state hands out its own ticket. A cancel with nothing playing is dropped, a
// cancel reaches the ticket running at that moment, a later playback starts uncancelled, and
// stop_engine cancels the one that runs.
TEST(Manager, ACancelReachesOnlyThePlaybackThatRunsWhenItIsMade) {
    EngineFixture engine;
    Manager& manager = engine.ready();
    manager.cancel_playback();  // nobody plays: dropped
    auto first = manager.begin_playback_state();
    ASSERT_TRUE(first);
    EXPECT_FALSE(manager.playback_cancelled(*first));
    manager.cancel_playback();
    EXPECT_TRUE(manager.playback_cancelled(*first));
    manager.end_playback_state(std::nullopt);
    auto second = manager.begin_playback_state();
    ASSERT_TRUE(second);
    EXPECT_FALSE(manager.playback_cancelled(*second));
    EXPECT_TRUE(manager.stop_engine());
    EXPECT_TRUE(manager.playback_cancelled(*second));
}

// The slot is a locked view of one owned session: empty on a fresh engine, and a session stored
// under one lock is still there after that lock is released and another is taken.
TEST(Manager, TheSessionSlotHoldsOneRecording) {
    struct Session final : automation::RecordingSession {};
    EngineFixture engine;
    {
        auto slot = engine.manager->lock_session_slot();
        EXPECT_EQ(slot.session, nullptr);
        slot.session = std::make_unique<Session>();
    }
    EXPECT_NE(engine.manager->lock_session_slot().session, nullptr);
}

}  // namespace
}  // namespace pelliquart::testing
