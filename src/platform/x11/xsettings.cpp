#include "platform/x11/xsettings.h"

#include <cstddef>

namespace pelliquart::platform::x11 {
namespace {

// The setting types of the X settings protocol.
constexpr std::uint8_t integer_type = 0;
constexpr std::uint8_t string_type = 1;
constexpr std::uint8_t color_type = 2;
constexpr std::size_t color_bytes = 8;  // red, blue, green, alpha as 16-bit values

// The byte orders of the X protocol's setup (LSBFirst, MSBFirst).
constexpr unsigned char least_significant_first = 0;
constexpr unsigned char most_significant_first = 1;

// A cursor over the property that refuses to read beyond its end.
class Reader {
  public:
    Reader(std::span<const unsigned char> data, bool big_endian) : data_(data), big_endian_(big_endian) {}

    bool skip(std::size_t count) {
        if (count > data_.size() - offset_) return false;
        offset_ += count;
        return true;
    }
    // Items are padded to a multiple of 4 bytes.
    bool skip_padded(std::size_t count) { return skip(count) && skip((4 - count % 4) % 4); }
    std::optional<std::uint32_t> card(std::size_t bytes) {
        if (bytes > data_.size() - offset_) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t index = 0; index < bytes; ++index) {
            const std::size_t at = big_endian_ ? index : bytes - 1 - index;
            value = (value << 8) | data_[offset_ + at];
        }
        offset_ += bytes;
        return value;
    }
    std::optional<std::string_view> text(std::size_t length) {
        if (length > data_.size() - offset_) return std::nullopt;
        std::string_view value(reinterpret_cast<const char*>(data_.data() + offset_), length);
        if (!skip_padded(length)) return std::nullopt;
        return value;
    }

  private:
    std::span<const unsigned char> data_;
    bool big_endian_;
    std::size_t offset_ = 0;
};

}  // namespace

std::optional<std::int32_t> xsettings_integer(std::span<const unsigned char> data, std::string_view name) {
    if (data.empty()) return std::nullopt;
    if (data[0] != least_significant_first && data[0] != most_significant_first) return std::nullopt;
    Reader reader(data, data[0] == most_significant_first);
    if (!reader.skip(4) || !reader.card(4)) return std::nullopt;  // byte order, padding, serial
    const auto count = reader.card(4);
    if (!count) return std::nullopt;
    for (std::uint32_t setting = 0; setting < *count; ++setting) {
        const auto type = reader.card(1);
        if (!type || !reader.skip(1)) return std::nullopt;
        const auto name_length = reader.card(2);
        if (!name_length) return std::nullopt;
        const auto setting_name = reader.text(*name_length);
        if (!setting_name || !reader.card(4)) return std::nullopt;  // the name, the last change's serial
        switch (*type) {
            case integer_type: {
                const auto value = reader.card(4);
                if (!value) return std::nullopt;
                if (*setting_name == name) return static_cast<std::int32_t>(*value);
                break;
            }
            case string_type: {
                const auto length = reader.card(4);
                if (!length || !reader.skip_padded(*length)) return std::nullopt;
                if (*setting_name == name) return std::nullopt;
                break;
            }
            case color_type:
                if (!reader.skip(color_bytes)) return std::nullopt;
                if (*setting_name == name) return std::nullopt;
                break;
            default:
                // The length of an unknown type is unknown: nothing after it can be read.
                return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace pelliquart::platform::x11
