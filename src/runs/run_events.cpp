/*
 * Builds the run's posts. Each function returns a RunPost that is either a page event with a JSON
 * payload or a native notification with a title and body. Most payloads are written with
 * JsonWriter. A few are joined as text because they only wrap an existing object or a single
 * string. The local member helpers choose the JSON type from the C++ type of the argument, so
 * callers must pass values of the intended type.
 */
#include "runs/run_events.h"

#include <fmt/format.h>

#include "automation/playback.h"
#include "model/json_write.h"
#include "model/json_writer.h"

namespace pelliquart::runs {
namespace {

void member(JsonWriter& writer, std::string_view key, std::string_view text) {
    writer.plain_key(key);
    writer.string(text);
}

// The overload is picked by argument type: a std::uint64_t count is written as a JSON integer, and
// the progress double as a number.
void member(JsonWriter& writer, std::string_view key, std::uint64_t number) {
    writer.plain_key(key);
    writer.number(number);
}

void member(JsonWriter& writer, std::string_view key, double number) {
    writer.plain_key(key);
    writer.number(number);
}

// An empty optional writes null, so the key is present in the payload either way.
void nullable_member(JsonWriter& writer, std::string_view key, const std::optional<std::string>& text) {
    writer.plain_key(key);
    if (text) {
        writer.string(*text);
    } else {
        writer.null();
    }
}

// The event name is copied; the payload must already be a complete JSON text.
RunPost event(std::string_view name, std::string payload) {
    return {RunPost::Kind::Event, std::string(name), std::move(payload)};
}

RunPost notification(std::string title, std::string body) {
    return {RunPost::Kind::Notification, std::move(title), std::move(body)};
}

// {"macroId", "macroName", "index", "total"} of run-macro-started and run-macro-finished.
std::string macro_position(std::string_view id, std::string_view name, std::uint64_t index,
                           std::uint64_t total) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    member(writer, "macroId", id);
    member(writer, "macroName", name);
    member(writer, "index", index);
    member(writer, "total", total);
    writer.end_object();
    return out;
}

}  // namespace

RunPost countdown_tick_post(std::uint64_t seconds) {
    // Formatted directly, where doubled braces are fmt's literal braces: 5 seconds gives
    // {"seconds":5}.
    return event("run-countdown-tick", fmt::format("{{\"seconds\":{}}}", seconds));
}

RunPost run_started_post(std::uint64_t total_iterations, const std::optional<std::string>& run_id) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    member(writer, "totalIterations", total_iterations);
    // runId is null, never omitted, when the run has no id.
    nullable_member(writer, "runId", run_id);
    writer.end_object();
    return event("run-started", std::move(out));
}

RunPost macro_started_post(std::string_view id, std::string_view name, std::uint64_t index,
                           std::uint64_t total) {
    return event("run-macro-started", macro_position(id, name, index, total));
}

RunPost macro_step_post(std::string_view id, std::uint64_t current, std::uint64_t total,
                        std::optional<std::string_view> fallback) {
    std::string out;
    // Reserves the id's length plus 48 bytes for the fixed keys and the two numbers.
    out.reserve(id.size() + 48);
    JsonWriter writer(out);
    writer.begin_object();
    member(writer, "macroId", id);
    member(writer, "current", current);
    member(writer, "total", total);
    // Unlike runId, fallback is omitted rather than written as null when absent.
    if (fallback) member(writer, "fallback", *fallback);
    writer.end_object();
    return event("run-macro-step", std::move(out));
}

RunPost smart_action_post(std::string_view id, const automation::SmartActionEvent& decision) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    member(writer, "macroId", id);
    member(writer, "actionType", decision.action_type);
    member(writer, "category", decision.category);
    member(writer, "result", decision.result);
    member(writer, "reason", decision.reason);
    nullable_member(writer, "elementTitle", decision.element_title);
    writer.end_object();
    return event("run-smart-action", std::move(out));
}

RunPost macro_finished_post(std::string_view id, std::string_view name, std::uint64_t index,
                            std::uint64_t total, std::string_view fallback,
                            const NotPlayedCounts& not_played) {
    // Reuses the four-member position object. When extra members are needed, it reopens the object
    // by dropping its last brace, so {...,"total":3} becomes {...,"total":3,"fallback":"x"}.
    std::string out = macro_position(id, name, index, total);
    // With no fallback and nothing unplayed, the payload is the same as run-macro-started's.
    if (!fallback.empty() || not_played.any()) {
        out.pop_back();  // the closing brace
        if (!fallback.empty()) {
            out += ",\"fallback\":";
            append_json_string(out, fallback);
        }
        if (not_played.any()) {
            out += ",\"notPlayed\":";
            // The counts' own JSON text is inserted as the value.
            out += write_json_text(not_played);
        }
        out += '}';
    }
    return event("run-macro-finished", std::move(out));
}

RunPost progress_post(std::uint64_t completed, std::uint64_t total, double progress) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    member(writer, "completed", completed);
    member(writer, "total", total);
    member(writer, "progress", progress);
    writer.end_object();
    return event("run-progress", std::move(out));
}

RunPost next_macro_tick_post(std::string_view id, std::string_view name, std::uint64_t seconds) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    member(writer, "macroId", id);
    member(writer, "macroName", name);
    member(writer, "seconds", seconds);
    writer.end_object();
    return event("run-next-macro-tick", std::move(out));
}

RunPost summary_post(const RunTotals& totals, std::uint64_t duration_seconds, std::uint64_t macro_count) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    member(writer, "totalSteps", totals.total_steps);
    member(writer, "executed", totals.executed);
    member(writer, "skipped", totals.skipped);
    member(writer, "errors", totals.errors);
    member(writer, "durationSeconds", duration_seconds);
    member(writer, "macroCount", macro_count);
    // smartActions repeats skipped, errors and executed from the same totals as a nested object.
    writer.plain_key("smartActions");
    writer.begin_object();
    member(writer, "skipped", totals.skipped);
    member(writer, "errors", totals.errors);
    member(writer, "executed", totals.executed);
    writer.end_object();
    writer.end_object();
    return event("run-summary", std::move(out));
}

RunPost empty_event_post(std::string_view name) {
    // Events without data still carry an empty object as their payload.
    return event(name, "{}");
}

RunPost stopped_post(const NotPlayedCounts& not_played) {
    // notPlayed is added only when some count is set; otherwise the payload is {}.
    if (!not_played.any()) return event("run-stopped", "{}");
    return event("run-stopped", "{\"notPlayed\":" + write_json_text(not_played) + "}");
}

RunPost run_error_post(std::string_view message) {
    // The message goes in as a JSON string value through append_json_string.
    std::string out = "{\"message\":";
    append_json_string(out, message);
    out += '}';
    return event("run-error", std::move(out));
}

RunPost starting_notification(std::string_view name, std::uint64_t countdown_secs) {
    // For name X and 3 seconds, the title is "Starting 'X'" and the body "in 3 seconds...".
    return notification(fmt::format("Starting '{}'", name), fmt::format("in {} seconds...", countdown_secs));
}

RunPost running_notification(std::string_view name) {
    return notification(fmt::format("Running '{}'", name), "Automation is now executing");
}

RunPost completed_notification(std::string_view name, std::uint64_t steps, std::uint64_t skipped,
                               std::uint64_t errors, const NotPlayedCounts& not_played) {
    std::string body = fmt::format("{} steps", steps);
    // Failures take precedence, so with errors the skipped count is not shown: 10 steps, 2 skipped
    // and 1 error give "10 steps · 1 failed".
    if (errors > 0) {
        body += fmt::format(" \u00b7 {} failed", errors);
    } else if (skipped > 0) {
        body += fmt::format(" \u00b7 {} skipped", skipped);
    }
    // An input that went elsewhere than its control, or nowhere, is no error of the playback, but the user
    // must hear of it: the run did not do what was recorded.
    if (not_played.any()) body += " \u00b7 " + automation::not_played_text(not_played);
    // "no errors" is appended only when nothing failed, was skipped or went unplayed.
    if (errors == 0 && skipped == 0 && !not_played.any()) body += " \u00b7 no errors";
    return notification(fmt::format("Completed '{}'", name), std::move(body));
}

RunPost paused_notification(std::string_view name) {
    // Paused and resumed use fixed titles and put the name in the body, unlike the other
    // notifications.
    return notification("Macro Paused", fmt::format("{} paused", name));
}

RunPost resumed_notification(std::string_view name) {
    return notification("Macro Resumed", fmt::format("{} resumed", name));
}

}  // namespace pelliquart::runs
