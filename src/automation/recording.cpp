#include "automation/recording.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "automation/click_capture.h"
#include "automation/deadline_stop.h"
#include "automation/element_capture.h"
#include "automation/event_grouping.h"
#include "automation/intent_recorder.h"
#include "automation/popup_watch.h"
#include "automation/recording_progress.h"
#include "automation/smart_actions.h"
#include "log/log.h"
#include "model/json_writer.h"

namespace pelliquart::automation {
namespace {

class IntentRecordingSession final : public RecordingSession {
  public:
    IntentRecordingSession(std::shared_ptr<IntentRecordingState> state,
                           std::shared_ptr<platform::Accessibility> accessibility)
        : state(std::move(state)), accessibility(std::move(accessibility)) {}
    // A session dropped without a stop (a failed start, a quit) still ends and joins its threads.
    ~IntentRecordingSession() override {
        progress.reset();
        state->stop->send();
        if (thread.joinable()) thread.join();
    }

    std::shared_ptr<IntentRecordingState> state;
    std::shared_ptr<platform::Accessibility> accessibility;
    std::unique_ptr<PopupWatch> popups;  // before the clicks, which ask it: it goes after them
    std::unique_ptr<ClickCapture> clicks;
    std::unique_ptr<RecordingProgress> progress;
    std::thread thread;
    // Tells this recording from the next: never 0, which stands for none.
    const std::uint64_t serial = next_serial.fetch_add(1) + 1;

  private:
    static inline std::atomic<std::uint64_t> next_serial{0};
};

std::string start_data() {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    writer.plain_key("recording");
    writer.boolean(true);
    writer.plain_key("mode");
    writer.string("intent");
    writer.end_object();
    return out;
}

// The events handed over are those of the steps, in step order, which the steps' `eventIndices` number.
std::string stop_data(const GroupedEvents& grouped, std::size_t step_count) {
    return fmt::format(R"({{"events":{},"eventCount":{},"groupedEvents":{},"mode":"intent","stepCount":{}}})",
                       write_step_ordered_events_json(grouped), grouped.order.size(),
                       write_grouped_steps_json(grouped), step_count);
}

}  // namespace

void leave_out_tray_menu_quit(Manager& manager) {
    auto slot = manager.lock_session_slot();
    auto* own = dynamic_cast<IntentRecordingSession*>(slot.session.get());
    if (own) own->state->tray_menu_quit.store(true);
}

std::expected<AutomationResult, std::string> start_intent_recording(
    Manager& manager, std::shared_ptr<platform::Accessibility> accessibility,
    std::function<void()> stop_key_pressed, std::function<void(std::size_t)> progress,
    const RecordingStartRefusal& refusal) {
    {
        // A run's start checks the engine and leaves Idle under the same lock: whichever start takes it
        // second sees the other.
        std::unique_lock<std::mutex> starting;
        if (refusal.start_lock) starting = std::unique_lock(*refusal.start_lock);
        if (refusal.reason) {
            if (auto reason = refusal.reason()) return std::unexpected(std::move(*reason));
        }
        if (auto trusted = manager.require_accessibility_trust(); !trusted)
            return std::unexpected(trusted.error());
        logging::info(native_target, "[RECORD-DEBUG] start_recording called, use_intent_recording=true");
        logging::info(native_target, "[RECORD-DEBUG] start_intent_recording: entering intent recording path");
        if (auto begun = manager.begin_recording_state(); !begun) return std::unexpected(begun.error());
    }
    logging::info(native_target, "[RECORD-DEBUG] start_intent_recording: transitioned to Recording state");

    auto slot = manager.lock_session_slot();
    const auto fail = [&](std::string cause) -> std::expected<AutomationResult, std::string> {
        manager.set_engine_ready(0);
        return std::unexpected(std::move(cause));
    };
    if (slot.session) return fail("Intent recording session already exists");

    auto stop = std::make_shared<StopChannel>();
    auto state = std::make_shared<IntentRecordingState>(manager.clock(), stop);
    state->on_stop_key = std::move(stop_key_pressed);
    state->accessibility = accessibility;
    state->own_pid = static_cast<std::int32_t>(getpid());
    auto session = std::make_unique<IntentRecordingSession>(state, accessibility);
    auto started = std::make_shared<StartSignal>();
    try {
        if (accessibility) {
            session->popups = std::make_unique<PopupWatch>(accessibility);
            session->clicks = std::make_unique<ClickCapture>(
                [accessibility, popups = session->popups.get()](
                    double x, double y, bool on_popup, const PressWindow& press,
                    ClickCapture::Clock::time_point pressed,
                    std::stop_token cancel) -> std::expected<ClickTarget, platform::NoAnswer> {
                    if (!on_popup) {
                        // A pop-over is drawn inside the window the press went to, over what it covers.
                        if (auto target = popups->popover_target_at(x, y, pressed, cancel)) {
                            if (press.window) {
                                if (auto window = window_record(*accessibility, *press.window))
                                    target->window = std::move(*window);
                            }
                            return *target;
                        }
                        return capture_pressed_target(*accessibility, x, y, press, cancel);
                    }
                    if (auto target = popups->target_at(x, y, pressed, cancel)) return *target;
                    // A pop-up that was not read: what a lookup names there now is what it covered, or
                    // soon will. The click keeps the window of the pop-up's application alone, marked as a
                    // pop-up's, so that it plays only where a pop-up of that application shows again.
                    auto kept = capture_click_window(*accessibility, x, y);
                    if (kept && kept->window) kept->window->window_type = std::string(popup_window_type);
                    return kept;
                });
        }
        ClickSink clicks;
        if (session->clicks) {
            clicks = [capture = session->clicks.get()](std::size_t index,
                                                       const platform::CapturedEvent& press) {
                capture->submit(index, press.location.x, press.location.y, press.to_popup,
                                PressWindow{press.window_told, press.window});
            };
        }
        session->thread = std::thread([state, &platform = manager.platform(), debug = manager.debug(),
                                       started, clicks = std::move(clicks)] {
            run_intent_recording_thread(state, platform, debug, *started, clicks);
        });
    } catch (const std::system_error&) {
        return fail("Failed to spawn intent recording thread");
    }
    pthread_setname_np(session->thread.native_handle(), "intent-recording");

    auto outcome = started->wait(recorder_start_limit);
    if (!outcome || !*outcome) {
        const std::string cause = outcome ? outcome->error() : "The input capture did not start in time";
        session.reset();
        return fail(cause);
    }
    if (progress) {
        try {
            session->progress = std::make_unique<RecordingProgress>(
                manager.clock(), [state] { return state->event_count.load(std::memory_order_relaxed); },
                std::move(progress));
        } catch (const std::system_error&) {
            // The count is only shown while recording: the recording goes on without it.
            logging::warn(native_target, "[RECORD-DEBUG] could not start the recording's progress thread");
        }
    }
    slot.session = std::move(session);
    return automation_result_success("Recording started (intent mode)", start_data());
}

std::expected<AutomationResult, std::string> native_stop_recording(Manager& manager, StopOrigin origin) {
    logging::info(native_target, "[RECORD-DEBUG] stop_recording called");
    manager.before_recording_stop();
    std::unique_ptr<IntentRecordingSession> session;
    {
        auto slot = manager.lock_session_slot();
        if (!slot.session) {
            logging::info(native_target, "[RECORD-DEBUG] no intent recording session found, checking legacy");
            return std::unexpected(std::string("No active recording session"));
        }
        auto* own = dynamic_cast<IntentRecordingSession*>(slot.session.get());
        if (!own) return std::unexpected(std::string("No active recording session"));
        slot.session.release();
        session.reset(own);
        // No count is told once the stop has begun: the pages take the stop's answer as the recording's end.
        session->progress.reset();

        logging::info(native_target, "[RECORD-DEBUG] found intent recording session, sending stop signal");
        if (!session->state->stop->send()) {
            logging::warn(native_target,
                          "[RECORD-DEBUG] Failed to send stop signal to intent recording thread");
        }
        logging::info(native_target, "[RECORD-DEBUG] waiting for intent recording thread to join...");
        if (session->thread.joinable()) session->thread.join();
        logging::info(native_target, "[RECORD-DEBUG] intent recording thread joined");
    }
    // From here on nothing holds the slot: grouping calls into other applications.
    auto& state = *session->state;
    const bool hotkey_stop = state.hotkey_stop.load();
    if (origin == StopOrigin::TrayMenu) {
        const auto dropped = drop_tray_menu_opening(state);
        logging::info(native_target, "[RECORD-DEBUG] stop_recording: {} events of the tray menu left out",
                      dropped);
    }
    std::vector<MacroEvent> recorded;
    std::vector<std::pair<std::size_t, std::size_t>> left_out;
    {
        // The capture thread has been joined and the session ends with this call: the list is taken, not
        // copied (a long recording's copy is tens of megabytes touched for the first time).
        std::lock_guard lock(state.events_mutex);
        recorded = std::move(state.events);
        left_out = std::move(state.left_out);
    }
    const std::size_t step_count = intent_step_count(state);
    logging::info(native_target,
                  "[RECORD-DEBUG] stop_recording: legacy_events={}, intent_steps={}, hotkey_stop={}",
                  recorded.size(), step_count, hotkey_stop);

    // A click whose capture ran keeps what it found then, also when that was nothing: a window that appeared
    // under it later is not what was clicked. The clicks whose capture did not run, or got no answer, are
    // captured now, unless a quit has come meanwhile: it ends the waits for other applications, since no
    // page is left to take the steps.
    const auto quitting = manager.quit_token();
    std::map<std::size_t, ClickTarget> captured;
    if (session->clicks) captured = session->clicks->finish(click_capture_finish_limit, quitting);
    auto accessibility = session->accessibility;
    auto& clock = manager.clock();
    const auto recapture_until = clock.now() + click_recapture_limit;
    // A capture under way when the limit passes ends at its next call into the application, as at a quit.
    // Watched from the first capture on.
    std::optional<DeadlineStop> out_of_time;
    bool watch_tried = false;
    std::stop_token cancel = quitting;
    // A capture that would most likely be cut short is not begun: one is while one as long as the longest so
    // far still ends in time. The first always is.
    platform::Clock::Duration longest_capture{0};
    std::size_t left_uncaptured = 0;
    for (std::size_t index = 0; index < recorded.size(); ++index) {
        MacroEvent& event = recorded[index];
        if (!event.click_type || !event.x || !event.y) continue;
        auto found = captured.find(index);
        if (found == captured.end()) {
            if (!accessibility || quitting.stop_requested()) continue;
            const auto begun = clock.now();
            if (cancel.stop_requested() || begun >= recapture_until ||
                recapture_until - begun < longest_capture) {
                ++left_uncaptured;
                continue;
            }
            if (!std::exchange(watch_tried, true)) {
                try {
                    cancel = out_of_time.emplace(clock, recapture_until, quitting).token();
                } catch (const std::system_error&) {
                    logging::warn(native_target,
                                  "The stop's captures run past their limit: no thread to end them");
                }
            }
            auto target = capture_pressed_target(*accessibility, *event.x, *event.y,
                                                 session->clicks->press_window(index), cancel);
            longest_capture = std::max(longest_capture, clock.now() - begun);
            if (!target) continue;
            found = captured.emplace(index, std::move(*target)).first;
        }
        if (found->second.window) event.window = *found->second.window;
    }
    if (left_uncaptured > 0) {
        logging::warn(native_target, "{} clicks keep no element: their capture at the stop ran out of time",
                      left_uncaptured);
    }
    // The clicks' captures follow their events to their new places.
    if (!left_out.empty()) remove_left_out(recorded, left_out, &captured);
    const double drag_threshold = manager.platform().drag_threshold();
    const auto grouped = group_events(std::move(recorded), drag_threshold,
                                      [&](std::size_t index, double, double) -> std::optional<ElementInfo> {
                                          if (auto found = captured.find(index); found != captured.end())
                                              return found->second.element;
                                          return std::nullopt;
                                      });
    logging::info(native_target, "[RECORD-DEBUG] stop_recording: grouped_events count={}",
                  grouped.steps.size());
    logging::info(native_target,
                  "[RECORD-DEBUG] stop_recording: events_with_element_info={}, returning to frontend",
                  grouped.order.size());

    manager.set_engine_ready(step_count);
    return automation_result_success(
        fmt::format("Recording stopped - captured {} steps (intent mode)", step_count),
        stop_data(grouped, step_count));
}

std::optional<RecordingTail> recording_events_since(Manager& manager, std::uint64_t session,
                                                    std::size_t from) {
    std::shared_ptr<IntentRecordingState> state;
    RecordingTail tail;
    {
        auto slot = manager.lock_session_slot();
        auto* own = dynamic_cast<IntentRecordingSession*>(slot.session.get());
        if (!own) return std::nullopt;
        state = own->state;
        tail.session = own->serial;
    }
    if (tail.session != session) from = 0;
    std::tie(tail.from, tail.events) = recorded_events_since(*state, from);
    return tail;
}

std::string group_recorded_events_json(std::vector<MacroEvent> events, double drag_threshold) {
    const auto grouped =
        group_events(std::move(events), drag_threshold,
                     [](std::size_t, double, double) -> std::optional<ElementInfo> { return std::nullopt; });
    return fmt::format(R"({{"events":{},"groupedEvents":{}}})", write_step_ordered_events_json(grouped),
                       write_grouped_steps_json(grouped));
}

void end_recording_for_exit(Manager& manager) {
    std::unique_ptr<RecordingSession> session;
    {
        auto slot = manager.lock_session_slot();
        session = std::move(slot.session);
    }
    if (!session) return;
    logging::info(native_target, "Recording ended without steps: the application is quitting");
    // The session's own end stops the capture, joins its thread and cancels the click captures.
    session.reset();
    manager.set_engine_ready(0);
}

}  // namespace pelliquart::automation
