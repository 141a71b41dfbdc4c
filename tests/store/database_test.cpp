/*
 * Tests open_database, which finds the data directory, creates it owner-only, opens or creates the
 * SQLite file, sets WAL mode and a busy timeout, builds the schema and adds any columns an older
 * file lacks. DatabaseTest gives each test its own temporary root and points XDG_DATA_HOME beneath
 * it. write_fixture goes around open_database to leave a file in an older shape. texts and
 * columns_of collect the first column of a query as strings, so each check compares plain lists.
 * The failure cases check that each error starts with the step that failed, followed by its cause.
 */
#include "store/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "store/sqlite/transaction.h"
#include "support/fixed_environment.h"
#include "support/temporary_directory.h"

namespace pelliquart {
namespace {

using testing::fixed_environment;

// A data directory of its own for each test, reached through XDG_DATA_HOME as the program reaches it.
class DatabaseTest : public ::testing::Test {
  public:
    // Nothing exists under the root at first, so open_database has to create xdg, data and the app
    // folder itself.
    std::filesystem::path data_home() const { return root_.path() / "xdg" / "data"; }
    std::filesystem::path app_directory() const { return data_home() / "com.pelliquart.app"; }
    std::filesystem::path database_file() const { return app_directory() / "pelliquart.db"; }
    EnvironmentLookup environment() const {
        return fixed_environment({{"XDG_DATA_HOME", data_home().string()}});
    }

    // Tests that must see an error call open_database directly, as the failure cases do.
    sqlite::Connection open() {
        auto connection = open_database(environment());
        EXPECT_TRUE(connection.has_value()) << connection.error();
        return std::move(*connection);
    }

    // A file written with plain SQL, the way an earlier version of the program left it.
    void write_fixture(std::string_view sql) {
        // SQLite's CREATE flag creates the file but not its folder, so the folder is made first.
        ASSERT_TRUE(create_private_directories(app_directory()).has_value());
        // A raw connection applies no WAL setting, schema or migration, so the fixture SQL meets
        // an empty file.
        auto raw = sqlite::Connection::open(database_file(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        ASSERT_TRUE(raw.has_value());
        auto written = raw->execute_batch(sql);
        ASSERT_TRUE(written.has_value()) << written.error().message;
    }

    testing::TemporaryDirectory root_;
};

// A column that fails to read becomes "<message>", so it shows up in the comparison instead of
// ending the loop. Any step result other than Row ends the loop, so an error returns the rows
// collected so far.
std::vector<std::string> texts(sqlite::Connection& connection, std::string_view sql) {
    std::vector<std::string> values;
    auto statement = connection.prepare(sql);
    EXPECT_TRUE(statement.has_value()) << statement.error().message;
    if (!statement) return values;
    while (statement->step() == sqlite::StepResult::Row) {
        auto value = statement->column_text(0);
        values.push_back(value ? *value : "<" + value.error().message + ">");
    }
    return values;
}

std::vector<std::string> columns_of(sqlite::Connection& connection, std::string_view table) {
    // Ordering by cid gives declaration order, so columns added later by ALTER TABLE come last.
    // The table name is pasted into the SQL text, so only fixed names are passed in.
    return texts(connection, "SELECT name FROM pragma_table_info('" + std::string(table) + "') ORDER BY cid");
}

using Columns = std::vector<std::string>;
// The last three columns are the ones the old fixtures lack; they are listed last because
// migration appends them.
const Columns kMacrosColumns{"id",     "name",        "color_id",   "color_hex",      "icon_id",
                             "active", "macro_order", "raw_events", "grouped_events", "shortcut"};
const Columns kWindowColumns{"id", "width", "height", "x", "y"};
const Columns kRunHistoryColumns{"id",
                                 "started_at",
                                 "ended_at",
                                 "duration_seconds",
                                 "macro_count",
                                 "status",
                                 "error_message",
                                 "clicks_not_played",
                                 "drags_not_played",
                                 "keys_not_played",
                                 "scrolls_not_played"};

TEST_F(DatabaseTest, FreshDirectoryGetsTheWholeSchema) {
    auto connection = open();
    EXPECT_TRUE(std::filesystem::is_regular_file(database_file()));

    // The rowid of sqlite_master follows creation order. The sql IS NOT NULL filter drops the
    // automatic indexes behind primary keys, whose sql is NULL.
    EXPECT_EQ(texts(connection, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              (Columns{"macros", "app_settings", "window_state", "run_history", "scheduled_runs"}));
    EXPECT_EQ(texts(connection, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
              (Columns{"idx_run_history_status", "idx_run_history_started_at"}));

    struct Case {
        const char* table;
        Columns columns;
    };
    const Case cases[] = {
        {"macros", kMacrosColumns},
        {"app_settings", {"key", "value"}},
        {"window_state", kWindowColumns},
        {"run_history", kRunHistoryColumns},
        {"scheduled_runs",
         {"id", "title", "macro_ids", "start_time", "recurrence", "date", "enabled", "created_at",
          "updated_at"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(columns_of(connection, c.table), c.columns);
    }
}

TEST_F(DatabaseTest, EveryConnectionIsPrepared) {
    auto connection = open();
    EXPECT_EQ(texts(connection, "PRAGMA journal_mode"), Columns{"wal"});
    // busy_timeout is in milliseconds, so 5000 is five seconds. The -wal file exists while a
    // WAL-mode connection is open.
    EXPECT_EQ(texts(connection, "SELECT CAST(timeout AS TEXT) FROM pragma_busy_timeout"), Columns{"5000"});
    EXPECT_TRUE(std::filesystem::exists(app_directory() / "pelliquart.db-wal"));
}

TEST_F(DatabaseTest, DataDirectoryAndItsMissingParentsAreOwnerOnly) {
    open();
    // All three levels were missing before open, so each one is new and must be 0700. The
    // temporary root existed already and is not checked.
    for (const auto& directory : {root_.path() / "xdg", data_home(), app_directory()}) {
        SCOPED_TRACE(directory.string());
        struct stat status {};
        ASSERT_EQ(::stat(directory.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700);
    }
}

// The whole schema text is compared. The first connection is closed before the second opens, and
// the third opens while the second is still open, so schema setup must change nothing when it runs
// again or beside another connection.
TEST_F(DatabaseTest, OpeningAgainChangesNothing) {
    std::vector<std::string> before;
    {
        auto first = open();
        before = texts(first, "SELECT type || ' ' || name || ' ' || sql FROM sqlite_master ORDER BY name");
    }
    auto second = open();
    auto third = open();  // a second connection while one is open
    EXPECT_EQ(texts(third, "SELECT type || ' ' || name || ' ' || sql FROM sqlite_master ORDER BY name"),
              before);
}

// The expected codes are SQLite extended result codes. Window_state refuses id 2 through a CHECK,
// so it holds at most one row. run_history refuses the status 'paused' and a second 'r1', and
// macros refuses a NULL name.
TEST_F(DatabaseTest, SchemaConstraintsHold) {
    struct Case {
        const char* statement;
        int expected_code;  // SQLITE_OK when the insert must succeed
    };
    const Case cases[] = {
        {"INSERT INTO window_state (id, width, height) VALUES (1, 800, 600)", SQLITE_OK},
        {"INSERT INTO window_state (id, width, height) VALUES (2, 800, 600)", SQLITE_CONSTRAINT_CHECK},
        {"INSERT INTO run_history (id, started_at, macro_count, status) VALUES ('r1', 't', 1, 'running')",
         SQLITE_OK},
        {"INSERT INTO run_history (id, started_at, macro_count, status) VALUES ('r2', 't', 1, 'paused')",
         SQLITE_CONSTRAINT_CHECK},
        {"INSERT INTO run_history (id, started_at, macro_count, status) VALUES ('r1', 't', 1, 'error')",
         SQLITE_CONSTRAINT_PRIMARYKEY},
        {"INSERT INTO macros (id, name, color_id, color_hex, icon_id, active, macro_order) "
         "VALUES ('m', NULL, 'c', '#fff', 'i', 1, 0)",
         SQLITE_CONSTRAINT_NOTNULL},
        {"INSERT INTO scheduled_runs (id, title, macro_ids, start_time, recurrence, created_at, updated_at) "
         "VALUES ('s', 't', '[]', '09:00', 'daily', 'c', 'u')",
         SQLITE_OK},
    };
    auto connection = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        auto result = connection.execute_batch(c.statement);
        // A successful batch maps to SQLITE_OK, so one comparison covers both outcomes.
        EXPECT_EQ(result ? SQLITE_OK : result.error().code, c.expected_code);
    }
    // The scheduled_runs insert left out enabled, which defaults to 1. The window_state insert
    // left out x and y, which default to 0 and print as "0.0" because they are REAL.
    EXPECT_EQ(texts(connection, "SELECT CAST(enabled AS TEXT) FROM scheduled_runs WHERE id = 's'"),
              Columns{"1"});
    EXPECT_EQ(texts(connection, "SELECT x || ',' || y FROM window_state"), Columns{"0.0,0.0"});
}

// Existing rows keep every value. Added event and shortcut columns read NULL, and added x and y
// read 0.0 in both the file without x and the file with it.
TEST_F(DatabaseTest, OldFilesGainTheMissingColumnsAndKeepTheirRows) {
    struct Case {
        const char* name;
        const char* fixture;
    };
    const Case cases[] = {
        {"first version: no events, shortcut or position",
         "CREATE TABLE macros (id TEXT PRIMARY KEY, name TEXT NOT NULL, color_id TEXT NOT NULL,"
         " color_hex TEXT NOT NULL, icon_id TEXT NOT NULL, active INTEGER NOT NULL, macro_order INTEGER NOT "
         "NULL);"
         "CREATE TABLE window_state (id INTEGER PRIMARY KEY CHECK (id = 1), width REAL NOT NULL,"
         " height REAL NOT NULL);"
         "INSERT INTO macros VALUES ('m1', 'Morning', 'blue', '#00f', 'star', 1, 0);"
         "INSERT INTO macros VALUES ('m2', 'Night', 'red', '#f00', 'moon', 0, 1);"
         "INSERT INTO window_state VALUES (1, 1200, 780);"
         "CREATE TABLE run_history (id TEXT PRIMARY KEY, started_at TEXT NOT NULL, ended_at TEXT,"
         " duration_seconds INTEGER, macro_count INTEGER NOT NULL, status TEXT NOT NULL, error_message TEXT);"
         "INSERT INTO run_history VALUES ('r1', '2024-03-10T10:00:00+00:00', NULL, 5, 2, 'completed', "
         "NULL);"},
        {"raw events only",
         "CREATE TABLE macros (id TEXT PRIMARY KEY, name TEXT NOT NULL, color_id TEXT NOT NULL,"
         " color_hex TEXT NOT NULL, icon_id TEXT NOT NULL, active INTEGER NOT NULL, macro_order INTEGER NOT "
         "NULL,"
         " raw_events TEXT);"
         "CREATE TABLE window_state (id INTEGER PRIMARY KEY CHECK (id = 1), width REAL NOT NULL,"
         " height REAL NOT NULL, x REAL NOT NULL DEFAULT 0);"
         "INSERT INTO macros VALUES ('m1', 'Morning', 'blue', '#00f', 'star', 1, 0, NULL);"
         "INSERT INTO macros VALUES ('m2', 'Night', 'red', '#f00', 'moon', 0, 1, NULL);"
         "INSERT INTO window_state VALUES (1, 1200, 780, 0);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the fixture's file is present when open runs, so nothing from the previous case is
        // migrated.
        std::filesystem::remove_all(app_directory());
        write_fixture(c.fixture);

        auto connection = open();
        EXPECT_EQ(columns_of(connection, "macros"), kMacrosColumns);
        EXPECT_EQ(columns_of(connection, "window_state"), kWindowColumns);
        EXPECT_EQ(
            texts(
                connection,
                "SELECT id || '|' || name || '|' || color_id || '|' || color_hex || '|' || icon_id || '|' ||"
                " active || '|' || macro_order || '|' || quote(raw_events) || '|' || quote(grouped_events)"
                " || '|' || quote(shortcut) FROM macros ORDER BY macro_order"),
            (Columns{"m1|Morning|blue|#00f|star|1|0|NULL|NULL|NULL",
                     "m2|Night|red|#f00|moon|0|1|NULL|NULL|NULL"}));
        EXPECT_EQ(
            texts(connection, "SELECT width || ',' || height || ',' || x || ',' || y FROM window_state"),
            Columns{"1200.0,780.0,0.0,0.0"});
        // The tables the old file lacked are created as well.
        EXPECT_EQ(columns_of(connection, "scheduled_runs").size(), 9u);
        EXPECT_EQ(columns_of(connection, "run_history"), kRunHistoryColumns);
    }
}

// Each arrangement breaks a different step, and the whole error must equal that step's prefix plus
// the cause.
TEST_F(DatabaseTest, FailuresNameTheStepThatFailed) {
    struct Case {
        const char* name;
        std::function<void(DatabaseTest&)> arrange;
        std::string expected_prefix;
        std::string expected_cause;
    };
    const Case cases[] = {
        {"data directory is a file",
         [](DatabaseTest& t) {
             std::filesystem::create_directories(t.data_home());
             // The app folder's own path is a file, so the cause names that path.
             std::ofstream(t.app_directory()) << "x";
         },
         "Failed to create app data directory: ", app_directory().string() + ": Not a directory"},
        {"a parent is a file",
         [](DatabaseTest& t) {
             std::filesystem::create_directories(t.data_home().parent_path());
             // A parent is a file, so the cause names that parent rather than the app folder.
             std::ofstream(t.data_home()) << "x";
         },
         "Failed to create app data directory: ", data_home().string() + ": Not a directory"},
        {"database path is a directory",
         [](DatabaseTest& t) { std::filesystem::create_directories(t.database_file()); },
         "Failed to open database: ", "unable to open database file: " + database_file().string()},
        {"database file holds something else",
         [](DatabaseTest& t) {
             std::filesystem::create_directories(t.app_directory());
             // 4096 bytes of 'x' carry no SQLite header. The open itself is reported as passing,
             // and the first statement that reads the file, setting WAL mode, fails.
             std::ofstream(t.database_file()) << std::string(4096, 'x');
         },
         "Failed to set WAL mode: ", "file is not a database"},
        {"an old table is in the way of an index",
         [](DatabaseTest& t) { t.write_fixture("CREATE TABLE run_history (id TEXT PRIMARY KEY);"); },
         "Failed to initialize database: ", "no such column: status"},
        {"macros is a view",
         [](DatabaseTest& t) { t.write_fixture("CREATE VIEW macros AS SELECT 1 AS id;"); },
         "Failed to add column macros.raw_events: ", "Cannot add a column to a view"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole xdg tree is removed, because one case replaces data_home itself with a file.
        std::filesystem::remove_all(root_.path() / "xdg");
        c.arrange(*this);
        auto connection = open_database(environment());
        ASSERT_FALSE(connection.has_value());
        EXPECT_EQ(connection.error(), c.expected_prefix + c.expected_cause);
    }
}

TEST(OpenDatabase, WithoutADataDirectory) {
    // With no variables the failure comes from resolving the directory, before any file work.
    auto connection = open_database(fixed_environment({}));
    ASSERT_FALSE(connection.has_value());
    EXPECT_EQ(connection.error(),
              "Failed to get app data directory: neither XDG_DATA_HOME nor HOME is an absolute path");
}

// In a deferred transaction the snapshot starts at the first read, so the COUNT on macros pins it
// before the writer commits. The writer's insert succeeding while the read is open shows WAL lets
// it proceed.
TEST_F(DatabaseTest, ConnectionsWriteWhileAnotherReads) {
    auto writer = open();
    auto reader = open();
    auto read = sqlite::Transaction::begin(reader, sqlite::TransactionKind::Deferred);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(texts(reader, "SELECT COUNT(*) || '' FROM macros"), Columns{"0"});
    ASSERT_TRUE(writer.execute_batch("INSERT INTO app_settings VALUES ('k', 'v')").has_value());
    // The reader keeps its snapshot until its transaction ends; the writer was not held up by it.
    EXPECT_EQ(texts(reader, "SELECT COUNT(*) || '' FROM app_settings"), Columns{"0"});
    read->rollback();
    // Once the read transaction ends, the next statement sees the committed row.
    EXPECT_EQ(texts(reader, "SELECT COUNT(*) || '' FROM app_settings"), Columns{"1"});
}

}  // namespace
}  // namespace pelliquart
