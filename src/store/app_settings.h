// Single settings kept as text under text keys in `app_settings`, one row each; every read goes to the table.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/sqlite/connection.h"

namespace pelliquart {

// The statements of the single-key read and write, for callers that word their errors themselves.
inline constexpr std::string_view kReadAppSettingSql =
    "SELECT value FROM app_settings WHERE key = ?1 LIMIT 1";
inline constexpr std::string_view kWriteAppSettingSql =
    "INSERT OR REPLACE INTO app_settings (key, value) VALUES (?1, ?2)";

// The stored value, or nothing when no row has the key. Errors name the key:
// "Failed to prepare <key> query: ..." and "Failed to query <key>: ...".
std::expected<std::optional<std::string>, std::string> read_app_setting(sqlite::Connection& connection,
                                                                        std::string_view key);

// Replaces the key's row or adds one. Errors read "Failed to persist <key>: ...".
std::expected<void, std::string> write_app_setting(sqlite::Connection& connection, std::string_view key,
                                                   std::string_view value);

}  // namespace pelliquart
