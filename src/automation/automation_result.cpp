/*
 * Turns an AutomationResult into its three outward forms: a JSON object for events, a diagnostic
 * text, and the answer a command gives. Each form is built from the record alone, and none of them
 * changes it.
 */
#include "automation/automation_result.h"

#include <fmt/format.h>

#include "model/debug_text.h"
#include "model/json_writer.h"

namespace pelliquart::automation {

AutomationResult automation_result_success(std::string message, std::optional<std::string> data_json) {
    return AutomationResult{true, std::move(message), std::nullopt, std::move(data_json)};
}

std::string automation_result_to_value(const AutomationResult& result) {
    std::string out;
    JsonWriter writer(out);
    writer.begin_object();
    writer.plain_key("success");
    writer.boolean(result.success);
    writer.plain_key("message");
    writer.string(result.message);
    writer.plain_key("error");
    if (result.error) {
        writer.string(*result.error);
    } else {
        writer.null();
    }
    writer.plain_key("data");
    if (result.data_json) {
        // Written raw, not as a string, because data_json already holds one JSON text; its object
        // members keep the order they were written in.
        writer.raw(*result.data_json);
    } else {
        writer.null();
    }
    writer.end_object();
    return out;
}

std::string fmt_automation_result(const AutomationResult& result) {
    // Doubled braces print literal braces. The data is shown unquoted inside Some(...), or as
    // None.
    return fmt::format("AutomationResult {{ success: {}, message: {}, error: {}, data: {} }}", result.success,
                       debug_quoted(result.message), debug_optional(result.error),
                       result.data_json ? fmt::format("Some({})", *result.data_json) : std::string("None"));
}

std::expected<std::string, std::string> automation_result_answer(const AutomationResult& result) {
    // A success answers its message even when error is also set. A failure answers its error text,
    // or "Unknown error" when there is none, and never its message.
    if (result.success) return result.message;
    return std::unexpected(result.error.value_or("Unknown error"));
}

}  // namespace pelliquart::automation
