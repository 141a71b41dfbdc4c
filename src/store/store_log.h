// Where the store's own log lines go. The application binds this to its logger with the target
// `pelliquart_lib`; an empty sink drops the lines.
#pragma once

#include <functional>
#include <string_view>

namespace pelliquart {

enum class StoreLogLevel { Error, Warn, Info, Debug };

using StoreLog = std::function<void(StoreLogLevel level, std::string_view message)>;

inline void store_log(const StoreLog& log, StoreLogLevel level, std::string_view message) {
    if (log) log(level, message);
}

}  // namespace pelliquart
