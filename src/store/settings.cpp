/*
 * Reads and writes single `app_settings` values and resets the store. Each call opens its own
 * connection with `open_database` and passes the key to `read_app_setting` or `write_app_setting`.
 * Text settings pass through unchanged, while the first-launch flag is mapped to and from the
 * texts "true" and "false". `wipe_store` empties the tables in one batch transaction and removes
 * the preferences file only after that succeeds, so a failed batch leaves the file in place.
 */
#include "store/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/app_settings.h"
#include "store/database.h"
#include "store/file_io.h"
#include "store/preferences_file.h"

namespace pelliquart {
namespace {

// BEGIN and COMMIT make the five deletes one transaction. If any of them fails, the batch stops
// before COMMIT and `wipe_store` rolls back, so no table is left emptied on its own.
constexpr std::string_view kWipeBatch =
    "BEGIN;\n"
    "DELETE FROM macros;\n"
    "DELETE FROM app_settings;\n"
    "DELETE FROM run_history;\n"
    "DELETE FROM scheduled_runs;\n"
    "DELETE FROM window_state;\n"
    "COMMIT;\n";

// A text setting on a connection of its own, as stored.
std::expected<std::optional<std::string>, std::string> read_text_setting(const EnvironmentLookup& environment,
                                                                         std::string_view key) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    return read_app_setting(*connection, key);
}

// Stores the value as given, with no check of its form, on a connection of its own.
std::expected<void, std::string> write_text_setting(const EnvironmentLookup& environment,
                                                    std::string_view key, std::string_view value) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    return write_app_setting(*connection, key, value);
}

}  // namespace

std::expected<bool, std::string> read_first_launch_completed(const EnvironmentLookup& environment) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    auto value = read_app_setting(*connection, kFirstLaunchCompletedKey);
    if (!value) return std::unexpected(std::move(value.error()));
    // A missing row compares unequal to "true", as does any other stored text such as "TRUE" or
    // "1", so all of these read as false.
    return *value == "true";
}

std::expected<void, std::string> write_first_launch_completed(const EnvironmentLookup& environment,
                                                              bool completed) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    // Always writes one of the two texts that `read_first_launch_completed` compares against.
    return write_app_setting(*connection, kFirstLaunchCompletedKey, completed ? "true" : "false");
}

std::expected<std::optional<std::string>, std::string> read_last_modal_shown_date(
    const EnvironmentLookup& environment) {
    return read_text_setting(environment, kLastModalShownDateKey);
}

std::expected<void, std::string> write_last_modal_shown_date(const EnvironmentLookup& environment,
                                                             std::string_view date) {
    return write_text_setting(environment, kLastModalShownDateKey, date);
}

std::expected<std::optional<std::string>, std::string> read_last_update_check(
    const EnvironmentLookup& environment) {
    return read_text_setting(environment, kLastUpdateCheckKey);
}

std::expected<void, std::string> write_last_update_check(const EnvironmentLookup& environment,
                                                         std::string_view timestamp) {
    return write_text_setting(environment, kLastUpdateCheckKey, timestamp);
}

std::expected<void, std::string> wipe_store(const EnvironmentLookup& environment) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    if (auto wiped = connection->execute_batch(kWipeBatch); !wiped) {
        // The batch stops at the failing statement with its transaction still open: end it here rather than
        // leave the outcome to the connection's close.
        if (connection->in_transaction()) (void)connection->execute_batch("ROLLBACK");
        return std::unexpected("Failed to clear database: " + wiped.error().message);
    }

    // The tables are already committed empty at this point. If the directory lookup fails, the
    // call still reports an error even though the database part is done.
    auto directory = app_data_directory(environment);
    if (!directory) return std::unexpected("Failed to get app data dir: " + directory.error());
    const auto path = *directory / kPreferencesFileName;
    struct stat status {};
    // `stat` comes first so that a missing file is not an error: when `stat` fails, `unlink` is
    // skipped. Only a failed unlink of a file that is present reports `errno`.
    if (::stat(path.c_str(), &status) == 0 && ::unlink(path.c_str()) != 0) {
        return std::unexpected("Failed to delete preferences file: " + system_error_text(errno));
    }
    return {};
}

}  // namespace pelliquart
