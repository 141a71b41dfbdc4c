/*
 * Tests that MenuEvents delivers each click to its listeners in the order they were added, and
 * that debug_form quotes and escapes an id.
 */
#include "shell/menu.h"

#include <gtest/gtest.h>

namespace pelliquart::shell {
namespace {

TEST(MenuEvents, EveryListenerGetsEveryClickInTheOrderTheyWereAdded) {
    MenuEvents events;
    std::vector<std::string> heard;
    events.add_listener([&](const MenuEvent& event) { heard.push_back("first " + event.id); });
    events.add_listener([&](const MenuEvent& event) {
        heard.push_back("second " + event.id);
        // Added during a click: hears the next click only.
        if (event.id == "a")
            events.add_listener([&](const MenuEvent& e) { heard.push_back("third " + e.id); });
    });

    events.deliver({"a"});
    events.deliver({"b"});

    // "third" is missing for click a but present for b, so the set of listeners a delivery walks
    // is fixed when that delivery starts.
    EXPECT_EQ(heard, (std::vector<std::string>{"first a", "second a", "first b", "second b", "third b"}));
}

TEST(MenuEvents, TheDebugFormShowsTheIdQuoted) {
    EXPECT_EQ(debug_form({"check-updates"}), "MenuEvent { id: \"check-updates\" }");
    // Quotes and backslashes inside the id are each escaped with a backslash.
    EXPECT_EQ(debug_form({"a\"b\\c"}), "MenuEvent { id: \"a\\\"b\\\\c\" }");
}

}  // namespace
}  // namespace pelliquart::shell
