/*
 * Tests shortcut text checks, assigning shortcuts, checking whether one is free and finding a
 * macro by its shortcut. add_macro writes rows straight into macros, taking the shortcut as SQL
 * text so either NULL or a quoted string can be passed. The steps in SettingKeepsShortcutsUnique
 * run in order on the same rows, and each checks the shortcut column afterwards, so failed steps
 * must leave the rows unchanged.
 */
#include "store/macro_shortcuts.h"

#include <gtest/gtest.h>

#include "model/json_write.h"
#include "store_fixture.h"

namespace pelliquart {
namespace {

using testing::StoreFixture;

void add_macro(StoreFixture& store, const std::string& id, const std::string& shortcut_sql) {
    // The VALUES list is positional and follows the macros column order, ending with raw_events,
    // grouped_events and shortcut.
    store.execute("INSERT INTO macros VALUES ('" + id + "', 'N', 'c', '#000', 'i', 1, 1, '[]', NULL, " +
                  shortcut_sql + ")");
}

TEST(MacroShortcuts, ShortcutTextChecks) {
    // nullopt means no error. 100 characters pass and 101 fail, so the limit of 100 is inclusive.
    EXPECT_EQ(check_shortcut(std::nullopt), std::nullopt);
    EXPECT_EQ(check_shortcut(""), "Shortcut cannot be empty string");
    EXPECT_EQ(check_shortcut(std::string(100, 'k')), std::nullopt);
    EXPECT_EQ(check_shortcut(std::string(101, 'k')), "Shortcut too long");
}

// Comparisons are case-sensitive: A may take "alt+b" while B holds "Alt+B". Giving B its own
// shortcut again is no conflict. An unknown macro fails whether a shortcut is set or cleared.
// After B clears its shortcut, B still cannot take A's "alt+b".
TEST(MacroShortcuts, SettingKeepsShortcutsUnique) {
    StoreFixture store;
    add_macro(store, "A", "NULL");
    add_macro(store, "B", "'Alt+B'");
    struct Step {
        const char* macro;
        std::optional<std::string> shortcut;
        std::optional<std::string> expected_error;
        std::vector<std::string> shortcuts_after;  // A then B
    };
    const Step steps[] = {
        {"A", "Alt+B", "Shortcut already assigned to macro B", {"NULL", "Alt+B"}},
        {"B", "Alt+B", std::nullopt, {"NULL", "Alt+B"}},
        {"A", "alt+b", std::nullopt, {"alt+b", "Alt+B"}},
        {"Z", "Alt+Z", "Macro with id Z not found", {"alt+b", "Alt+B"}},
        {"Z", std::nullopt, "Macro with id Z not found", {"alt+b", "Alt+B"}},
        {"B", std::nullopt, std::nullopt, {"alt+b", "NULL"}},
        {"B", "alt+b", "Shortcut already assigned to macro A", {"alt+b", "NULL"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.macro) + " " + step.shortcut.value_or("(none)"));
        auto updated = update_macro_shortcut(store.environment(), step.macro, step.shortcut);
        if (step.expected_error) {
            ASSERT_FALSE(updated.has_value());
            EXPECT_EQ(updated.error(), *step.expected_error);
        } else {
            EXPECT_TRUE(updated.has_value()) << updated.error();
        }
        EXPECT_EQ(store.column("SELECT shortcut FROM macros ORDER BY id"), step.shortcuts_after);
    }
}

TEST(MacroShortcuts, AvailabilityAndLookup) {
    StoreFixture store;
    add_macro(store, "A", "'Ctrl+A'");
    // The expected JSON below has no events member, and the lookup succeeds even though raw_events
    // holds text that is not events.
    store.execute("UPDATE macros SET raw_events = 'not events' WHERE id = 'A'");
    struct Case {
        const char* shortcut;
        std::optional<std::string> exclude;
        bool available;
    };
    // exclude removes one macro's own shortcut from the check, so A may keep "Ctrl+A" but B may
    // not take it. Lowercase "ctrl+a" and the empty string match no row, so both are free.
    const Case cases[] = {
        {"Ctrl+A", std::nullopt, false}, {"Ctrl+A", "A", true},    {"Ctrl+A", "B", false},
        {"ctrl+a", std::nullopt, true},  {"", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortcut);
        EXPECT_EQ(query_shortcut_available(store.environment(), c.shortcut, c.exclude), c.available);
    }
    auto found = query_macro_by_shortcut(store.environment(), "Ctrl+A");
    // The result is an expected of an optional: the outer value carries errors, and an empty inner
    // value means no macro has that shortcut.
    ASSERT_TRUE(found.has_value() && found->has_value());
    EXPECT_EQ(write_json_text(**found),
              R"({"id":"A","name":"N","colorId":"c","colorHex":"#000","iconId":"i","active":true,"order":1,)"
              R"("shortcut":"Ctrl+A"})");
    auto missing = query_macro_by_shortcut(store.environment(), "Ctrl+B");
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());
}

}  // namespace
}  // namespace pelliquart
