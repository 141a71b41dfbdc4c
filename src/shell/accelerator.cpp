/*
 * Parses an accelerator text into a key and modifier flags. The text is split at every '+', and
 * the last part becomes the key. Each earlier part must be one of the listed modifier spellings,
 * several of which set the same flag. An error comes back as a message that quotes the whole text.
 */
#include "shell/accelerator.h"

#include <fmt/format.h>

#include <vector>

namespace pelliquart::shell {

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Splitting "Ctrl+Shift+," gives "Ctrl", "Shift" and ","; a text with no '+' gives one part,
    // which is then the key.
    for (;;) {
        const auto plus = text.find('+', start);
        if (plus == std::string_view::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, plus - start));
        start = plus + 1;
    }
    // "Ctrl++" names the plus key itself: the split leaves two empty parts at the end.
    if (parts.size() >= 3 && parts.back().empty() && parts[parts.size() - 2].empty()) {
        parts.pop_back();
        parts.back() = "+";
    }
    // An empty text gives the single part "", and "Ctrl+" gives "Ctrl" and "". Both leave an empty
    // key and are refused.
    if (parts.back().empty()) return std::unexpected(fmt::format("accelerator without a key: \"{}\"", text));

    Accelerator accelerator;
    accelerator.key = std::string(parts.back());
    parts.pop_back();
    // A modifier given twice only sets its flag again; it is not refused.
    for (auto modifier : parts) {
        if (modifier == "CmdOrCtrl" || modifier == "CommandOrControl" || modifier == "Ctrl" ||
            modifier == "Control") {
            accelerator.control = true;
        } else if (modifier == "Shift") {
            accelerator.shift = true;
        } else if (modifier == "Alt" || modifier == "Option") {
            accelerator.alt = true;
        } else if (modifier == "Super" || modifier == "Cmd" || modifier == "Command" || modifier == "Meta") {
            accelerator.super = true;
        } else {
            return std::unexpected(
                fmt::format("unknown modifier \"{}\" in accelerator \"{}\"", modifier, text));
        }
    }
    return accelerator;
}

}  // namespace pelliquart::shell
