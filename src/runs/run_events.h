// The events and notification texts of a run, each built as one post.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "automation/element_click.h"
#include "model/not_played_counts.h"
#include "runs/run_post.h"

namespace pelliquart::runs {

// Sums over a run or one entry; each addition stops at the largest value.
struct RunTotals {
    std::uint64_t total_steps = 0;
    std::uint64_t executed = 0;
    std::uint64_t skipped = 0;
    std::uint64_t errors = 0;
};

RunPost countdown_tick_post(std::uint64_t seconds);
RunPost run_started_post(std::uint64_t total_iterations, const std::optional<std::string>& run_id);
RunPost macro_started_post(std::string_view id, std::string_view name, std::uint64_t index,
                           std::uint64_t total);
// `fallback`: why a click of this step did not play on its element or in its window ("'Document' not
// found"); the step's event is then posted a second time with it, once the click was handled.
RunPost macro_step_post(std::string_view id, std::uint64_t current, std::uint64_t total,
                        std::optional<std::string_view> fallback = std::nullopt);
RunPost smart_action_post(std::string_view id, const automation::SmartActionEvent& decision);
// `fallback`: what the playback said of its inputs that did not play, if any did not; `not_played`: how many
// of each kind, told as "notPlayed" ({"clicks":1,"drags":0,"keys":5,"scrolls":0}) when any did not play.
RunPost macro_finished_post(std::string_view id, std::string_view name, std::uint64_t index,
                            std::uint64_t total, std::string_view fallback = {},
                            const NotPlayedCounts& not_played = {});
RunPost progress_post(std::uint64_t completed, std::uint64_t total, double progress);
RunPost next_macro_tick_post(std::string_view id, std::string_view name, std::uint64_t seconds);
RunPost summary_post(const RunTotals& totals, std::uint64_t duration_seconds, std::uint64_t macro_count);
RunPost empty_event_post(std::string_view event);  // run-completed, run-paused, run-resumed
// `not_played`: the inputs of the entry that was playing which did not play before the stop, told as
// "notPlayed" as run-macro-finished tells them, when any did not play.
RunPost stopped_post(const NotPlayedCounts& not_played);
RunPost run_error_post(std::string_view message);

RunPost starting_notification(std::string_view name, std::uint64_t countdown_secs);
RunPost running_notification(std::string_view name);
// The body names the entry's errors first, then its skipped steps, and then its inputs that did not play,
// worded as the playback words them; "no errors" when there is none of the three.
RunPost completed_notification(std::string_view name, std::uint64_t steps, std::uint64_t skipped,
                               std::uint64_t errors, const NotPlayedCounts& not_played = {});
RunPost paused_notification(std::string_view name);
RunPost resumed_notification(std::string_view name);

}  // namespace pelliquart::runs
