// The AT-SPI backend where a lookup finds nothing: "nothing is there" only when every call of the lookup was
// answered, "no answer" when one was not. The test stands in for the desktop's accessibility services on the
// session bus of tests/support/run_in_x_session.sh: its bus launcher names that bus as the accessibility bus,
// and its registry lists no application, at once or too late.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/x11/atspi_accessibility.h"
#include "support/fake_bus_service.h"

namespace pelliquart::platform::x11 {
namespace {

using namespace std::chrono_literals;
using testing::FakeBusService;

constexpr const char* launcher_interface = R"xml(<node><interface name="org.a11y.Bus">
  <method name="GetAddress"><arg type="s" direction="out"/></method></interface></node>)xml";
constexpr const char* accessible_interface = R"xml(<node><interface name="org.a11y.atspi.Accessible">
  <method name="GetChildren"><arg type="a(so)" direction="out"/></method></interface></node>)xml";

// Guards against a lookup that reads its count of unanswered calls wrongly: taking a registry that hung for
// an empty screen (a recording would then keep a click on nothing instead of asking again), taking an empty
// screen for a hung registry, or failing at the read itself (the sanitized build's click-capture thread did).
TEST(AtspiNoAnswer, NothingFoundIsNoAnswerOnlyWhereACallWentUnanswered) {
    gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(session, nullptr);
    const std::string address = session;
    g_free(session);
    FakeBusService launcher("", "org.a11y.Bus", "/org/a11y/bus", launcher_interface,
                            [&](const std::string&) { return g_variant_new("(s)", address.c_str()); });
    std::atomic<bool> registry_hangs = false;
    FakeBusService registry("", "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                            accessible_interface, [&](const std::string&) {
                                // Longer than the backend waits for any call.
                                if (registry_hangs) std::this_thread::sleep_for(1500ms);
                                return g_variant_new("(@a(so))",
                                                     g_variant_new_array(G_VARIANT_TYPE("(so)"), nullptr, 0));
                            });
    auto opened = open_atspi_accessibility();
    ASSERT_TRUE(opened) << opened.error();
    auto& accessibility = **opened;

    struct Case {
        const char* name;
        bool registry_hangs;
        bool no_answer;
    };
    const Case cases[] = {
        {"every call answered", false, false},
        {"the registry did not answer", true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        registry_hangs = test.registry_hangs;
        // On a thread of its own, as a recording's click capture asks.
        const auto found = std::async(std::launch::async, [&] {
                               return accessibility.describe_element_at_point({5, 5}, 10, {});
                           }).get();
        if (test.no_answer) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_FALSE(found->has_value());
    }
}

}  // namespace
}  // namespace pelliquart::platform::x11
