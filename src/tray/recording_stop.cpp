/*
 * Supplies the stop a build without the recorder plugs into the tray, which always fails.
 */
#include "tray/recording_stop.h"

namespace pelliquart::tray {

std::expected<std::string, std::string> stop_without_recorder() {
    return std::unexpected(std::string("No active recording session"));
}

}  // namespace pelliquart::tray
