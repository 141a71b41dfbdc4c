#include "app/recording_draft_writes.h"

#include <asio/awaitable.hpp>

#include <memory>

#include "automation/manager.h"
#include "automation/recording.h"
#include "log/log.h"
#include "model/json_read.h"
#include "model/json_writer.h"
#include "model/macro_event.h"
#include "store/store_commands.h"

namespace pelliquart {
namespace {

asio::awaitable<void> write_every_period(App& app) {
    for (;;) {
        if (co_await Runtime::sleep_for(recording_draft_period)) co_return;
        auto& held = unsaved_recording(app);
        // A draft whose last write failed is tried again, so that its notice goes as soon as it can.
        if (!held.recording() && !held.failure()) continue;
        // Storage work: off the workers that answer the pages. A period that recorded nothing and changed
        // nothing writes nothing.
        auto written = co_await app.runtime().run_blocking([&app]() -> std::expected<bool, std::string> {
            take_recording_so_far(app);
            return put_aside_unsaved_recording_changes(app);
        });
        if (!written)
            logging::error(lib_target, "Failed to keep the recording under way: {}", written.error());
        else if (!*written)
            logging::error(lib_target, "Failed to keep the recording under way: {}", written->error());
    }
}

Json group_for_the_draft(App& app, const Json& events) {
    auto read = macro_event_from_value(events);
    if (!read) {
        logging::warn(lib_target, "The recorded events of unsaved steps cannot be grouped: {}",
                      read.error().message);
        return Json();
    }
    auto engine = app.state().get<automation::Manager>();
    const double threshold = engine ? engine->platform().drag_threshold() : platform::default_drag_threshold;
    auto grouped = read_from_text<Json>(automation::group_recorded_events_json(std::move(*read), threshold));
    return grouped ? std::move(*grouped) : Json();
}

void tell_safety(App& app, const std::optional<std::string>& failure) {
    Json payload = Json::object();
    payload["safe"] = !failure.has_value();
    if (failure) {
        payload["reason"] = *failure;
        logging::error(lib_target, "Unsaved steps can no longer be kept safe: {}", *failure);
    } else {
        logging::info(lib_target, "Unsaved steps are kept safe again");
    }
    if (auto emitted = app.emit(unsaved_steps_safety_event, write_json(payload)); !emitted)
        logging::warn(lib_target, "Failed to emit {}: {}", unsaved_steps_safety_event, emitted.error());
}

}  // namespace

bool take_recording_so_far(App& app) {
    auto& held = unsaved_recording(app);
    if (!held.recording()) return false;
    auto engine = app.state().get<automation::Manager>();
    if (!engine) return false;
    const auto mark = held.recorded_mark();
    auto tail = automation::recording_events_since(*engine, mark.session, mark.count);
    if (!tail) return false;
    // Turned into text once the capture no longer waits for the copy.
    RecordedTail recorded{tail->session, tail->from, tail->from + tail->events.size(),
                          write_macro_events_json(tail->events)};
    return held.keep_recorded_events(std::move(recorded));
}

void write_recording_draft_while_recording(App& app) {
    auto& held = unsaved_recording(app);
    held.set_grouping([&app](const Json& events) { return group_for_the_draft(app, events); });
    held.set_safety_told([&app](const std::optional<std::string>& failure) { tell_safety(app, failure); });
    app.runtime().spawn(write_every_period(app));
}

void keep_recording_stops_in_the_draft(App& app) {
    auto engine = app.state().get<automation::Manager>();
    if (!engine) return;
    // The stop's steps reach the draft only when the page hands them back: until then, a kill or an answer
    // the page cannot take in would lose the seconds since the last write.
    engine->set_recording_stop_hook([&app] {
        if (!take_recording_so_far(app)) return;
        if (auto written = put_aside_unsaved_recording_changes(app); !written)
            logging::error(lib_target, "Failed to keep the recording's last steps: {}", written.error());
    });
}

}  // namespace pelliquart
