/*
 * Tests reading a start-run request from JSON and writing a run status back out. A request can
 * come as an object or as a six-element array. Missing optional fields take their defaults, and
 * unknown keys are ignored. Each refusal must carry its exact error message. The status writer
 * must produce a fixed key order, escape quotes in names, and write a NaN progress as null.
 */
#include "runs/run_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelliquart::runs {
namespace {

// The cases, in order: an object with only the required fields gives countdown 5 and notify false;
// explicit nulls leave the optional fields empty, and an entry without "events" has none; unknown
// keys ("extra", "other") are ignored and the u64 maximum reads exactly; and the array form takes
// sequence, interval, countdown, notify, duration and run id by position, with each entry an [id,
// name, events] array.
TEST(RunStartRequest, ReadsWithItsDefaults) {
    struct Case {
        std::string json;
        std::uint64_t countdown_secs;
        bool notify;
        std::optional<std::uint64_t> run_duration_secs;
        std::optional<std::string> run_id;
        std::size_t entries;
        std::size_t first_entry_events;
    };
    const Case cases[] = {
        {R"({"sequence":[],"interval_secs":1})", 5, false, std::nullopt, std::nullopt, 0, 0},
        {R"({"sequence":[{"id":"a","name":"A"}],"interval_secs":1,"run_duration_secs":null,"run_id":null})",
         5, false, std::nullopt, std::nullopt, 1, 0},
        {R"({"sequence":[{"id":"a","name":"A","events":[{"time":0.5,"type":10,"keyCode":0},{"time":1.0,"type":5,"x":1,"y":2}],"extra":1}],
            "interval_secs":3,"countdown_secs":0,"notify":true,"run_duration_secs":18446744073709551615,"run_id":"r","other":[]})",
         0, true, std::numeric_limits<std::uint64_t>::max(), "r", 1, 2},
        {R"([[["a","A",[]]],2,1,false,60,"r"])", 1, false, 60, "r", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto read = run_start_request_from_value(Json::parse(c.json));
        // The assertion stops the case on failure, so the read value is never dereferenced as an
        // error, and it prints the reader's message.
        ASSERT_TRUE(read.has_value()) << read.error().message;
        EXPECT_EQ(read->countdown_secs, c.countdown_secs);
        EXPECT_EQ(read->notify, c.notify);
        EXPECT_EQ(read->run_duration_secs, c.run_duration_secs);
        EXPECT_EQ(read->run_id, c.run_id);
        ASSERT_EQ(read->sequence.size(), c.entries);
        // An empty sequence has no first entry to index.
        if (c.entries > 0) {
            EXPECT_EQ(read->sequence[0].events.size(), c.first_entry_events);
        }
    }
}

// Null is taken only by the optional fields, so a null countdown_secs is refused. The array form
// must have all six elements, and a failure deep inside an event is reported by the name of its
// missing field.
TEST(RunStartRequest, RefusesWhatItCannotRead) {
    struct Case {
        std::string json;
        std::string message;
    };
    const Case cases[] = {
        {R"(5)", "invalid type: integer `5`, expected struct RunStartRequest"},
        {R"({"interval_secs":1})", "missing field `sequence`"},
        {R"({"sequence":[]})", "missing field `interval_secs`"},
        {R"({"sequence":[],"interval_secs":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"sequence":[],"interval_secs":1.5})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"sequence":[],"interval_secs":1,"countdown_secs":null})", "invalid type: null, expected u64"},
        {R"({"sequence":[],"interval_secs":1,"notify":"yes"})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"sequence":["a"],"interval_secs":1})",
         "invalid type: string \"a\", expected struct RunMacroInput"},
        {R"({"sequence":[{"id":"a"}],"interval_secs":1})", "missing field `name`"},
        {R"({"sequence":[{"id":"a","name":"A","events":[{"time":0}]}],"interval_secs":1})",
         "missing field `type`"},
        {R"([[],1,5,false])", "invalid length 4, expected struct RunStartRequest with 6 elements"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto read = run_start_request_from_value(Json::parse(c.json));
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().message, c.message);
    }
}

TEST(RunStatus, WritesAllSixKeysInOrder) {
    struct Case {
        RunStatus status;
        std::string json;
    };
    // The fields go in the order phase, progress, countdown remaining, iterations completed, total
    // iterations and active macro. A default status writes "idle" with progress 0.0, written with
    // its decimal point.
    const Case cases[] = {
        {RunStatus{},
         R"({"status":"idle","progress":0.0,"countdown_remaining":null,"iterations_completed":0,"total_iterations":0,"active_macro":null})"},
        {RunStatus{RunPhase::Paused, 0.25, 0, 1, 4, ActiveMacro{"m\"1", "Say \"hi\""}},
         R"({"status":"paused","progress":0.25,"countdown_remaining":0,"iterations_completed":1,"total_iterations":4,"active_macro":{"id":"m\"1","name":"Say \"hi\""}})"},
        {RunStatus{RunPhase::Countdown, std::nan(""), 3, 0, 2, std::nullopt},
         R"({"status":"countdown","progress":null,"countdown_remaining":3,"iterations_completed":0,"total_iterations":2,"active_macro":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(write_run_status_json(c.status), c.json);
    }
}

}  // namespace
}  // namespace pelliquart::runs
