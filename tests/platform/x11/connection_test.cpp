// The capture connections of the platform against the X server of tests/support/run_in_x_session.sh: a pair
// that may not serve another capture is closed, and only while no capture holds a pair, since RECORD's client
// library keeps one list of connections for the whole process, which a close changes under any request.
#include <gtest/gtest.h>

#include "platform/x11/private/connection.h"

#include <filesystem>
#include <iterator>
#include <optional>

namespace pelliquart::platform::x11 {
namespace {

std::size_t open_descriptors() {
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return std::size_t(std::distance(begin(entries), end(entries)));
}

TEST(CaptureConnections, APairThatCannotServeAgainIsClosedOnceNoCaptureHoldsOne) {
    constexpr std::size_t spent = 10;
    struct Case {
        const char* name;
        bool another_capture_runs;  // and holds its pair while the spent ones come back
    };
    const Case cases[] = {
        {"no other capture: each closes as it comes back", false},
        {"another capture runs: they close when it ends", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto poster = open_poster_connection("");
        ASSERT_TRUE(poster.has_value()) << poster.error();
        std::optional<CaptureDisplays> running;
        if (test.another_capture_runs) {
            auto pair = take_capture_displays(**poster);
            ASSERT_TRUE(pair.has_value()) << pair.error();
            running = *pair;
        }
        const auto before = open_descriptors();
        for (std::size_t round = 0; round < spent; ++round) {
            auto pair = take_capture_displays(**poster);
            ASSERT_TRUE(pair.has_value()) << pair.error();
            give_back_capture_displays(**poster, *pair, false);
        }
        if (running) {
            EXPECT_EQ(open_descriptors(), before + 2 * spent);
            // It ends cleanly: its pair serves the next capture.
            give_back_capture_displays(**poster, *running, true);
        }
        EXPECT_EQ(open_descriptors(), before);
    }
}

}  // namespace
}  // namespace pelliquart::platform::x11
