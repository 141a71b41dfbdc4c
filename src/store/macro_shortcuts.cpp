/*
 * Validates, assigns and looks up macro keyboard shortcuts stored in the `shortcut` column of the
 * `macros` table. Each operation opens its own connection through open_database and prepares
 * parameterized statements. Every sqlite::Error becomes a string prefixed with the step that
 * failed. update_macro_shortcut is the only writer. It checks that the macro exists, then that no
 * other macro holds the shortcut, then updates, all inside one immediate transaction that reaches
 * commit only when every step succeeded. check_shortcut is a pure emptiness and length test; the
 * two query functions only read.
 */
#include "store/macro_shortcuts.h"

#include "log/log_line.h"
#include "store/app_state_store.h"
#include "store/database.h"
#include "store/sqlite/transaction.h"

namespace pelliquart {
namespace {

// Joins a fixed context prefix with the SQLite error's message into one line of text, e.g. "Failed
// to update macro shortcut: " followed by whatever message the error carries.
std::string prefixed(std::string_view prefix, const sqlite::Error& error) {
    std::string text(prefix);
    text += error.message;
    return text;
}

// 100 bytes: the longest shortcut text that set_macro_shortcut stores.
constexpr std::size_t kMaxShortcutBytes = 100;

}  // namespace

// A missing shortcut means clearing and passes. Otherwise the byte length, not the character
// count, must lie in 1..100: 100 ASCII letters pass, while 34 three-byte characters (102 bytes)
// are refused. Emptiness is tested first, so "" never reaches the length check.
std::optional<std::string> check_shortcut(const std::optional<std::string>& shortcut) {
    if (!shortcut) return std::nullopt;
    if (shortcut->empty()) return std::string("Shortcut cannot be empty string");
    if (shortcut->size() > kMaxShortcutBytes) return std::string("Shortcut too long");
    return std::nullopt;
}

// Returns the first failure as text. Every early return leaves before transaction->commit(), so no
// partial change is ever committed.
std::expected<void, std::string> update_macro_shortcut(const EnvironmentLookup& environment,
                                                       std::string_view macro_id,
                                                       const std::optional<std::string>& shortcut) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    // Immediate takes SQLite's write lock when the transaction begins rather than at the first
    // write, so the reads below already run under the lock.
    auto transaction = sqlite::Transaction::begin(*connection, sqlite::TransactionKind::Immediate);
    // A failed begin is reported under the existence-check prefix, since that check is the first
    // step the transaction guards.
    if (!transaction)
        return std::unexpected(prefixed("Failed to check macro existence: ", transaction.error()));

    const auto existence_failed = [](const sqlite::Error& error) {
        return std::unexpected(prefixed("Failed to check macro existence: ", error));
    };
    // Only whether a row comes back matters; Done on the first step means no macro has this id.
    auto exists = connection->prepare("SELECT 1 FROM macros WHERE id = ?1");
    if (!exists) return existence_failed(exists.error());
    if (auto bound = exists->bind_text(1, macro_id); !bound) return existence_failed(bound.error());
    auto found = exists->step();
    if (!found) return existence_failed(found.error());
    if (*found == sqlite::StepResult::Done)
        return std::unexpected("Macro with id " + logging::bounded_text(macro_id) + " not found");

    // Clearing skips the uniqueness check, so any number of macros may have no shortcut.
    if (shortcut) {
        const auto uniqueness_failed = [](const sqlite::Error& error) {
            return std::unexpected(prefixed("Failed to check shortcut uniqueness: ", error));
        };
        // The macro itself is excluded, so giving a macro the shortcut it already holds passes the
        // check and rewrites the same value.
        auto holder = connection->prepare("SELECT id FROM macros WHERE shortcut = ?1 AND id != ?2");
        if (!holder) return uniqueness_failed(holder.error());
        if (auto bound = holder->bind_text(1, *shortcut); !bound) return uniqueness_failed(bound.error());
        if (auto bound = holder->bind_text(2, macro_id); !bound) return uniqueness_failed(bound.error());
        auto row = holder->step();
        if (!row) return uniqueness_failed(row.error());
        // The id of the first other holder goes into the message. Reading that id can itself fail,
        // and that failure is reported as a uniqueness failure.
        if (*row == sqlite::StepResult::Row) {
            auto other = holder->column_text(0);
            if (!other) return uniqueness_failed(other.error());
            return std::unexpected("Shortcut already assigned to macro " + logging::bounded_text(*other));
        }
    }

    const auto update_failed = [](const sqlite::Error& error) {
        return std::unexpected(prefixed("Failed to update macro shortcut: ", error));
    };
    auto update = connection->prepare("UPDATE macros SET shortcut = ?1 WHERE id = ?2");
    if (!update) return update_failed(update.error());
    // A missing shortcut goes through bind_optional_text, which is how the clear case reaches the
    // column.
    if (auto bound = update->bind_optional_text(1, shortcut); !bound) return update_failed(bound.error());
    if (auto bound = update->bind_text(2, macro_id); !bound) return update_failed(bound.error());
    if (auto executed = update->execute(); !executed) return update_failed(executed.error());
    // Commit is the last step. A commit failure is reported with the update prefix, and success is
    // returned only after it.
    if (auto committed = transaction->commit(); !committed) return update_failed(committed.error());
    return {};
}

// A plain read with no transaction, so the answer can be outdated by the time a caller acts on it;
// update_macro_shortcut repeats the check under its lock. True means the first step gave Done,
// e.g. a shortcut held only by the excluded macro gives true.
std::expected<bool, std::string> query_shortcut_available(
    const EnvironmentLookup& environment, std::string_view shortcut,
    const std::optional<std::string>& exclude_macro_id) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    const auto failed = [](const sqlite::Error& error) {
        return std::unexpected(prefixed("Failed to check shortcut availability: ", error));
    };
    // The statement text and the parameter count depend on whether an id is excluded. ?2 exists
    // only in the first form, so it is bound only then.
    auto statement =
        connection->prepare(exclude_macro_id ? "SELECT 1 FROM macros WHERE shortcut = ?1 AND id != ?2"
                                             : "SELECT 1 FROM macros WHERE shortcut = ?1");
    if (!statement) return failed(statement.error());
    if (auto bound = statement->bind_text(1, shortcut); !bound) return failed(bound.error());
    if (exclude_macro_id) {
        if (auto bound = statement->bind_text(2, *exclude_macro_id); !bound) return failed(bound.error());
    }
    auto row = statement->step();
    if (!row) return failed(row.error());
    return *row == sqlite::StepResult::Done;
}

// Yields an empty optional, not an error, when no macro holds the shortcut. When several rows
// match, only the first row stepped to is read.
std::expected<std::optional<MacroRecord>, std::string> query_macro_by_shortcut(
    const EnvironmentLookup& environment, std::string_view shortcut) {
    auto connection = open_database(environment);
    if (!connection) return std::unexpected(std::move(connection.error()));
    const auto failed = [](const sqlite::Error& error) {
        return std::unexpected(prefixed("Failed to query macro by shortcut: ", error));
    };
    // The select list is kMacroColumns; this query adds only the table and the shortcut filter.
    auto statement = connection->prepare(
        std::string(kMacroColumns) + "\n                 FROM macros\n                 WHERE shortcut = ?1");
    if (!statement) return failed(statement.error());
    if (auto bound = statement->bind_text(1, shortcut); !bound) return failed(bound.error());
    auto row = statement->step();
    if (!row) return failed(row.error());
    if (*row == sqlite::StepResult::Done) return std::optional<MacroRecord>{};
    // Events that do not read back are left out without a word, unlike the state load.
    auto macro = read_macro_row(*statement, nullptr);
    if (!macro) return failed(macro.error());
    return std::optional<MacroRecord>(std::move(*macro));
}

}  // namespace pelliquart
