#include "store/database.h"

#include <sqlite3.h>

#include <array>
#include <chrono>

namespace pelliquart {
namespace {

// SQLITE_OPEN_NOMUTEX drops SQLite's own locking per connection, which is why a connection must
// stay on the thread that opened it; SQLITE_OPEN_CREATE turns a missing file into a new empty
// database.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// How long a connection waits for another connection's lock before it gives up with SQLITE_BUSY.
constexpr std::chrono::milliseconds kBusyTimeout{5000};

// Every statement does nothing when its object exists. `macros` ends with `grouped_events` on purpose:
// `shortcut` is always added by the migrations, so it is the last column in every file, old or new.
constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS macros (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    color_id TEXT NOT NULL,
    color_hex TEXT NOT NULL,
    icon_id TEXT NOT NULL,
    active INTEGER NOT NULL,
    macro_order INTEGER NOT NULL,
    raw_events TEXT,
    grouped_events TEXT
);
CREATE TABLE IF NOT EXISTS app_settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS window_state (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    width REAL NOT NULL,
    height REAL NOT NULL,
    x REAL NOT NULL DEFAULT 0,
    y REAL NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS run_history (
    id TEXT PRIMARY KEY,
    started_at TEXT NOT NULL,
    ended_at TEXT,
    duration_seconds INTEGER,
    macro_count INTEGER NOT NULL,
    status TEXT NOT NULL CHECK (status IN ('running', 'completed', 'stopped', 'error')),
    error_message TEXT
);
CREATE INDEX IF NOT EXISTS idx_run_history_status ON run_history(status);
CREATE INDEX IF NOT EXISTS idx_run_history_started_at ON run_history(started_at);
CREATE TABLE IF NOT EXISTS scheduled_runs (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    macro_ids TEXT NOT NULL,
    start_time TEXT NOT NULL,
    recurrence TEXT NOT NULL,
    date TEXT,
    enabled INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
)sql";

// One ALTER TABLE ADD COLUMN step; ensure_column pastes all three texts into the SQL as they are.
struct ColumnMigration {
    std::string_view table;
    std::string_view column;
    std::string_view definition;
};

// Columns that earlier versions of the file lack, in the order they are added.
constexpr std::array<ColumnMigration, 9> kColumnMigrations{{
    {"macros", "raw_events", "TEXT"},
    {"macros", "grouped_events", "TEXT"},
    {"macros", "shortcut", "TEXT"},
    {"window_state", "x", "REAL NOT NULL DEFAULT 0"},
    {"window_state", "y", "REAL NOT NULL DEFAULT 0"},
    {"run_history", "clicks_not_played", "INTEGER"},
    // Until these came, every input that did not play was counted in `clicks_not_played`.
    {"run_history", "drags_not_played", "INTEGER"},
    {"run_history", "keys_not_played", "INTEGER"},
    {"run_history", "scrolls_not_played", "INTEGER"},
}};

std::string with_prefix(std::string_view prefix, const std::string& cause) {
    std::string text(prefix);
    text += cause;
    return text;
}

// Answers 0 when `table` has no column named `column` (also when the table itself is missing) and
// 1 when it has one. Both names are bound as parameters here, so unlike in ensure_column they
// never become SQL text.
std::expected<std::int32_t, sqlite::Error> count_columns_named(sqlite::Connection& connection,
                                                               std::string_view table,
                                                               std::string_view column) {
    auto statement = connection.prepare("SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = ?2");
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto bound = statement->bind_text(1, table); !bound) return std::unexpected(std::move(bound.error()));
    if (auto bound = statement->bind_text(2, column); !bound)
        return std::unexpected(std::move(bound.error()));
    // COUNT(*) yields one row even when nothing matches, so the single step is the whole query.
    if (auto row = sqlite::step_to_row(*statement); !row) return std::unexpected(std::move(row.error()));
    return statement->column_int32(0);
}

}  // namespace

std::expected<std::filesystem::path, std::string> get_database_path(const EnvironmentLookup& environment) {
    auto directory = app_data_directory(environment);
    if (!directory)
        return std::unexpected(with_prefix("Failed to get app data directory: ", directory.error()));
    // The folder must exist before SQLite can create the file inside it; an existing folder is
    // also set back to mode 0700.
    if (auto created = create_private_directories(*directory); !created) {
        return std::unexpected(with_prefix("Failed to create app data directory: ", created.error()));
    }
    return *directory / kDatabaseFileName;
}

std::expected<sqlite::Connection, std::string> open_database(const EnvironmentLookup& environment) {
    auto path = get_database_path(environment);
    if (!path) return std::unexpected(std::move(path.error()));

    auto connection = sqlite::Connection::open(*path, kOpenFlags);
    if (!connection) {
        return std::unexpected(
            with_prefix("Failed to open database: ", connection.error().message + ": " + path->string()));
    }
    // On any failure below, dropping `connection` closes it before the error goes back.
    if (auto wal = connection->execute_batch("PRAGMA journal_mode = WAL;"); !wal) {
        return std::unexpected(with_prefix("Failed to set WAL mode: ", wal.error().message));
    }
    // Set before the schema runs, so the CREATE and ALTER statements below already wait up to five
    // seconds for another connection's lock instead of failing at once with SQLITE_BUSY.
    if (auto timeout = connection->set_busy_timeout(kBusyTimeout); !timeout) {
        return std::unexpected(with_prefix("Failed to set busy timeout: ", timeout.error().message));
    }
    if (auto schema = init_database_schema(*connection); !schema)
        return std::unexpected(std::move(schema.error()));
    // Ownership of the open connection passes to the caller here.
    return std::move(*connection);
}

std::expected<void, std::string> init_database_schema(sqlite::Connection& connection) {
    // Only the tables and indexes that are missing get created; existing ones keep their columns,
    // which is why the migrations follow.
    if (auto created = connection.execute_batch(kSchema); !created) {
        return std::unexpected(with_prefix("Failed to initialize database: ", created.error().message));
    }
    // The first failure stops the loop. Columns added before it stay added, and the next open
    // tries the rest again. For example, an old `macros` table without event columns gains
    // raw_events, grouped_events and shortcut in that order, leaving shortcut last.
    for (const auto& migration : kColumnMigrations) {
        auto ensured = ensure_column(connection, migration.table, migration.column, migration.definition);
        if (!ensured) return ensured;
    }
    return {};
}

std::expected<void, std::string> ensure_column(sqlite::Connection& connection, std::string_view table,
                                               std::string_view column, std::string_view definition) {
    // Used only in error messages, for example "macros.shortcut".
    const std::string qualified = std::string(table) + "." + std::string(column);
    auto count = count_columns_named(connection, table, column);
    if (!count) {
        return std::unexpected("Failed to check column " + qualified + ": " + count.error().message);
    }
    // The column is already there, so every open after the first runs no ALTER statement.
    if (*count > 0) return {};

    // Built as text because SQLite cannot bind table or column names. For example,
    // {"window_state", "x", "REAL NOT NULL DEFAULT 0"} gives "ALTER TABLE window_state ADD COLUMN
    // x REAL NOT NULL DEFAULT 0". A NOT NULL column needs such a default so that the existing rows
    // get a value.
    std::string statement = "ALTER TABLE ";
    statement += table;
    statement += " ADD COLUMN ";
    statement += column;
    statement += " ";
    statement += definition;
    if (auto added = connection.execute_batch(statement); !added) {
        return std::unexpected("Failed to add column " + qualified + ": " + added.error().message);
    }
    return {};
}

}  // namespace pelliquart
