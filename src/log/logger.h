// The process's logger: one record goes, as one line, to each output in the order they were added.
// Outputs never call back into the logger; a record written from inside an output is dropped.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_level.h"

namespace pelliquart::logging {

struct LogRecord {
    LogLevel level;
    std::string_view target;
    std::string_view message;
    std::string_view line;  // the formatted line, without a line break
};

using LogOutput = std::function<void(const LogRecord& record)>;
using LogClock = std::function<std::chrono::system_clock::time_point()>;

class Logger {
  public:
    explicit Logger(LogClock clock = [] { return std::chrono::system_clock::now(); });

    void add_output(LogOutput output);

    // Formats and writes one record when its level is enabled. Safe from any thread.
    void write(LogLevel level, std::string_view target, std::string_view message);

  private:
    LogClock clock_;
    std::mutex mutex_;  // keeps each line whole and in the same order on every output
    std::vector<LogOutput> outputs_;
};

// The logger that the free functions of log.h write to; none at first, so records are dropped.
void install_logger(std::shared_ptr<Logger> logger);
std::shared_ptr<Logger> installed_logger();

}  // namespace pelliquart::logging
