/*
 * Checks that event_delivery_script wraps an event in a call to window.__pelliquartReceiveEvent,
 * guarded by a check that the function exists. The name and payload are written as JSON, so
 * quotes, newlines and closing script tags inside either stay data.
 */
#include "config/bridge_names.h"

#include <gtest/gtest.h>

namespace pelliquart {
namespace {

TEST(EventDeliveryScript, WritesNameAndPayloadAsJsonSoNoTextEscapesTheCall) {
    struct Case {
        const char* event;
        nlohmann::json payload;
        const char* expected;
    };
    // Object keys come out sorted, body before title, and a null payload is written as null rather
    // than dropped.
    const Case cases[] = {
        {"run-progress",
         {{"completed", 2}},
         R"(window.__pelliquartReceiveEvent && window.__pelliquartReceiveEvent("run-progress", {"completed":2});)"},
        {"mini-player-toggled-off", nullptr,
         R"(window.__pelliquartReceiveEvent && window.__pelliquartReceiveEvent("mini-player-toggled-off", null);)"},
        {"app-notification",
         {{"title", "\"); alert(1); (\""}, {"body", "</script>"}},
         R"(window.__pelliquartReceiveEvent && window.__pelliquartReceiveEvent("app-notification", {"body":"</script>","title":"\"); alert(1); (\""});)"},
        {"odd\"name", "line\nbreak",
         R"(window.__pelliquartReceiveEvent && window.__pelliquartReceiveEvent("odd\"name", "line\nbreak");)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_EQ(event_delivery_script(c.event, c.payload), c.expected);
    }
}

}  // namespace
}  // namespace pelliquart
