/*
 * Checks the naming and serialization of automation status and results. Each status has a
 * snake_case JSON name and a plain message name. A status snapshot serializes with every key in a
 * fixed order, escapes quotes and newlines in last_error, and prints the largest 64-bit count
 * exactly. A result turns into a JSON object, a diagnostic text and a command answer.
 */
#include "automation/automation_status.h"

#include <gtest/gtest.h>

#include "automation/automation_result.h"

namespace pelliquart::testing {
namespace {

using automation::AutomationStatus;

TEST(AutomationStatus, NamesInJsonAndInMessages) {
    struct Case {
        AutomationStatus status;
        std::string_view json;
        std::string_view message;
    };
    // The JSON names are snake_case (PlayingBack becomes playing_back), while the message names
    // keep the enumerator spelling.
    const Case cases[] = {
        {AutomationStatus::Initializing, "initializing", "Initializing"},
        {AutomationStatus::Ready, "ready", "Ready"},
        {AutomationStatus::Recording, "recording", "Recording"},
        {AutomationStatus::PlayingBack, "playing_back", "PlayingBack"},
        {AutomationStatus::PermissionDenied, "permission_denied", "PermissionDenied"},
        {AutomationStatus::Error, "error", "Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(automation::automation_status_json_name(c.status), c.json);
        EXPECT_EQ(automation::fmt_automation_status(c.status), c.message);
    }
}

TEST(AutomationStatus, StatusObjectKeepsEveryKeyInOrder) {
    // A default snapshot reads initializing, with every flag false, no error and a zero count.
    automation::AutomationStatusSnapshot fresh;
    EXPECT_EQ(automation::serialize_automation_status(fresh),
              R"({"state":"initializing","recording":false,"playback":false,"accessibility_enabled":false,)"
              R"("ready":false,"last_error":null,"recorded_event_count":0})");
    // Fields in order: state, recording, playback, accessibility_enabled, ready, last_error and
    // recorded_event_count; the count is the largest 64-bit unsigned value.
    automation::AutomationStatusSnapshot busy{
        AutomationStatus::PlayingBack, false, true, true, true, "Unable to \"create\"\nkey",
        18446744073709551615u};
    EXPECT_EQ(
        automation::serialize_automation_status(busy),
        R"({"state":"playing_back","recording":false,"playback":true,"accessibility_enabled":true,)"
        R"("ready":true,"last_error":"Unable to \"create\"\nkey","recorded_event_count":18446744073709551615})");
}

TEST(AutomationResult, ObjectDiagnosticAndAnswer) {
    const auto plain = automation::automation_result_success("native_status");
    // A result with no data serializes data as null, and its diagnostic text shows None for both
    // error and data.
    EXPECT_EQ(automation::automation_result_to_value(plain),
              R"({"success":true,"message":"native_status","error":null,"data":null})");
    EXPECT_EQ(automation::fmt_automation_result(plain),
              R"(AutomationResult { success: true, message: "native_status", error: None, data: None })");
    // A successful result answers with its message.
    EXPECT_EQ(automation::automation_result_answer(plain), "native_status");

    const auto with_data =
        automation::automation_result_success("Playing back 2 events", R"({"eventCount":2})");
    EXPECT_EQ(automation::automation_result_to_value(with_data),
              R"({"success":true,"message":"Playing back 2 events","error":null,"data":{"eventCount":2}})");

    automation::AutomationResult failed{false, "m", std::nullopt, std::nullopt};
    // A failed result with no error text answers "Unknown error"; once error is set, that text
    // becomes the answer.
    EXPECT_EQ(automation::automation_result_answer(failed), std::unexpected(std::string("Unknown error")));
    failed.error = "broken";
    EXPECT_EQ(automation::automation_result_answer(failed), std::unexpected(std::string("broken")));
}

}  // namespace
}  // namespace pelliquart::testing
