// Physical key positions: X key codes (evdev code + 8, as the X server's evdev keymap numbers them) to macOS
// virtual key codes and back. Pure tables; no X connection is needed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace pelliquart::platform::x11 {

struct KeyCodePair {
    std::uint8_t x_key_code;
    std::uint16_t mac_key_code;
};

// Every mapped key of a US keyboard with its keypad, one row per key.
std::span<const KeyCodePair> key_code_table();

std::optional<std::uint16_t> mac_key_code_from_x(std::uint8_t x_key_code);
std::optional<std::uint8_t> x_key_code_from_mac(std::uint16_t mac_key_code);

// macOS modifier keys (Command, Shift, Option, Control on either side, Caps Lock, Fn): their presses and
// releases are reported as flag changes, not as key downs and ups.
bool is_mac_modifier_key(std::uint16_t mac_key_code);

// The flag mask that a modifier key holds while it is down; 0 for Caps Lock and for keys that are no
// modifier.
std::uint64_t mac_modifier_flag(std::uint16_t mac_key_code);

}  // namespace pelliquart::platform::x11
