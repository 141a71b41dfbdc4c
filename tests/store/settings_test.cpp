/*
 * Tests app settings and the store reset: the first-launch flag, the last modal date, and
 * wipe_store, which empties the database tables and deletes the preferences file. Values are
 * planted by SQL or by writing files in the fixture's data directory, then read back through the
 * store functions or with plain SQL.
 */
#include "store/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "store/preferences_file.h"
#include "store_fixture.h"

namespace pelliquart {
namespace {

using testing::StoreFixture;

TEST(Settings, FirstLaunchFlagReadsTrueOnlyForTrue) {
    struct Case {
        const char* stored;  // nullptr: no row
        bool expected;
    };
    // Only the exact text "true" reads true; a missing row, other casing, "1" and an empty value
    // all read false.
    const Case cases[] = {{nullptr, false}, {"true", true}, {"TRUE", false}, {"1", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(no row)");
        StoreFixture store;
        if (c.stored)
            store.execute(std::string("INSERT INTO app_settings VALUES ('first_launch_completed', '") +
                          c.stored + "')");
        EXPECT_EQ(read_first_launch_completed(store.environment()).value(), c.expected);
    }
    StoreFixture store;
    ASSERT_TRUE(write_first_launch_completed(store.environment(), false).has_value());
    // false is written as the text "false", in a row of its own.
    EXPECT_EQ(store.column("SELECT value FROM app_settings"), std::vector<std::string>{"false"});
    ASSERT_TRUE(write_first_launch_completed(store.environment(), true).has_value());
    EXPECT_EQ(read_first_launch_completed(store.environment()).value(), true);
}

TEST(Settings, LastModalDateIsStoredAsGiven) {
    StoreFixture store;
    // With no row the read gives nullopt, and reading creates no row.
    EXPECT_EQ(read_last_modal_shown_date(store.environment()).value(), std::nullopt);
    EXPECT_TRUE(store.column("SELECT key FROM app_settings").empty());
    // The date is not checked: an empty text or an impossible date is stored and read back
    // unchanged, and each write replaces the single row.
    for (const char* date : {"", "2024-02-30", "not a date"}) {
        SCOPED_TRACE(date);
        ASSERT_TRUE(write_last_modal_shown_date(store.environment(), date).has_value());
        EXPECT_EQ(read_last_modal_shown_date(store.environment()).value(), std::optional<std::string>(date));
        EXPECT_EQ(store.column("SELECT COUNT(*) FROM app_settings"), std::vector<std::string>{"1"});
    }
}

TEST(Settings, ResetEmptiesEveryTableAndDeletesThePreferences) {
    StoreFixture store;
    store.execute(
        "INSERT INTO macros VALUES ('m', 'n', '', '', '', 1, 1, NULL, NULL, NULL);"
        "INSERT INTO app_settings VALUES ('k', 'v');"
        "INSERT INTO window_state VALUES (1, 1, 1, 0, 0);"
        "INSERT INTO run_history (id, started_at, macro_count, status) VALUES ('r', 's', 1, 'running');"
        "INSERT INTO scheduled_runs VALUES ('s', 't', '[]', '10:00', 'none', NULL, 1, 'c', 'u');");
    std::ofstream(store.data_directory() / kPreferencesFileName) << R"({"theme":"dark"})";
    // A leftover temporary file beside the preferences is not touched by the reset.
    std::ofstream(store.data_directory() / "preferences.tmp") << "left over";

    // The second round runs on an empty store with no preferences file and must still succeed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto wiped = wipe_store(store.environment());
        ASSERT_TRUE(wiped.has_value()) << wiped.error();
        for (const char* table :
             {"macros", "app_settings", "window_state", "run_history", "scheduled_runs"}) {
            EXPECT_EQ(store.column(std::string("SELECT COUNT(*) FROM ") + table),
                      std::vector<std::string>{"0"})
                << table;
        }
        EXPECT_FALSE(std::filesystem::exists(store.data_directory() / kPreferencesFileName));
        EXPECT_TRUE(std::filesystem::exists(store.data_directory() / "preferences.tmp"));
    }
}

TEST(Settings, AFailedResetChangesNothingAndLeavesNoTransactionOpen) {
    StoreFixture store;
    store.execute(
        "INSERT INTO macros VALUES ('m', 'n', '', '', '', 1, 1, NULL, NULL, NULL);"
        "INSERT INTO scheduled_runs VALUES ('s', 't', '[]', '10:00', 'none', NULL, 1, 'c', 'u');"
        "CREATE TRIGGER keep BEFORE DELETE ON scheduled_runs BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    // The trigger makes the delete on scheduled_runs fail with 'kept', which the error passes on
    // after a prefix.
    auto wiped = wipe_store(store.environment());
    ASSERT_FALSE(wiped.has_value());
    EXPECT_EQ(wiped.error(), "Failed to clear database: kept");
    // The macros row survives, so the deletes run in one transaction that is rolled back when any
    // of them fails.
    EXPECT_EQ(store.column("SELECT COUNT(*) FROM macros"), std::vector<std::string>{"1"});
    // Nothing holds the write lock: another writer goes ahead at once.
    auto connection = store.connect();
    // BEGIN IMMEDIATE needs the write lock, which it cannot get while another connection still
    // holds an open write transaction.
    EXPECT_TRUE(connection.execute_batch("BEGIN IMMEDIATE; COMMIT;").has_value());
}

TEST(Settings, ResetFailsWhenThePreferencesPathIsADirectory) {
    StoreFixture store;
    store.execute("INSERT INTO app_settings VALUES ('k', 'v')");
    // A directory at the preferences path makes deleting the file fail.
    std::filesystem::create_directories(store.data_directory() / kPreferencesFileName);
    auto wiped = wipe_store(store.environment());
    ASSERT_FALSE(wiped.has_value());
    EXPECT_TRUE(wiped.error().starts_with("Failed to delete preferences file: ")) << wiped.error();
    // The table is empty though the reset failed: the database is cleared and committed before the
    // preferences file is deleted.
    EXPECT_EQ(store.column("SELECT COUNT(*) FROM app_settings"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace pelliquart
