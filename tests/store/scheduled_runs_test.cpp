/*
 * Tests scheduled runs: the checks on a record before it is saved, upsert and listing through the
 * store, the JSON written for the list, deletion, and how rows with odd stored macro ids or
 * enabled values read back. The record helper builds one valid daily run, and each test changes
 * only the fields it is about. Rows the app would not write are inserted by SQL to reach the read
 * path directly.
 */
#include "store/scheduled_runs.h"

#include <gtest/gtest.h>

#include "model/json_write.h"
#include "store_fixture.h"

namespace pelliquart {
namespace {

using testing::StoreFixture;

// Every field holds a valid value and date stays unset, so a failing check points at the field the
// test changed.
ScheduledRunRecord record(std::string id, std::string start_time) {
    ScheduledRunRecord run;
    run.id = std::move(id);
    run.title = "Morning";
    run.macro_ids = {"m1", "m2"};
    run.start_time = std::move(start_time);
    run.recurrence = "daily";
    run.enabled = true;
    run.created_at = "2024-01-01T00:00:00.000Z";
    run.updated_at = "2024-01-02T00:00:00.000Z";
    return run;
}

TEST(ScheduledRuns, ChecksRunInOrder) {
    struct Case {
        const char* name;
        std::string title;
        std::string start_time;
        std::vector<std::string> macro_ids;
        std::optional<std::string> expected;
    };
    // Title length counts characters: 100 "é" are 200 bytes and pass. With both the title and the
    // macros wrong the title message wins, so the title is checked first. An empty start time
    // passes; only more than 5 characters fails.
    const Case cases[] = {
        {"100 two-byte characters",
         [] {
             std::string title;
             for (int i = 0; i < 100; ++i)
                 title += "é";
             return title;
         }(),
         "12:30",
         {"m"},
         std::nullopt},
        {"101 characters", std::string(101, 't'), "12:30", {"m"}, "Title too long (max 100 characters)"},
        {"title before macros", std::string(101, 't'), "12:30", {}, "Title too long (max 100 characters)"},
        {"long start time", "t", "12:30:00", {"m"}, "Start time too long (max 5 characters)"},
        {"empty start time", "t", "", {"m"}, std::nullopt},
        {"no macros", "t", "12:30", {}, "At least one macro must be selected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduledRunRecord run = record("id", c.start_time);
        run.title = c.title;
        run.macro_ids = c.macro_ids;
        EXPECT_EQ(check_scheduled_run(run), c.expected);
    }
}

TEST(ScheduledRuns, SavedRecordsListByStartTimeText) {
    StoreFixture store;
    ScheduledRunRecord once = record("c", "9:00");
    once.date = "2024-05-01";
    once.recurrence = "monthly";
    once.enabled = false;
    // Saving "a" twice updates its row instead of adding one, and each upsert returns the record
    // as stored.
    for (const auto& run : {record("a", "10:00"), record("b", "08:05"), once, record("a", "10:00")}) {
        auto saved = upsert_scheduled_run(store.environment(), run);
        ASSERT_TRUE(saved.has_value()) << saved.error();
        EXPECT_EQ(*saved, run);
    }
    auto runs = query_scheduled_runs(store.environment());
    ASSERT_TRUE(runs.has_value()) << runs.error();
    // Runs are ordered by start_time as text, so "9:00" sorts after "10:00" and "08:05". The date
    // key is written only when set, just after recurrence.
    EXPECT_EQ(
        write_scheduled_runs_json(*runs),
        R"([{"id":"b","title":"Morning","macroIds":["m1","m2"],"startTime":"08:05","recurrence":"daily",)"
        R"("enabled":true,"createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"2024-01-02T00:00:00.000Z"},)"
        R"({"id":"a","title":"Morning","macroIds":["m1","m2"],"startTime":"10:00","recurrence":"daily",)"
        R"("enabled":true,"createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"2024-01-02T00:00:00.000Z"},)"
        R"({"id":"c","title":"Morning","macroIds":["m1","m2"],"startTime":"9:00","recurrence":"monthly",)"
        R"("date":"2024-05-01","enabled":false,"createdAt":"2024-01-01T00:00:00.000Z",)"
        R"("updatedAt":"2024-01-02T00:00:00.000Z"}])");
    // Macro ids are stored as compact JSON array text.
    EXPECT_EQ(store.column("SELECT macro_ids FROM scheduled_runs WHERE id = 'a'"),
              std::vector<std::string>{R"(["m1","m2"])"});

    struct Delete {
        const char* id;
        bool expected;
    };
    // Delete reports whether a row went: true once for "a", then false, and false for an unknown
    // id.
    for (const Delete d : {Delete{"a", true}, Delete{"a", false}, Delete{"nope", false}}) {
        SCOPED_TRACE(d.id);
        EXPECT_EQ(delete_scheduled_run_row(store.environment(), d.id), d.expected);
    }
}

TEST(ScheduledRuns, StoredMacroIdsThatDoNotReadGiveAnEmptyList) {
    struct Case {
        const char* stored;
        const char* enabled;
        const char* expected_ids;
        bool expected_enabled;
    };
    // Anything but a JSON array of strings with nothing after it reads as an empty list, though
    // blanks around it are allowed; enabled reads true for any nonzero number, as 7 shows.
    const Case cases[] = {
        {"not json", "1", "[]", true},
        {R"({"a":1})", "0", "[]", false},
        {"[1,2]", "7", "[]", true},
        {R"(["a"] x)", "1", "[]", true},
        {" \n[\"a\",\"b\"] ", "1", R"(["a","b"])", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        StoreFixture store;
        auto connection = store.connect();
        // Bound parameters keep the stored text exact, newline and quotes included, without SQL
        // escaping.
        auto insert = connection.prepare(
            "INSERT INTO scheduled_runs VALUES ('s', 't', ?1, '10:00', 'none', NULL, ?2, 'c', 'u')");
        ASSERT_TRUE(insert->bind_text(1, c.stored).has_value());
        ASSERT_TRUE(insert->bind_int64(2, std::stoll(c.enabled)).has_value());
        ASSERT_TRUE(insert->execute().has_value());
        auto runs = query_scheduled_runs(store.environment());
        ASSERT_TRUE(runs.has_value() && runs->size() == 1);
        EXPECT_EQ(write_json_text(runs->front().macro_ids), c.expected_ids);
        EXPECT_EQ(runs->front().enabled, c.expected_enabled);
    }
    StoreFixture store;
    // x'41' stores the title as a blob, not text; the whole query fails rather than skipping that
    // row.
    store.execute("INSERT INTO scheduled_runs VALUES ('s', x'41', '[]', '10:00', 'none', NULL, 1, 'c', 'u')");
    auto failed = query_scheduled_runs(store.environment());
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().starts_with("Failed to collect scheduled runs: ")) << failed.error();
}

}  // namespace
}  // namespace pelliquart
