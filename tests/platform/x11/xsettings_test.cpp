// The X settings manager's property, as another client writes it: integers found in either byte order past
// settings of every type, and malformed data answered with nothing.
#include "platform/x11/xsettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelliquart::platform::x11 {
namespace {

// Writes a settings property in the given byte order.
class Property {
  public:
    // Lays out the header a reader checks first: one byte naming the order (1 for big-endian, 0
    // for little), three zero bytes, then the serial and the setting count as four-byte integers.
    // The count is written as given and never checked against the settings that follow, so a case
    // can announce 3 while writing one.
    explicit Property(bool big_endian, std::uint32_t count) : big_endian_(big_endian) {
        bytes_ = {static_cast<unsigned char>(big_endian ? 1 : 0), 0, 0, 0};
        card(4, 7);  // serial
        card(4, count);
    }
    // A type 0 setting: the header, then the value as four bytes; the cast keeps the
    // two's-complement bits, so -1 is written as four 0xFF bytes.
    Property& integer(const std::string& name, std::int32_t value) {
        head(0, name);
        card(4, static_cast<std::uint32_t>(value));
        return *this;
    }
    // A type 1 setting: the text's length, then the text padded to four bytes, so "Adwaita" (7
    // bytes) takes one zero byte of padding.
    Property& string(const std::string& name, const std::string& value) {
        head(1, name);
        card(4, static_cast<std::uint32_t>(value.size()));
        padded(value);
        return *this;
    }
    // A type 2 setting whose value is eight 0xFF bytes, a fixed size that a reader must step over
    // to reach the settings after it.
    Property& color(const std::string& name) {
        head(2, name);
        bytes_.insert(bytes_.end(), 8, 0xFF);
        return *this;
    }
    // A type 9 header with no value at all, so a reader has no size by which to skip it and reach
    // the setting after it.
    Property& unknown(const std::string& name) {
        head(9, name);
        return *this;
    }
    std::vector<unsigned char> bytes() const { return bytes_; }

  private:
    void card(std::size_t size, std::uint32_t value) {
        for (std::size_t index = 0; index < size; ++index) {
            // The index chooses the shift: little-endian writes the low byte first. card(2, 20)
            // gives 0x14 0x00, and big-endian gives 0x00 0x14.
            const std::size_t shift = 8 * (big_endian_ ? size - 1 - index : index);
            bytes_.push_back(static_cast<unsigned char>(value >> shift));
        }
    }
    void padded(const std::string& text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        // The outer % 4 keeps a text whose length is already a multiple of four from gaining four
        // zeros: 20 characters get no padding, 7 get one byte.
        bytes_.insert(bytes_.end(), (4 - text.size() % 4) % 4, 0);
    }
    // The header shared by every type: the type byte, a zero byte, the name's length in two bytes,
    // the padded name, and a four-byte last-change serial.
    void head(std::uint8_t type, const std::string& name) {
        bytes_.push_back(type);
        bytes_.push_back(0);
        card(2, static_cast<std::uint32_t>(name.size()));
        padded(name);
        card(4, 3);  // last change serial
    }

    bool big_endian_;
    std::vector<unsigned char> bytes_;
};

constexpr std::string_view threshold = "Net/DndDragThreshold";

TEST(XSettings, IntegerSettings) {
    struct Case {
        const char* name;
        std::vector<unsigned char> data;
        std::optional<std::int32_t> expected;
    };
    // The wanted integer comes last, so it is found only if the string, the colour and the other
    // integer are each stepped over by their own sizes.
    const auto full = [](bool big_endian) {
        return Property(big_endian, 4)
            .string("Net/ThemeName", "Adwaita")
            .color("Gtk/Color")
            .integer("Net/DoubleClickTime", 400)
            .integer(std::string(threshold), 12)
            .bytes();
    };
    // Dropping the last two bytes leaves the final integer's value with two of its four bytes.
    auto cut = full(false);
    cut.resize(cut.size() - 2);
    // The header takes bytes 0 to 11, the type and its zero byte take 12 and 13, so byte 14 is the
    // low byte of the little-endian name length: 20 becomes 255.
    auto overlong_name = Property(false, 1).integer(std::string(threshold), 12).bytes();
    overlong_name[14] = 0xFF;  // the name's length, beyond the data
    const Case cases[] = {
        {"little-endian, past a string, a colour and another integer", full(false), 12},
        {"big-endian", full(true), 12},
        {"a negative value", Property(false, 1).integer(std::string(threshold), -1).bytes(), -1},
        {"absent", Property(false, 1).integer("Net/DoubleClickTime", 400).bytes(), std::nullopt},
        {"held as a string", Property(false, 1).string(std::string(threshold), "12").bytes(), std::nullopt},
        {"after a setting of an unknown type",
         Property(false, 2).unknown("Xyz/New").integer(std::string(threshold), 12).bytes(), std::nullopt},
        {"more settings announced than there are",
         Property(false, 3).integer("Net/DoubleClickTime", 400).bytes(), std::nullopt},
        {"cut short inside the value", cut, std::nullopt},
        {"a name running past the end", overlong_name, std::nullopt},
        {"an unknown byte order", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    // Every malformed input is expected to give std::nullopt and never a partial value;
    // SCOPED_TRACE names the failing case.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(xsettings_integer(test.data, threshold), test.expected);
    }
}

}  // namespace
}  // namespace pelliquart::platform::x11
