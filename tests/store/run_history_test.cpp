/*
 * Tests run history: creating running entries, finishing them with a status, error text and
 * not-played counts, listing and deleting finished runs, daily stats, and the RFC 3339 timestamp
 * text the rows use. A ManualClock gives every insert and finish a chosen time, so start times,
 * durations and the UTC day boundary can be traced exactly. Rows shaped as earlier versions kept
 * them are inserted by SQL to check that reads fill in missing counts. Each test builds its own
 * StoreFixture.
 */
#include "store/run_history.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include "model/json_write.h"

#include "store/utc_timestamp.h"
#include "store_fixture.h"

namespace pelliquart {
namespace {

using namespace std::chrono;
using testing::StoreFixture;

// A clock that the test moves by hand.
struct ManualClock {
    // One minute before UTC midnight, so a few added minutes push starts into the next day.
    system_clock::time_point now = sys_days(year(2024) / 3 / 10) + hours(23) + minutes(59);
    WallClock clock() {
        // The lambda reads now at each call, so moving now after handing out the clock changes
        // every later time; the ManualClock must outlive the clock it gives out.
        return [this] { return now; };
    }
};

std::string run_id(int n) {
    // Zero-pads n to twelve digits, giving a 36-character id; run_id(3) ends in 000000000003.
    return fmt::format("00000000-0000-0000-0000-{:012}", n);
}

TEST(RunHistory, IdAndStatusChecks) {
    struct Case {
        std::string id;
        bool valid;
    };
    // Only the length and the character set count: 36 hyphens and letters past f pass, so hex
    // digits and hyphen positions are not checked, while 35 or 37 characters, a space or an
    // underscore fail.
    const Case ids[] = {
        {"123e4567-e89b-12d3-a456-426614174000", true},
        {std::string(36, '-'), true},
        {"zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz", true},
        {"123e4567-e89b-12d3-a456-42661417400", false},
        {"123e4567-e89b-12d3-a456-4266141740000", false},
        {"123e4567 e89b-12d3-a456-426614174000", false},
        {"123e4567_e89b-12d3-a456-426614174000", false},
        {"é23e4567-e89b-12d3-a456-42661417400", false},  // 36 bytes, one letter not ASCII
    };
    for (const auto& c : ids) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(is_valid_run_id(c.id), c.valid);
    }
    // Statuses compare exactly and case-sensitively; "running" is not finished.
    for (const char* status : {"completed", "stopped", "error"})
        EXPECT_TRUE(is_finished_run_status(status));
    for (const char* status : {"running", "Completed", "failed", ""})
        EXPECT_FALSE(is_finished_run_status(status));
}

TEST(RunHistory, CompletionMeasuresWholeSecondsAndNeverNegative) {
    struct Case {
        const char* name;
        nanoseconds elapsed;
        const char* expected_duration;
        bool warned;
    };
    // Durations truncate to whole seconds (90.9 s stores 90), and a finish before the start stores
    // 0 with one warning that gives the raw value.
    const Case cases[] = {
        {"90.9 s", milliseconds(90'900), "90", false},
        {"same second", milliseconds(400), "0", false},
        {"clock set back", -seconds(30), "0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture store;
        ManualClock clock;
        ASSERT_TRUE(insert_run_entry(store.environment(), run_id(1), 3, clock.clock()).has_value());
        // The cast gives system_clock's own tick; the last case moves the clock back.
        clock.now += duration_cast<system_clock::duration>(c.elapsed);
        std::vector<std::string> warnings;
        auto finished =
            finish_run_entry(store.environment(), run_id(1), "completed", std::nullopt, {}, clock.clock(),
                             [&warnings](StoreLogLevel level, std::string_view line) {
                                 if (level == StoreLogLevel::Warn) warnings.emplace_back(line);
                             });
        ASSERT_TRUE(finished.has_value()) << finished.error();
        EXPECT_EQ(store.column("SELECT duration_seconds FROM run_history"),
                  std::vector<std::string>{c.expected_duration});
        EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(warnings[0],
                      "⚠️ Negative duration detected (clock skew?): -30 seconds for run " + run_id(1));
        }
    }
}

TEST(RunHistory, StoredTextsAndFailures) {
    StoreFixture store;
    ManualClock clock;
    // The 250 ms make the stored start carry a .250 fraction.
    clock.now += milliseconds(250);
    // A negative macro count is stored as given, beside a start with a +00:00 offset and the
    // status running.
    ASSERT_TRUE(insert_run_entry(store.environment(), run_id(1), -5, clock.clock()).has_value());
    EXPECT_EQ(store.column("SELECT started_at || ' ' || status || ' ' || macro_count FROM run_history"),
              std::vector<std::string>{"2024-03-10T23:59:00.250+00:00 running -5"});

    // A second insert with the same id fails, passing on SQLite's constraint text after a prefix.
    auto again = insert_run_entry(store.environment(), run_id(1), 1, clock.clock());
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "Failed to create run entry: UNIQUE constraint failed: run_history.id");

    // Finishing an id that has no row fails at the lookup.
    auto unknown =
        finish_run_entry(store.environment(), run_id(2), "stopped", std::nullopt, {}, clock.clock(), {});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error(), "Failed to find run entry: Query returned no rows");

    // A start time that is not RFC 3339 makes the finish fail when it parses the start to measure
    // the duration.
    store.execute(
        "INSERT INTO run_history (id, started_at, macro_count, status) VALUES ('x', 'yesterday', 1, "
        "'running')");
    auto unparsable =
        finish_run_entry(store.environment(), "x", "stopped", std::nullopt, {}, clock.clock(), {});
    ASSERT_FALSE(unparsable.has_value());
    EXPECT_TRUE(unparsable.error().starts_with("Failed to parse started_at: ")) << unparsable.error();
}

TEST(RunHistory, ListsFinishedRunsNewestFirstWithinTheLimit) {
    StoreFixture store;
    ManualClock clock;
    // Trace: starts fall at 00:00, 00:01, 00:02 and 00:03 past midnight; every finish comes at
    // 00:03, so run 3 lasts 60 seconds.
    for (int n = 1; n <= 4; ++n) {
        clock.now += minutes(1);
        ASSERT_TRUE(insert_run_entry(store.environment(), run_id(n), n, clock.clock()).has_value());
    }
    const std::optional<std::string> message = "boom";
    // Run 4 stays running and so is never listed.
    for (int n = 1; n <= 3; ++n) {
        ASSERT_TRUE(finish_run_entry(store.environment(), run_id(n), n == 3 ? "error" : "completed",
                                     n == 3 ? message : std::nullopt,
                                     n == 3 ? NotPlayedCounts{.clicks = 1, .keys = 5} : NotPlayedCounts{},
                                     clock.clock(), {})
                        .has_value());
    }
    struct Case {
        std::int32_t limit;
        std::vector<int> expected;
    };
    // A limit of 0 lists nothing, -1 lists every finished run, and a limit past the count lists
    // them all; newest start comes first.
    const Case cases[] = {{0, {}}, {-1, {3, 2, 1}}, {2, {3, 2}}, {10, {3, 2, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        auto entries = query_run_history(store.environment(), c.limit);
        ASSERT_TRUE(entries.has_value()) << entries.error();
        std::vector<int> got;
        for (const auto& entry : *entries)
            got.push_back(entry.macro_count);
        EXPECT_EQ(got, c.expected);
    }
    auto newest = query_run_history(store.environment(), 1);
    // The JSON uses camelCase keys and writes all four not-played counts, zeros included.
    EXPECT_EQ(write_json_text(*newest),
              R"([{"id":")" + run_id(3) +
                  R"(","startedAt":"2024-03-11T00:02:00+00:00",)"
                  R"("endedAt":"2024-03-11T00:03:00+00:00","durationSeconds":60,"macroCount":3,)"
                  R"("status":"error","errorMessage":"boom",)"
                  R"("notPlayed":{"clicks":1,"drags":0,"keys":5,"scrolls":0}}])");
    // Rows kept by earlier versions: one count of every input as clicks, or no count at all.
    struct Old {
        const char* columns;
        NotPlayedCounts read;
    };
    // A lone clicks count reads as clicks with the other three zero; all four NULL read as zero
    // counts.
    const Old old_rows[] = {
        {"clicks_not_played = 6, drags_not_played = NULL, keys_not_played = NULL, scrolls_not_played = NULL",
         {.clicks = 6}},
        {"clicks_not_played = NULL, drags_not_played = NULL, keys_not_played = NULL, scrolls_not_played = "
         "NULL",
         {}},
    };
    for (const auto& old : old_rows) {
        SCOPED_TRACE(old.columns);
        store.execute(std::string("UPDATE run_history SET ") + old.columns + " WHERE id = '" + run_id(3) +
                      "'");
        EXPECT_EQ(query_run_history(store.environment(), 1)->front().not_played, old.read);
    }

    // Only finished runs are deleted; the running row stays.
    ASSERT_TRUE(delete_finished_runs(store.environment()).has_value());
    EXPECT_EQ(store.column("SELECT status FROM run_history"), std::vector<std::string>{"running"});
}

TEST(RunHistory, StatsCountByUtcDateAndCompletedTime) {
    StoreFixture store;
    // Starts on both sides of UTC midnight; the +02:00 text is still the 10th in UTC. Of the 11th's finished
    // runs only 'b' and 'd' completed with every input played: 'f' completed with a click and 'g' with a key
    // that did not, 'c' was stopped; 'd' was kept before the count existed. Rows 'a' to 'f' are as earlier
    // versions kept them, without the counts of drags, keys and scrolls.
    const std::string earlier =
        "INSERT INTO run_history (id, started_at, ended_at, duration_seconds, macro_count, status, "
        "error_message, clicks_not_played) VALUES ";
    // 'g' is inserted by position with every column, its counts last: clicks 0, drags 0, keys 1,
    // scrolls 0.
    store.execute(earlier + "('a', '2024-03-10T23:59:59+00:00', 'e', 59, 1, 'completed', NULL, 0);" +
                  earlier + "('b', '2024-03-11T00:00:00+00:00', 'e', 60, 1, 'completed', NULL, 0);" +
                  earlier + "('c', '2024-03-11T01:30:00+02:00', 'e', 600, 1, 'stopped', NULL, 0);" + earlier +
                  "('d', '2024-03-11T10:00:00+00:00', NULL, NULL, 1, 'completed', NULL, NULL);" + earlier +
                  "('e', '2024-03-11T10:00:00+00:00', NULL, NULL, 1, 'running', NULL, 0);" + earlier +
                  "('f', '2024-03-11T11:00:00+00:00', 'e', 0, 1, 'completed', NULL, 1);"
                  "INSERT INTO run_history VALUES ('g', '2024-03-11T11:30:00+00:00', 'e', 0, 1, 'completed', "
                  "NULL, 0, 0, 1, 0);");
    struct Case {
        system_clock::time_point now;
        RunStats expected;
    };
    // Fields: total runs, runs today, minutes saved, successful runs today. Total is 6 because
    // running 'e' is left out. Minutes saved sum completed durations at any date: 59 + 60 + 0 + 0
    // = 119 s, one whole minute, and stopped 'c' adds nothing. At 23:00 on the first day, today
    // holds 'a' and 'c' (23:30 UTC), 'a' successful; at noon the next day 'b', 'd', 'f' and 'g';
    // the day after has none.
    const Case cases[] = {
        {sys_days(year(2024) / 3 / 10) + hours(23), {6, 2, 1, 1}},
        {sys_days(year(2024) / 3 / 11) + hours(12), {6, 4, 1, 2}},
        {sys_days(year(2024) / 3 / 12), {6, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        // The trace shows now as UTC text.
        SCOPED_TRACE(format_utc_timestamp(time_point_cast<nanoseconds>(c.now)));
        auto stats = query_run_stats(store.environment(), [&c] { return c.now; });
        ASSERT_TRUE(stats.has_value()) << stats.error();
        EXPECT_EQ(*stats, c.expected);
    }
    // An empty store gives all zeros rather than an error; its JSON shows the field names.
    StoreFixture empty;
    auto none = query_run_stats(empty.environment(), system_now);
    EXPECT_EQ(write_json_text(*none),
              R"({"totalRuns":0,"runsToday":0,"timeSavedMinutes":0,"successfulRunsToday":0})");
}

TEST(UtcTimestamp, WritesFewestFractionDigitsAndReadsAnyOffset) {
    const auto base = sys_days(year(2024) / 1 / 2) + hours(3) + minutes(4) + seconds(5);
    struct Case {
        nanoseconds fraction;
        const char* text;
    };
    // The fraction gets 0, 3, 6 or 9 digits, the fewest that hold it: 120 ms keeps its trailing
    // zero as .120, and 7 ns needs all nine.
    const Case cases[] = {{nanoseconds(0), "2024-01-02T03:04:05+00:00"},
                          {milliseconds(120), "2024-01-02T03:04:05.120+00:00"},
                          {microseconds(123456), "2024-01-02T03:04:05.123456+00:00"},
                          {nanoseconds(7), "2024-01-02T03:04:05.000000007+00:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_utc_timestamp(base + c.fraction), c.text);
        EXPECT_EQ(parse_rfc3339(c.text), base + c.fraction);
    }
    // Reading accepts a lowercase t, a one-digit fraction and a +02:00 offset, which it subtracts:
    // 05:04:05.5+02:00 is 03:04:05.5 UTC.
    EXPECT_EQ(parse_rfc3339("2024-01-02t05:04:05.5+02:00"), base + milliseconds(500));
    // A space in place of T, and Z, are accepted: 02:04:05Z is one hour before base.
    EXPECT_EQ(parse_rfc3339("2024-01-02 02:04:05Z"), base - hours(1));
    // Refused: a date alone, month 13, no offset, an offset without a colon, trailing text, and a
    // day the month lacks.
    for (const char* bad : {"2024-01-02", "2024-13-02T03:04:05Z", "2024-01-02T03:04:05",
                            "2024-01-02T03:04:05+0100", "2024-01-02T03:04:05Zx", "2024-02-30T03:04:05Z"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_rfc3339(bad).has_value());
    }
}

}  // namespace
}  // namespace pelliquart
