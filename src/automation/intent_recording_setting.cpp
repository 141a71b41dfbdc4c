/*
 * Reads and flips the stored intent-recording switch, and each call opens its own database
 * connection through open_database. The toggle calls the same read helper on its connection before
 * writing. Because a missing row reads as on, the first toggle on a fresh database stores "false".
 */
#include "automation/intent_recording_setting.h"

#include "store/app_settings.h"
#include "store/database.h"

namespace pelliquart::automation {
namespace {

constexpr std::string_view setting_key = "intent_recording_enabled";

std::expected<bool, std::string> read_on(sqlite::Connection& connection) {
    auto read_failed = [](const sqlite::Error& error) {
        return std::unexpected("Failed to read intent_recording setting: " + error.message);
    };
    auto statement = connection.prepare(kReadAppSettingSql);
    if (!statement) return read_failed(statement.error());
    if (auto bound = statement->bind_text(1, setting_key); !bound) return read_failed(bound.error());
    auto step = statement->step();
    if (!step) return read_failed(step.error());
    if (*step == sqlite::StepResult::Done) return true;
    auto value = statement->column_text(0);
    if (!value) return read_failed(value.error());
    // The comparison is exact and case-sensitive, so a stored "TRUE" or "1" reads as off.
    return *value == "true";
}

}  // namespace

std::expected<bool, std::string> read_intent_recording(const EnvironmentLookup& environment) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(connection.error());
    return read_on(*connection);
}

std::expected<bool, std::string> toggle_intent_recording_setting(const EnvironmentLookup& environment) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(connection.error());
    // The read and the write share one connection. A read error is passed on as it is, and nothing
    // is written.
    auto current = read_on(*connection);
    if (!current) return current;
    // For example, a stored "false" gives next = true, which is written as "true" and answered.
    const bool next = !*current;
    auto write_failed = [](const sqlite::Error& error) {
        return std::unexpected("Failed to persist intent_recording setting: " + error.message);
    };
    auto statement = connection->prepare(kWriteAppSettingSql);
    if (!statement) return write_failed(statement.error());
    if (auto bound = statement->bind_text(1, setting_key); !bound) return write_failed(bound.error());
    // Stored as the text that read_on compares against, so a toggle reads back as the value it
    // answered.
    if (auto bound = statement->bind_text(2, next ? "true" : "false"); !bound)
        return write_failed(bound.error());
    if (auto executed = statement->execute(); !executed) return write_failed(executed.error());
    return next;
}

}  // namespace pelliquart::automation
