// The key position table between X key codes and macOS virtual key codes.
#include "platform/x11/key_codes.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/input_event.h"

namespace pelliquart::platform::x11 {
namespace {

// Each table row must come back through both lookups, so a code that another row also claims makes
// this test fail.
TEST(KeyCodes, EveryRowRoundTripsInBothDirections) {
    for (const auto& row : key_code_table()) {
        SCOPED_TRACE(testing::Message() << "x " << int(row.x_key_code) << " mac " << row.mac_key_code);
        EXPECT_EQ(mac_key_code_from_x(row.x_key_code), row.mac_key_code);
        EXPECT_EQ(x_key_code_from_mac(row.mac_key_code), row.x_key_code);
    }
}

TEST(KeyCodes, NoKeyAppearsTwiceOnEitherSide) {
    std::set<int> x_codes;
    std::set<int> mac_codes;
    for (const auto& row : key_code_table()) {
        // std::set::insert returns false in .second for a code it already holds, so a repeated
        // code on either side fails here and names that code.
        EXPECT_TRUE(x_codes.insert(row.x_key_code).second) << "x " << int(row.x_key_code);
        EXPECT_TRUE(mac_codes.insert(row.mac_key_code).second) << "mac " << row.mac_key_code;
    }
}

// Only the mac-to-X direction is checked: each listed virtual key code must have some X key, while
// codes such as 52 and 63 are left out.
TEST(KeyCodes, EveryKeyOfTheUsLayoutIsMapped) {
    std::vector<std::uint16_t> wanted;
    // Letters, digits, punctuation, Return, Tab, space, Backspace.
    for (std::uint16_t code = 0; code <= 51; ++code)
        wanted.push_back(code);
    for (std::uint16_t code : {53, 54, 55, 56, 57, 58, 59, 60, 61, 62})
        wanted.push_back(code);  // Esc, modifiers
    for (std::uint16_t code : {115, 116, 117, 119, 121, 123, 124, 125, 126})
        wanted.push_back(code);  // navigation
    // The function keys: per the known positions below, 122 is F1 and 111 is F12, so their mac
    // codes are not in order.
    for (std::uint16_t code : {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111})
        wanted.push_back(code);
    for (std::uint16_t code : {65, 67, 69, 71, 75, 76, 78, 81, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92}) {
        wanted.push_back(code);  // keypad
    }
    for (auto code : wanted)
        EXPECT_TRUE(x_key_code_from_mac(code).has_value()) << "mac " << code;
}

// Checks only the X-to-mac direction; the round-trip test covers the reverse for every row of the
// table.
TEST(KeyCodes, KnownPositions) {
    struct Case {
        std::uint8_t x;
        std::uint16_t mac;
        const char* key;
    };
    const Case cases[] = {
        {38, 0, "A"},         {9, 53, "Escape"},     {36, 36, "Return"},   {22, 51, "Backspace"},
        {119, 117, "Delete"}, {113, 123, "Left"},    {111, 126, "Up"},     {67, 122, "F1"},
        {96, 111, "F12"},     {133, 55, "Super_L"},  {134, 54, "Super_R"}, {64, 58, "Alt_L"},
        {108, 61, "Alt_R"},   {37, 59, "Control_L"}, {50, 56, "Shift_L"},  {66, 57, "Caps_Lock"},
        {84, 87, "KP_5"},     {104, 76, "KP_Enter"}, {65, 49, "space"},    {49, 50, "grave"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(mac_key_code_from_x(c.x), c.mac);
    }
}

// X codes 0 and 255 and mac code 0xFFFF lie outside the table, so each lookup gives std::nullopt
// instead of a code.
TEST(KeyCodes, UnmappedCodesHaveNoCounterpart) {
    EXPECT_EQ(mac_key_code_from_x(0), std::nullopt);
    EXPECT_EQ(mac_key_code_from_x(255), std::nullopt);
    EXPECT_EQ(x_key_code_from_mac(0x3F), std::nullopt);  // Fn has no X key
    EXPECT_EQ(x_key_code_from_mac(0xFFFF), std::nullopt);
}

// The left and right keys of each modifier share one flag, so 55 and 54 both give command. Caps
// Lock (57) counts as a modifier yet carries no flag. Escape (53) and A (0) are neither a modifier
// nor flagged.
TEST(KeyCodes, ModifierKeysAndTheirFlags) {
    struct Case {
        std::uint16_t mac;
        bool modifier;
        std::uint64_t flag;
    };
    const Case cases[] = {
        {55, true, flags::command},
        {54, true, flags::command},
        {56, true, flags::shift},
        {60, true, flags::shift},
        {58, true, flags::alternate},
        {61, true, flags::alternate},
        {59, true, flags::control},
        {62, true, flags::control},
        {63, true, flags::secondary_function},
        {57, true, 0},
        {53, false, 0},
        {0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mac);
        EXPECT_EQ(is_mac_modifier_key(c.mac), c.modifier);
        EXPECT_EQ(mac_modifier_flag(c.mac), c.flag);
    }
}

}  // namespace
}  // namespace pelliquart::platform::x11
