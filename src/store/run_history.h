// The run history: one `run_history` row per run, created as "running" and completed as "completed",
// "stopped" or "error"; only finished rows are listed, counted and cleared.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/run_history_records.h"
#include "store/data_directory.h"
#include "store/store_log.h"
#include "store/wall_clock.h"

namespace pelliquart {

// 36 bytes, each an ASCII letter, digit or hyphen.
bool is_valid_run_id(std::string_view id);

// Exactly "completed", "stopped" or "error".
bool is_finished_run_status(std::string_view status);

std::expected<void, std::string> insert_run_entry(const EnvironmentLookup& environment, std::string_view id,
                                                  std::int32_t macro_count, const WallClock& clock);

// Checks the entry and updates it in one write transaction, so the row it measured is the row it updates.
// `not_played`: the run's inputs that did not play, by kind.
std::expected<void, std::string> finish_run_entry(const EnvironmentLookup& environment, std::string_view id,
                                                  std::string_view status,
                                                  const std::optional<std::string>& error_message,
                                                  const NotPlayedCounts& not_played, const WallClock& clock,
                                                  const StoreLog& log);

// Newest start first; 0 lists nothing, a negative limit lists every finished row.
std::expected<std::vector<RunHistoryEntry>, std::string> query_run_history(
    const EnvironmentLookup& environment, std::int32_t limit);

// "Today" is the clock's current UTC date. A successful run completed with every input played.
std::expected<RunStats, std::string> query_run_stats(const EnvironmentLookup& environment,
                                                     const WallClock& clock);

std::expected<void, std::string> delete_finished_runs(const EnvironmentLookup& environment);

}  // namespace pelliquart
