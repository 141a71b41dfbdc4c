#include "app/single_copy.h"

#include "log/lib_target.h"
#include "log/log.h"

namespace pelliquart {

StartDecision decide_single_copy(const SingleCopyPorts& ports, std::chrono::milliseconds limit) {
    const auto deadline = ports.now() + limit;
    bool told_waiting = false;
    for (;;) {
        const auto name = ports.request_name();
        if (name.request == shell::NameRequest::Owned) return StartDecision::Run;
        if (name.request == shell::NameRequest::NoBus) {
            logging::warn(lib_target,
                          "No session bus ({}): this copy runs without looking for another running copy",
                          name.detail);
            return StartDecision::RunUnguarded;
        }
        const auto present = ports.ask_holder_to_present();
        switch (present.request) {
            case shell::PresentRequest::Presented:
                logging::info(lib_target,
                              "Pelliquart is already running: its main window was brought forward, and this "
                              "launch ends");
                return StartDecision::EndPresented;
            case shell::PresentRequest::Unanswered:
                logging::error(lib_target,
                               "Pelliquart is already running but did not answer ({}): this launch ends",
                               present.detail);
                return StartDecision::EndHolderSilent;
            case shell::PresentRequest::Refused:
            case shell::PresentRequest::HolderGone:
                // Ending, or not serving yet: asked again until it answers or lets go of the name.
                break;
        }
        if (ports.now() >= deadline) {
            logging::error(lib_target,
                           "Pelliquart is already running and did not end within {} s ({}): this launch ends",
                           std::chrono::duration_cast<std::chrono::seconds>(limit).count(), present.detail);
            return StartDecision::EndHolderSilent;
        }
        // The bus lets go of a leaving holder's name before it tells the holder's callers: free now.
        if (present.request == shell::PresentRequest::HolderGone) continue;
        if (!told_waiting) {
            logging::info(lib_target,
                          "Pelliquart is already running but cannot bring its window forward now ({}): this "
                          "launch waits until it does or ends",
                          present.detail);
            told_waiting = true;
        }
        ports.pause(holder_look_interval);
    }
}

}  // namespace pelliquart
