// Scheduled runs as rows of `scheduled_runs`, stored as the page sends them and listed by start time. The
// back end never starts a scheduled run itself.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/scheduled_run.h"
#include "store/data_directory.h"
#include "store/sqlite/statement.h"

namespace pelliquart {

// The checks of a save, in order: title length, start-time length, at least one macro. The first failure's
// message, or nothing.
std::optional<std::string> check_scheduled_run(const ScheduledRunRecord& record);

// Ordered by the byte order of the start-time text.
std::expected<std::vector<ScheduledRunRecord>, std::string> query_scheduled_runs(
    const EnvironmentLookup& environment);

// Inserts the record or replaces the row with its id; answers the record unchanged.
std::expected<ScheduledRunRecord, std::string> upsert_scheduled_run(const EnvironmentLookup& environment,
                                                                    ScheduledRunRecord record);

// Whether a row with the id was there.
std::expected<bool, std::string> delete_scheduled_run_row(const EnvironmentLookup& environment,
                                                          std::string_view id);

// A list-query row as a record; a `macro_ids` text that is not an array of strings gives an empty list.
std::expected<ScheduledRunRecord, sqlite::Error> read_scheduled_run_row(const sqlite::Statement& row);

std::string write_scheduled_runs_json(const std::vector<ScheduledRunRecord>& records);

}  // namespace pelliquart
