// Whether the tray currently shows the recording state: shared by type, read and written only by the tray's
// own update.
#pragma once

#include <atomic>

namespace pelliquart::tray {

struct TrayState {
    std::atomic<bool> recording{false};
};

}  // namespace pelliquart::tray
