#include "log/logger.h"

#include <atomic>

#include "log/log_line.h"

namespace pelliquart::logging {

namespace {

std::atomic<std::shared_ptr<Logger>> global_logger;

// Set while this thread runs the outputs, so that an output that logs cannot deadlock on the logger's lock.
thread_local bool writing_record = false;

}  // namespace

Logger::Logger(LogClock clock) : clock_(std::move(clock)) {}

void Logger::add_output(LogOutput output) {
    std::lock_guard lock(mutex_);
    outputs_.push_back(std::move(output));
}

void Logger::write(LogLevel level, std::string_view target, std::string_view message) {
    if (!level_enabled(level) || writing_record) return;
    const std::string line = format_log_line(clock_(), target, level, message);
    const LogRecord record{level, target, message, line};
    std::lock_guard lock(mutex_);
    writing_record = true;
    for (const auto& output : outputs_)
        output(record);
    writing_record = false;
}

void install_logger(std::shared_ptr<Logger> logger) {
    global_logger.store(std::move(logger));
}

std::shared_ptr<Logger> installed_logger() {
    return global_logger.load();
}

}  // namespace pelliquart::logging
