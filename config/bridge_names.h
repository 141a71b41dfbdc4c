// Names shared by the native bridge and the page-side bridge module (web/src/bridge.ts); both must change
// together.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelliquart {

// The WebKit script message handler (registered with reply) that carries every invocation. A page posts the
// JSON text
// {"cmd": <command or shell operation>, "args": <object>}; the reply is the result as JSON text, or an error
// message that rejects the page's promise with that text.
inline constexpr std::string_view bridge_message_handler_name = "pelliquart";

// The page-global function through which events reach a page: <name>(event name, payload).
inline constexpr std::string_view bridge_event_receiver_name = "__pelliquartReceiveEvent";

// Script to evaluate in a view to deliver one event. Both values are written as JSON, so no text from the
// payload can end the call early; a page that has not loaded its bridge yet ignores the event.
std::string event_delivery_script(std::string_view event_name, const nlohmann::json& payload);

}  // namespace pelliquart
