// Test helper: the command harness (the back end on the headless shell) as a child of the test, with a data
// folder of the test's own. The test target defines PELLIQUART_HARNESS, the harness's path.
#pragma once

#include <chrono>
#include <string>

#include "model/json.h"
#include "support/line_child.h"
#include "support/temporary_directory.h"

namespace pelliquart::testing {

// The harness as a child: one command line in, its answer line out (emitted events are passed over).
class Harness {
  public:
    explicit Harness(const TemporaryDirectory& data)
        : child_({PELLIQUART_HARNESS}, {{"XDG_DATA_HOME", data.path().string()}}, true) {}

    void send(const std::string& command, const Json& arguments = Json::object()) {
        child_.write_line(Json{{"cmd", command}, {"args", arguments}}.dump());
    }
    std::string answer(std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            auto line = child_.wait_for("{", patience);
            if (!line) break;
            if (!line->starts_with(R"({"event")")) return *line;
        }
        return "(no answer)";
    }
    std::string call(const std::string& command, const Json& arguments = Json::object()) {
        send(command, arguments);
        return answer();
    }

  private:
    LineChild child_;
};

}  // namespace pelliquart::testing
