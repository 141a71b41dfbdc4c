// The key position table. Where a US PC keyboard has a key that a Mac keyboard lacks, the key takes the Mac
// key at the same place (Insert is Help, Print Screen, Scroll Lock and Pause are F13 to F15, Num Lock is
// keypad Clear).
#include "platform/x11/key_codes.h"

#include <array>

#include "platform/input_event.h"

namespace pelliquart::platform::x11 {
namespace {

// X key code = evdev code + 8.
constexpr std::uint8_t evdev(int code) {
    return static_cast<std::uint8_t>(code + 8);
}

constexpr std::array table{
    // Letters.
    KeyCodePair{evdev(30), 0x00},  // A
    KeyCodePair{evdev(31), 0x01},  // S
    KeyCodePair{evdev(32), 0x02},  // D
    KeyCodePair{evdev(33), 0x03},  // F
    KeyCodePair{evdev(35), 0x04},  // H
    KeyCodePair{evdev(34), 0x05},  // G
    KeyCodePair{evdev(44), 0x06},  // Z
    KeyCodePair{evdev(45), 0x07},  // X
    KeyCodePair{evdev(46), 0x08},  // C
    KeyCodePair{evdev(47), 0x09},  // V
    KeyCodePair{evdev(86), 0x0A},  // the key between left Shift and Z on ISO boards
    KeyCodePair{evdev(48), 0x0B},  // B
    KeyCodePair{evdev(16), 0x0C},  // Q
    KeyCodePair{evdev(17), 0x0D},  // W
    KeyCodePair{evdev(18), 0x0E},  // E
    KeyCodePair{evdev(19), 0x0F},  // R
    KeyCodePair{evdev(21), 0x10},  // Y
    KeyCodePair{evdev(20), 0x11},  // T
    // Digits and punctuation.
    KeyCodePair{evdev(2), 0x12},   // 1
    KeyCodePair{evdev(3), 0x13},   // 2
    KeyCodePair{evdev(4), 0x14},   // 3
    KeyCodePair{evdev(5), 0x15},   // 4
    KeyCodePair{evdev(7), 0x16},   // 6
    KeyCodePair{evdev(6), 0x17},   // 5
    KeyCodePair{evdev(13), 0x18},  // =
    KeyCodePair{evdev(10), 0x19},  // 9
    KeyCodePair{evdev(8), 0x1A},   // 7
    KeyCodePair{evdev(12), 0x1B},  // -
    KeyCodePair{evdev(9), 0x1C},   // 8
    KeyCodePair{evdev(11), 0x1D},  // 0
    KeyCodePair{evdev(27), 0x1E},  // ]
    KeyCodePair{evdev(24), 0x1F},  // O
    KeyCodePair{evdev(22), 0x20},  // U
    KeyCodePair{evdev(26), 0x21},  // [
    KeyCodePair{evdev(23), 0x22},  // I
    KeyCodePair{evdev(25), 0x23},  // P
    KeyCodePair{evdev(28), 0x24},  // Return
    KeyCodePair{evdev(38), 0x25},  // L
    KeyCodePair{evdev(36), 0x26},  // J
    KeyCodePair{evdev(40), 0x27},  // '
    KeyCodePair{evdev(37), 0x28},  // K
    KeyCodePair{evdev(39), 0x29},  // ;
    KeyCodePair{evdev(43), 0x2A},  // backslash
    KeyCodePair{evdev(51), 0x2B},  // ,
    KeyCodePair{evdev(53), 0x2C},  // /
    KeyCodePair{evdev(49), 0x2D},  // N
    KeyCodePair{evdev(50), 0x2E},  // M
    KeyCodePair{evdev(52), 0x2F},  // .
    KeyCodePair{evdev(15), 0x30},  // Tab
    KeyCodePair{evdev(57), 0x31},  // Space
    KeyCodePair{evdev(41), 0x32},  // `
    KeyCodePair{evdev(14), 0x33},  // Backspace (Delete on a Mac)
    KeyCodePair{evdev(1), 0x35},   // Escape
    // Modifiers.
    KeyCodePair{evdev(126), 0x36},  // right Super (right Command)
    KeyCodePair{evdev(125), 0x37},  // left Super (Command)
    KeyCodePair{evdev(42), 0x38},   // left Shift
    KeyCodePair{evdev(58), 0x39},   // Caps Lock
    KeyCodePair{evdev(56), 0x3A},   // left Alt (Option)
    KeyCodePair{evdev(29), 0x3B},   // left Control
    KeyCodePair{evdev(54), 0x3C},   // right Shift
    KeyCodePair{evdev(100), 0x3D},  // right Alt (right Option)
    KeyCodePair{evdev(97), 0x3E},   // right Control
    // Keypad.
    KeyCodePair{evdev(83), 0x41},   // keypad .
    KeyCodePair{evdev(55), 0x43},   // keypad *
    KeyCodePair{evdev(78), 0x45},   // keypad +
    KeyCodePair{evdev(69), 0x47},   // Num Lock (keypad Clear)
    KeyCodePair{evdev(98), 0x4B},   // keypad /
    KeyCodePair{evdev(96), 0x4C},   // keypad Enter
    KeyCodePair{evdev(74), 0x4E},   // keypad -
    KeyCodePair{evdev(117), 0x51},  // keypad =
    KeyCodePair{evdev(82), 0x52},   // keypad 0
    KeyCodePair{evdev(79), 0x53},   // keypad 1
    KeyCodePair{evdev(80), 0x54},   // keypad 2
    KeyCodePair{evdev(81), 0x55},   // keypad 3
    KeyCodePair{evdev(75), 0x56},   // keypad 4
    KeyCodePair{evdev(76), 0x57},   // keypad 5
    KeyCodePair{evdev(77), 0x58},   // keypad 6
    KeyCodePair{evdev(71), 0x59},   // keypad 7
    KeyCodePair{evdev(72), 0x5B},   // keypad 8
    KeyCodePair{evdev(73), 0x5C},   // keypad 9
    // Media keys.
    KeyCodePair{evdev(115), 0x48},  // volume up
    KeyCodePair{evdev(114), 0x49},  // volume down
    KeyCodePair{evdev(113), 0x4A},  // mute
    // Function keys.
    KeyCodePair{evdev(59), 0x7A},   // F1
    KeyCodePair{evdev(60), 0x78},   // F2
    KeyCodePair{evdev(61), 0x63},   // F3
    KeyCodePair{evdev(62), 0x76},   // F4
    KeyCodePair{evdev(63), 0x60},   // F5
    KeyCodePair{evdev(64), 0x61},   // F6
    KeyCodePair{evdev(65), 0x62},   // F7
    KeyCodePair{evdev(66), 0x64},   // F8
    KeyCodePair{evdev(67), 0x65},   // F9
    KeyCodePair{evdev(68), 0x6D},   // F10
    KeyCodePair{evdev(87), 0x67},   // F11
    KeyCodePair{evdev(88), 0x6F},   // F12
    KeyCodePair{evdev(99), 0x69},   // Print Screen (F13)
    KeyCodePair{evdev(70), 0x6B},   // Scroll Lock (F14)
    KeyCodePair{evdev(119), 0x71},  // Pause (F15)
    KeyCodePair{evdev(186), 0x6A},  // F16
    KeyCodePair{evdev(187), 0x40},  // F17
    KeyCodePair{evdev(188), 0x4F},  // F18
    KeyCodePair{evdev(189), 0x50},  // F19
    KeyCodePair{evdev(190), 0x5A},  // F20
    // Navigation.
    KeyCodePair{evdev(127), 0x6E},  // Menu (contextual menu)
    KeyCodePair{evdev(110), 0x72},  // Insert (Help)
    KeyCodePair{evdev(102), 0x73},  // Home
    KeyCodePair{evdev(104), 0x74},  // Page Up
    KeyCodePair{evdev(111), 0x75},  // Delete (forward delete)
    KeyCodePair{evdev(107), 0x77},  // End
    KeyCodePair{evdev(109), 0x79},  // Page Down
    KeyCodePair{evdev(105), 0x7B},  // Left
    KeyCodePair{evdev(106), 0x7C},  // Right
    KeyCodePair{evdev(108), 0x7D},  // Down
    KeyCodePair{evdev(103), 0x7E},  // Up
};

constexpr std::uint16_t mac_fn_key = 0x3F;
constexpr std::uint16_t mac_caps_lock_key = 0x39;

}  // namespace

std::span<const KeyCodePair> key_code_table() {
    return table;
}

std::optional<std::uint16_t> mac_key_code_from_x(std::uint8_t x_key_code) {
    for (const auto& pair : table) {
        if (pair.x_key_code == x_key_code) return pair.mac_key_code;
    }
    return std::nullopt;
}

std::optional<std::uint8_t> x_key_code_from_mac(std::uint16_t mac_key_code) {
    for (const auto& pair : table) {
        if (pair.mac_key_code == mac_key_code) return pair.x_key_code;
    }
    return std::nullopt;
}

bool is_mac_modifier_key(std::uint16_t mac_key_code) {
    return mac_key_code >= 0x36 && mac_key_code <= mac_fn_key;
}

std::uint64_t mac_modifier_flag(std::uint16_t mac_key_code) {
    switch (mac_key_code) {
        case 0x36:
        case 0x37:
            return flags::command;
        case 0x38:
        case 0x3C:
            return flags::shift;
        case 0x3A:
        case 0x3D:
            return flags::alternate;
        case 0x3B:
        case 0x3E:
            return flags::control;
        case mac_fn_key:
            return flags::secondary_function;
        case mac_caps_lock_key:
        default:
            return 0;
    }
}

}  // namespace pelliquart::platform::x11
