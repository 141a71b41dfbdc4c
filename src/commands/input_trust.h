// The input trust as every command asks for it: the engine's query, made on the main thread and written to
// the trust-change log. The engine provides it at set-up; the commands of other subsystems take it from
// managed state, so that no caller reads the trust on its own and bypasses the log.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace pelliquart {

struct InputTrustQuery {
    // Blocks until the main thread has answered: call it off the workers. The error is the query's own text.
    std::function<std::expected<bool, std::string>()> ask;
};

}  // namespace pelliquart
