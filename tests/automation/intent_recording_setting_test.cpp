/*
 * Checks the intent recording switch kept in the app_settings table: how a stored value reads,
 * what each toggle returns and leaves in the row, and that a store that cannot open, or that holds
 * a value that is not text, turns into the same error text from both calls.
 */
#include "automation/intent_recording_setting.h"

#include <gtest/gtest.h>

#include "store/store_fixture.h"

namespace pelliquart::testing {
namespace {

TEST(IntentRecordingSetting, ReadingRuleAndToggles) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool read;
        std::vector<bool> toggles;
        std::string stored_after;
    };
    // A missing row reads as on, and among stored texts only the exact "true" reads as on, so
    // "TRUE" is off. Each toggle returns the new value: "no row" goes false, then true, and ends
    // stored as "true".
    const Case cases[] = {
        {"no row", std::nullopt, true, {false, true}, "true"},
        {"true", "true", true, {false}, "false"},
        {"false", "false", false, {true}, "true"},
        {"other text reads as off", "TRUE", false, {true}, "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh store, so no row is left over from the case before.
        StoreFixture store;
        if (c.stored) {
            store.execute("INSERT INTO app_settings (key, value) VALUES ('intent_recording_enabled', '" +
                          *c.stored + "')");
        }
        EXPECT_EQ(automation::read_intent_recording(store.environment()), c.read);
        for (const bool expected : c.toggles)
            EXPECT_EQ(automation::toggle_intent_recording_setting(store.environment()), expected);
        EXPECT_EQ(store.column("SELECT value FROM app_settings WHERE key = 'intent_recording_enabled'"),
                  std::vector<std::string>{c.stored_after});
    }
}

// The lookup answers nothing for every name, so the store cannot open; both calls must pass on
// that very error.
TEST(IntentRecordingSetting, AStoreThatCannotOpenAnswersItsOwnText) {
    const EnvironmentLookup nowhere = [](std::string_view) { return std::optional<std::string>(); };
    auto opened = open_database(nowhere);
    ASSERT_FALSE(opened);
    EXPECT_EQ(automation::read_intent_recording(nowhere), std::unexpected(opened.error()));
    EXPECT_EQ(automation::toggle_intent_recording_setting(nowhere), std::unexpected(opened.error()));
}

// A blob is not text, so the read fails with the prefixed message, and the toggle fails with the
// same error.
TEST(IntentRecordingSetting, AStoredValueThatIsNotTextFailsTheRead) {
    StoreFixture store;
    store.execute("INSERT INTO app_settings (key, value) VALUES ('intent_recording_enabled', X'01')");
    auto read = automation::read_intent_recording(store.environment());
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().starts_with("Failed to read intent_recording setting: ")) << read.error();
    EXPECT_EQ(automation::toggle_intent_recording_setting(store.environment()), read);
}

}  // namespace
}  // namespace pelliquart::testing
