/*
 * Tests move_mouse and left_click against the fake platform of EngineFixture, checking both the
 * result message and the exact mouse events posted. The success table runs each action on a fresh,
 * never-initialised engine whose platform is trusted and whose pointer sits at (640.2, 480.6). The
 * error table sets trust, injected failures or a closed manager input, and expects fixed error
 * texts, a PermissionDenied status when untrusted, and no posted events. message_of reduces a
 * result to its message or error so each case compares one value.
 */
#include "automation/pointer_actions.h"

#include <gtest/gtest.h>

#include "automation/engine_fixture.h"

namespace pelliquart::testing {
namespace {

using automation::AutomationStatus;
using platform::EventType;

// Builds the PostedEvent a case expects, leaving every other field at its default, so a whole list
// can be compared with the platform's posted list by equality.
PostedEvent mouse(EventType type, double x, double y) {
    PostedEvent posted;
    posted.kind = PostedEvent::Kind::Mouse;
    posted.mouse_type = type;
    posted.point = {x, y};
    return posted;
}

// An error passes through unchanged and a success keeps only its message, so one EXPECT_EQ covers
// both outcomes.
std::expected<std::string, std::string> message_of(
    const std::expected<automation::AutomationResult, std::string>& result) {
    if (!result) return std::unexpected(result.error());
    return result->message;
}

TEST(PointerActions, MovesAndClicks) {
    struct Case {
        const char* name;
        std::function<std::expected<automation::AutomationResult, std::string>(automation::Manager&)> action;
        std::string message;
        std::vector<PostedEvent> posted;
    };
    // The message rounds while the posted point stays raw: 100.4 and 200.6 post as given but read
    // "(100, 201)". A click with x alone ignores that x and lands on the pointer, posting 640.2,
    // 480.6 and reporting (640, 481).
    const Case cases[] = {
        {"move with rounded message",
         [](auto& m) { return automation::move_mouse(m, 100.4, 200.6); },
         "Mouse moved to (100, 201)",
         {mouse(EventType::MouseMoved, 100.4, 200.6)}},
        {"click at a point",
         [](auto& m) { return automation::left_click(m, 30, 40); },
         "Left click at (30, 40)",
         {mouse(EventType::LeftMouseDown, 30, 40), mouse(EventType::LeftMouseUp, 30, 40)}},
        {"click with only x lands where the pointer is",
         [](auto& m) { return automation::left_click(m, 5.0, std::nullopt); },
         "Left click at (640, 481)",
         {mouse(EventType::LeftMouseDown, 640.2, 480.6), mouse(EventType::LeftMouseUp, 640.2, 480.6)}},
        {"click with neither",
         [](auto& m) { return automation::left_click(m, std::nullopt, std::nullopt); },
         "Left click at (640, 481)",
         {mouse(EventType::LeftMouseDown, 640.2, 480.6), mouse(EventType::LeftMouseUp, 640.2, 480.6)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixture per case, so the posted list holds only this case's events.
        EngineFixture engine;
        // Fractional coordinates make the rounding of the message visible against the unrounded
        // posted events.
        engine.platform->set_pointer({640.2, 480.6});
        // These work in any engine state: here the engine was never initialised.
        engine.platform->set_trusted(true);
        EXPECT_EQ(message_of(c.action(*engine.manager)), c.message);
        EXPECT_EQ(engine.platform->posted(), c.posted);
    }
}

TEST(PointerActions, Errors) {
    struct Case {
        const char* name;
        bool trusted;
        FakeFailures failures;
        std::string move_error;
        std::string click_error;  // with only one coordinate, so the pointer location is read
        bool quit = false;        // the application has quit: its input is closed
    };
    // Without trust, both commands fail with this same text.
    const std::string trust = "Accessibility permissions are required for native automation engine";
    // In the third case the move fails on creating its mouse event, while the click with one
    // coordinate fails first on reading the pointer position. A quit application, whose input is
    // closed, reports the same error as a missing event source.
    const Case cases[] = {
        {"permission missing", false, {}, trust, trust},
        {"no event source",
         true,
         {.event_source = true},
         "Unable to create CGEventSource",
         "Unable to create CGEventSource"},
        {"pointer location unreadable / move refused",
         true,
         {.mouse = true, .pointer_location = true},
         "Unable to create mouse event",
         "Unable to create helper event for position"},
        {"the application has quit",
         true,
         {},
         "Unable to create CGEventSource",
         "Unable to create CGEventSource",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture engine;
        engine.platform->set_trusted(c.trusted);
        engine.platform->set_failures(c.failures);
        // Input is closed before either action, so both run against an input that is already shut.
        if (c.quit) engine.manager->close_input();
        EXPECT_EQ(message_of(automation::move_mouse(*engine.manager, 1, 2)), std::unexpected(c.move_error));
        EXPECT_EQ(message_of(automation::left_click(*engine.manager, 1.0, std::nullopt)),
                  std::unexpected(c.click_error));
        // PermissionDenied is only expected for the untrusted case, since the other failures leave
        // trust granted.
        if (!c.trusted) {
            EXPECT_EQ(engine.manager->status_snapshot().state, AutomationStatus::PermissionDenied);
        }
        // No failing case posts anything, including a click whose down event never got made.
        EXPECT_TRUE(engine.platform->posted().empty());
    }
}

}  // namespace
}  // namespace pelliquart::testing
