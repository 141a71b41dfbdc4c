// Builds the script that delivers an event to a page.
#include "config/bridge_names.h"

#include <fmt/format.h>

namespace pelliquart {

std::string event_delivery_script(std::string_view event_name, const nlohmann::json& payload) {
    const auto name = nlohmann::json(std::string(event_name))
                          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto value = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return fmt::format("window.{0} && window.{0}({1}, {2});", bridge_event_receiver_name, name, value);
}

}  // namespace pelliquart
