// What the run history answers the pages: one finished run, and the three totals. Written only, never read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/not_played_counts.h"
#include "model/record_fields.h"

namespace pelliquart {

struct RunHistoryEntry {
    std::string id;
    std::string started_at;  // RFC 3339 in UTC
    std::optional<std::string> ended_at;
    std::optional<std::int64_t> duration_seconds;
    std::int32_t macro_count = 0;
    std::string status;  // completed, stopped or error
    std::optional<std::string> error_message;
    // The run's inputs that did not play, by kind. Runs kept before the kinds were told apart have their one
    // count as clicks, as it was always shown; runs kept before any count read none.
    NotPlayedCounts not_played;

    bool operator==(const RunHistoryEntry&) const = default;
};

template <>
struct RecordTraits<RunHistoryEntry> {
    static constexpr std::string_view expected = "struct RunHistoryEntry";
    static constexpr std::string_view arity = "struct RunHistoryEntry with 8 elements";
    static constexpr bool array_form = false;
    static constexpr auto fields = std::make_tuple(
        required("id", &RunHistoryEntry::id), required("startedAt", &RunHistoryEntry::started_at),
        optional_null("endedAt", &RunHistoryEntry::ended_at),
        optional_null("durationSeconds", &RunHistoryEntry::duration_seconds),
        required("macroCount", &RunHistoryEntry::macro_count), required("status", &RunHistoryEntry::status),
        optional_null("errorMessage", &RunHistoryEntry::error_message),
        defaulted("notPlayed", &RunHistoryEntry::not_played));
};

struct RunStats {
    std::int64_t total_runs = 0;
    std::int64_t runs_today = 0;  // started on today's UTC date
    std::int64_t time_saved_minutes = 0;
    // Of `runs_today`, those that completed with every input played.
    std::int64_t successful_runs_today = 0;

    bool operator==(const RunStats&) const = default;
};

template <>
struct RecordTraits<RunStats> {
    static constexpr std::string_view expected = "struct RunStats";
    static constexpr std::string_view arity = "struct RunStats with 4 elements";
    static constexpr bool array_form = false;
    static constexpr auto fields = std::make_tuple(
        required("totalRuns", &RunStats::total_runs), required("runsToday", &RunStats::runs_today),
        required("timeSavedMinutes", &RunStats::time_saved_minutes),
        defaulted("successfulRunsToday", &RunStats::successful_runs_today));
};

}  // namespace pelliquart
