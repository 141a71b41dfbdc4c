/*
 * Reads and writes one text setting per key in `app_settings` through prepared statements, turning
 * each sqlite error into a message that names the key. A read binds the key as ?1, steps once and
 * takes column 0; a write binds key and value and executes the insert-or-replace.
 */
#include "store/app_settings.h"

#include <fmt/format.h>

namespace pelliquart {

std::expected<std::optional<std::string>, std::string> read_app_setting(sqlite::Connection& connection,
                                                                        std::string_view key) {
    auto statement = connection.prepare(kReadAppSettingSql);
    if (!statement) {
        // A failed prepare gets its own wording, so callers can tell it from a failed bind, step
        // or column read.
        return std::unexpected(fmt::format("Failed to prepare {} query: {}", key, statement.error().message));
    }
    const auto query_failed = [key](const sqlite::Error& error) {
        return std::unexpected(fmt::format("Failed to query {}: {}", key, error.message));
    };
    if (auto bound = statement->bind_text(1, key); !bound) return query_failed(bound.error());
    auto step = statement->step();
    if (!step) return query_failed(step.error());
    // Done on the first step means no row has the key, which succeeds with an empty optional
    // rather than an error.
    if (*step == sqlite::StepResult::Done) return std::optional<std::string>{};
    auto value = statement->column_text(0);
    if (!value) return query_failed(value.error());
    return std::optional<std::string>(std::move(*value));
}

std::expected<void, std::string> write_app_setting(sqlite::Connection& connection, std::string_view key,
                                                   std::string_view value) {
    const auto write_failed = [key](const sqlite::Error& error) {
        return std::unexpected(fmt::format("Failed to persist {}: {}", key, error.message));
    };
    auto statement = connection.prepare(kWriteAppSettingSql);
    // Every failure of a write, including the prepare, shares one wording.
    if (!statement) return write_failed(statement.error());
    if (auto bound = statement->bind_text(1, key); !bound) return write_failed(bound.error());
    if (auto bound = statement->bind_text(2, value); !bound) return write_failed(bound.error());
    if (auto executed = statement->execute(); !executed) return write_failed(executed.error());
    return {};
}

}  // namespace pelliquart
