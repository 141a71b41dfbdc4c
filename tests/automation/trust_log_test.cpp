/*
 * Checks that TrustLog logs its first accessibility answer, granted at Info or missing at Warn,
 * and after that only answers that differ from the last one, read back through LogCapture.
 */
#include "automation/trust_log.h"

#include <gtest/gtest.h>

#include "support/log_capture.h"

namespace pelliquart::testing {
namespace {

// In the last case the first answer and its two changes make three lines.
TEST(TrustLog, FirstAnswerThenOnlyChanges) {
    const CapturedRecord granted{logging::LogLevel::Info, "pelliquart_lib::automation::permissions",
                                 "Accessibility permission granted for Pelliquart"};
    const CapturedRecord missing{
        logging::LogLevel::Warn, "pelliquart_lib::automation::permissions",
        "Accessibility permission missing. Enable Pelliquart under System Settings → "
        "Privacy & Security → Accessibility"};
    struct Case {
        const char* name;
        std::vector<bool> answers;
        std::vector<CapturedRecord> lines;
    };
    const Case cases[] = {
        {"ten equal answers", std::vector<bool>(10, true), {granted}},
        {"first answer false is logged although it equals the start value", {false, false}, {missing}},
        {"each flip", {true, false, false, true, true}, {granted, missing, granted}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture and TrustLog per case keep one case's lines out of the next.
        LogCapture log;
        automation::TrustLog trust_log;
        for (const bool answer : c.answers)
            trust_log.record(answer);
        EXPECT_EQ(log.records(), c.lines);
    }
}

}  // namespace
}  // namespace pelliquart::testing
