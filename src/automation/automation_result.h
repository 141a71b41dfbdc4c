// The result record of the engine's operations and the payload of the recording events.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace pelliquart::automation {

struct AutomationResult {
    bool success = true;
    std::string message;
    std::optional<std::string> error;
    // One complete JSON text, so that objects keep the member order they were written in.
    std::optional<std::string> data_json;
    friend bool operator==(const AutomationResult&, const AutomationResult&) = default;
};

AutomationResult automation_result_success(std::string message, std::optional<std::string> data_json = {});

// {"success":…,"message":…,"error":…,"data":…}: all four keys, always, in this order.
std::string automation_result_to_value(const AutomationResult& result);

// The diagnostic form: the record's name and its four members in order.
std::string fmt_automation_result(const AutomationResult& result);

// What a command answers for a result: the message, or the error text ("Unknown error" when there is none).
std::expected<std::string, std::string> automation_result_answer(const AutomationResult& result);

}  // namespace pelliquart::automation
