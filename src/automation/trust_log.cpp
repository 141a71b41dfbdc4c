/*
 * Logs the accessibility trust answers passed in: the first one, then only changes.
 */
#include "automation/trust_log.h"

#include "log/log.h"

namespace pelliquart::automation {
namespace {
constexpr std::string_view permissions_target = "pelliquart_lib::automation::permissions";
}

void TrustLog::record(bool trusted) {
    const bool previous = last_.exchange(trusted);
    const bool was_logged = logged_once_.exchange(true);
    // The first call always logs, since logged_once_ starts false. Later calls log only a change:
    // true, true, false logs granted, then missing.
    if (was_logged && previous == trusted) return;
    if (trusted) {
        logging::info(permissions_target, "Accessibility permission granted for Pelliquart");
    } else {
        logging::warn(permissions_target,
                      "Accessibility permission missing. Enable Pelliquart under System Settings → Privacy & "
                      "Security → Accessibility");
    }
}

void log_accessibility_trust_change(bool trusted) {
    // A function-local static, initialised once however many threads call.
    static TrustLog process_log;
    process_log.record(trusted);
}

}  // namespace pelliquart::automation
