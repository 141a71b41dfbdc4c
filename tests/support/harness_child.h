// Test helper: the command harness (the back end on the headless shell) as a child of the test, with a data
// folder of the test's own. The test target defines PELLIQUART_HARNESS, the harness's path.
#pragma once

#include <chrono>
#include <optional>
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
    // Waits for a log record whose text holds `text`, passing over the lines before it: a test waits on what
    // the back end tells, not for a time. Nothing when none came within `patience`.
    std::optional<std::string> logged(const std::string& text,
                                      std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            auto line = child_.wait_for(R"({"event":"log://log")", left);
            if (!line) return std::nullopt;
            if (line->find(text) != std::string::npos) return line;
        }
    }
    std::string call(const std::string& command, const Json& arguments = Json::object()) {
        send(command, arguments);
        return answer();
    }

  private:
    LineChild child_;
};

}  // namespace pelliquart::testing
