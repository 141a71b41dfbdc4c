// Test helper: installs a logger that keeps every record it receives, at a fixed time, for the life of the
// object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "log/logger.h"

namespace pelliquart::testing {

struct CapturedRecord {
    logging::LogLevel level;
    std::string target;
    std::string message;
    friend bool operator==(const CapturedRecord&, const CapturedRecord&) = default;
};

class LogCapture {
  public:
    LogCapture() {
        auto logger =
            std::make_shared<logging::Logger>([] { return std::chrono::system_clock::time_point{}; });
        logger->add_output([this](const logging::LogRecord& record) {
            std::lock_guard lock(mutex_);
            records_.push_back({record.level, std::string(record.target), std::string(record.message)});
        });
        logging::install_logger(std::move(logger));
    }
    ~LogCapture() { logging::install_logger(nullptr); }

    std::vector<CapturedRecord> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }

    std::vector<std::string> messages() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> messages;
        for (const auto& record : records_)
            messages.push_back(record.message);
        return messages;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<CapturedRecord> records_;
};

}  // namespace pelliquart::testing
