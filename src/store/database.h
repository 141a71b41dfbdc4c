// The store's database file and the only way to open it: every connection gets the same open mode,
// write-ahead log, busy timeout, schema and column migrations. A connection belongs to the thread that opened
// it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "store/data_directory.h"
#include "store/sqlite/connection.h"

namespace pelliquart {

inline constexpr std::string_view kDatabaseFileName = "pelliquart.db";

// The absolute path of the database file; creates the application data directory first.
std::expected<std::filesystem::path, std::string> get_database_path(const EnvironmentLookup& environment);

// An open connection with the schema up to date; the caller owns it and closes it by dropping it.
std::expected<sqlite::Connection, std::string> open_database(const EnvironmentLookup& environment);

// Creates what is missing of the schema, then adds the columns that files of earlier versions lack.
std::expected<void, std::string> init_database_schema(sqlite::Connection& connection);

// Adds `column` to `table` when it is not there. The three texts become part of the SQL as they are, so they
// must be the fixed names of the migrations, never anything that came from outside.
std::expected<void, std::string> ensure_column(sqlite::Connection& connection, std::string_view table,
                                               std::string_view column, std::string_view definition);

}  // namespace pelliquart
