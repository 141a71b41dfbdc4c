// Keyboard accelerators written in the menu library's notation ("CmdOrCtrl+Shift+,"): modifiers joined by
// "+", then the key. On this desktop CmdOrCtrl is the Control key.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace pelliquart::shell {

struct Accelerator {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    std::string key;  // one character ("," or "1"), or a key name ("F5", "Delete")
    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

}  // namespace pelliquart::shell
