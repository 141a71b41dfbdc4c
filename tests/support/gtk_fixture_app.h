// Test helper: the GTK fixture application (a text field and a counting button) as a child of the test, and
// the layout it announces once its window is up. The test target defines PELLIQUART_GTK_FIXTURE, the
// fixture's path.
#pragma once

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/input_event.h"
#include "support/line_child.h"

namespace pelliquart::testing {

class FixtureApp : public LineChild {
  public:
    // `options`: the fixture's own, such as "--button-offset" "60". `program`: another fixture of the same
    // layout, such as the GTK 4 one. `with_input`: the test talks to it through its standard input.
    explicit FixtureApp(std::vector<std::string> options = {}, const char* program = PELLIQUART_GTK_FIXTURE,
                        bool with_input = false)
        : LineChild(with_program(std::move(options), program), {}, with_input) {}

  private:
    static std::vector<std::string> with_program(std::vector<std::string> options, const char* program) {
        options.insert(options.begin(), program);
        return options;
    }
};

struct FixtureLayout {
    unsigned long window = 0;
    platform::Point entry;
    platform::Point button;
    std::optional<platform::Point> twin;  // the greyed-out button of the same name, with "--disabled-twin"
};

// A toolkit's first window may take seconds to show on a loaded machine (a GTK 4 one under the thread checker
// took over ten): the wait is for the fixture's word, bounded only against a fixture that never comes up.
inline constexpr std::chrono::seconds fixture_start_patience{40};

inline std::optional<FixtureLayout> wait_until_ready(FixtureApp& app) {
    auto line = app.wait_for("ready ", fixture_start_patience);
    if (!line) return std::nullopt;
    std::istringstream words(line->substr(6));
    FixtureLayout layout;
    words >> layout.window >> layout.entry.x >> layout.entry.y >> layout.button.x >> layout.button.y;
    if (!words) return std::nullopt;
    platform::Point twin;
    if (words >> twin.x >> twin.y) layout.twin = twin;
    return layout;
}

}  // namespace pelliquart::testing
