/*
 * Tests read_app_setting and write_app_setting against a real database in a temporary directory.
 * The first test runs ordered steps on one connection and checks the value read back and the
 * table's row count after each step. The second test breaks the store in a different way for each
 * case and checks that the error text names the key and carries the database's message.
 */
#include "store/app_settings.h"

#include <gtest/gtest.h>

#include "store/database.h"
#include "support/fixed_environment.h"
#include "support/temporary_directory.h"

namespace pelliquart {
namespace {

// Points XDG_DATA_HOME at the temporary directory, so open_database creates the store there.
// EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in functions that
// return void.
sqlite::Connection open_store(const testing::TemporaryDirectory& directory) {
    auto opened = open_database(testing::fixed_environment({{"XDG_DATA_HOME", directory.path().string()}}));
    EXPECT_TRUE(opened.has_value()) << opened.error();
    return std::move(*opened);
}

// Answers -1 when the count cannot be read, so a failed count never matches any expected row
// count, which is always zero or more.
std::int64_t count_settings(sqlite::Connection& connection) {
    auto statement = connection.prepare("SELECT COUNT(*) FROM app_settings");
    EXPECT_TRUE(statement.has_value() && sqlite::step_to_row(*statement).has_value());
    return statement->column_int64(0).value_or(-1);
}

TEST(AppSettings, WritesAndReadsOneKeyAtATime) {
    testing::TemporaryDirectory directory;
    auto connection = open_store(directory);
    // Steps share one connection and run in order, so rows_after is cumulative. After the third
    // step two distinct keys exist, and rewriting one of them keeps the count at 2.
    struct Step {
        const char* key;
        std::optional<std::string> write;          // nothing: only read
        std::optional<std::string> expected_read;  // nothing: no row
        std::int64_t rows_after;
    };
    const Step steps[] = {
        {"first_launch_completed", std::nullopt, std::nullopt, 0},  // reading adds no row
        {"first_launch_completed", "true", "true", 1},
        {"last_modal_shown_date", "", "", 2},  // the empty text is a value, not an absent one
        {"last_modal_shown_date", "2024-05-01", "2024-05-01", 2},  // replaced, not added
        {"last_update_check", "O'Brien'); DROP TABLE app_settings; --",
         "O'Brien'); DROP TABLE app_settings; --", 3},
        {"first_launch_completed", std::nullopt, "true", 3},
    };
    // The SQL-like text under last_update_check must read back verbatim and bring the count to 3.
    // That shows the table still exists after the text is written.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.key);
        if (step.write) {
            ASSERT_TRUE(write_app_setting(connection, step.key, *step.write).has_value());
        }
        auto read = read_app_setting(connection, step.key);
        ASSERT_TRUE(read.has_value()) << read.error();
        // expected_read of nullopt means no row exists for the key, which is different from a
        // stored empty string.
        EXPECT_EQ(*read, step.expected_read);
        EXPECT_EQ(count_settings(connection), step.rows_after);
    }
}

// Each case gets a fresh store because its arrangement drops the table, stores a blob value or
// adds a refusing trigger. These changes would otherwise carry over into later cases.
TEST(AppSettings, ErrorsNameTheKey) {
    struct Case {
        const char* name;
        const char* arrange;
        bool write;
        std::string expected;
    };
    const Case cases[] = {
        {"read, table gone", "DROP TABLE app_settings", false,
         "Failed to prepare first_launch_completed query: no such table: app_settings"},
        {"write, table gone", "DROP TABLE app_settings", true,
         "Failed to persist first_launch_completed: no such table: app_settings"},
        {"read, value not text", "INSERT INTO app_settings VALUES ('first_launch_completed', x'74727565')",
         false,
         "Failed to query first_launch_completed: Invalid column type Blob at index: 0, name: value "
         "(expected Text)"},
        {"write, value refused",
         "CREATE TRIGGER refuse BEFORE INSERT ON app_settings BEGIN SELECT RAISE(ABORT, 'refused'); END",
         true, "Failed to persist first_launch_completed: refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory directory;
        auto connection = open_store(directory);
        ASSERT_TRUE(connection.execute_batch(c.arrange).has_value());
        if (c.write) {
            auto written = write_app_setting(connection, "first_launch_completed", "true");
            ASSERT_FALSE(written.has_value());
            EXPECT_EQ(written.error(), c.expected);
            // A write case stops here; only read cases go on to call read_app_setting.
            continue;
        }
        auto read = read_app_setting(connection, "first_launch_completed");
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.expected);
    }
}

}  // namespace
}  // namespace pelliquart
