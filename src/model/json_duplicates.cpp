#include "model/json_duplicates.h"

#include <deque>
#include <string>
#include <unordered_set>

#include "model/json.h"
#include "model/json_escapes.h"

namespace pelliquart {
namespace {

// Objects with more keys than this look theirs up in a hash set; smaller ones (nearly all) search a list.
constexpr std::size_t small_object_keys = 16;

// The four hex digits at `at`, or none.
std::optional<std::uint32_t> hex_quad(std::string_view raw, std::size_t at) {
    if (at + 4 > raw.size()) return std::nullopt;
    std::uint32_t code = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const int digit = hex_digit_value(raw[i]);
        if (digit < 0) return std::nullopt;
        code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    return code;
}

// A key's text between its quotes, with its escapes read as a parsed value holds it, so that two spellings of
// one key compare equal.
std::string unescape(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        const char escape = raw[++i];
        switch (escape) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                auto code = hex_quad(raw, i + 1);
                if (!code) break;
                i += 4;
                if (*code >= 0xD800 && *code < 0xDC00 && i + 2 < raw.size() && raw[i + 1] == '\\' &&
                    raw[i + 2] == 'u') {
                    if (auto low = hex_quad(raw, i + 3); low && *low >= 0xDC00 && *low < 0xE000) {
                        *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                        i += 6;
                    }
                }
                append_utf8(out, *code);
                break;
            }
            default:
                out += escape;
                break;  // \" \\ \/
        }
    }
    return out;
}

// One open object or array. Frames are reused as the nesting goes up and down, so their lists keep their
// room and a long list of small objects costs no allocation per object.
struct Frame {
    bool object = false;
    bool expect_key = false;
    std::string_view current;  // the key whose value is being read
    std::vector<std::string_view> keys;
    std::unordered_set<std::string_view> key_set;  // filled only once the object outgrows the list

    void open(bool is_object) {
        object = is_object;
        expect_key = is_object;
        current = {};
        keys.clear();
        if (!key_set.empty()) key_set.clear();
    }

    // False when the object already holds the key.
    bool add(std::string_view key) {
        if (keys.size() < small_object_keys) {
            for (const auto seen : keys) {
                if (seen == key) return false;
            }
            keys.push_back(key);
            if (keys.size() == small_object_keys) key_set.insert(keys.begin(), keys.end());
            return true;
        }
        return key_set.insert(key).second;
    }
};

// Walks the text's structure once: only the brackets, the commas and the strings matter, since the text has
// already been read as JSON by the caller. Keys without escapes are viewed in place.
class DuplicateScanner {
  public:
    explicit DuplicateScanner(std::string_view text) : text_(text) {}

    std::optional<DuplicateKey> scan() {
        const char* const begin = text_.data();
        const char* const end = begin + text_.size();
        for (const char* c = begin; c < end; ++c) {
            switch (*c) {
                case '{':
                case '[':
                    if (!open(*c == '{')) return std::nullopt;
                    break;
                case '}':
                case ']':
                    if (depth_ == 0) return std::nullopt;
                    --depth_;
                    break;
                case ',':
                    if (depth_ > 0 && frames_[depth_ - 1].object) frames_[depth_ - 1].expect_key = true;
                    break;
                case '"': {
                    bool escaped = false;
                    const char* close = c + 1;
                    while (close < end && *close != '"') {
                        if (*close == '\\') {
                            escaped = true;
                            ++close;
                        }
                        ++close;
                    }
                    if (close >= end) return std::nullopt;
                    if (depth_ > 0 && frames_[depth_ - 1].expect_key) {
                        std::string_view key(c + 1, static_cast<std::size_t>(close - c - 1));
                        if (escaped) key = decoded_.emplace_back(unescape(key));
                        if (auto found = add_key(key)) return found;
                    }
                    c = close;
                    break;
                }
                default:
                    break;
            }
        }
        return std::nullopt;
    }

  private:
    // As deep as the readers go, and one level more, beyond which nothing is reported.
    bool open(bool object) {
        if (depth_ >= static_cast<std::size_t>(max_json_depth) + 1) return false;
        if (depth_ == frames_.size()) frames_.emplace_back();
        frames_[depth_++].open(object);
        return true;
    }

    std::optional<DuplicateKey> add_key(std::string_view key) {
        auto& frame = frames_[depth_ - 1];
        frame.expect_key = false;
        if (frame.add(key)) {
            frame.current = key;
            return std::nullopt;
        }
        DuplicateKey duplicate;
        for (std::size_t i = 0; i + 1 < depth_; ++i) {
            if (frames_[i].object) duplicate.path.emplace_back(frames_[i].current);
        }
        duplicate.key = std::string(key);
        return duplicate;
    }

    std::string_view text_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    std::deque<std::string> decoded_;  // keys read from their escapes; a deque keeps views into them valid
};

}  // namespace

std::optional<DuplicateKey> find_duplicate_key(std::string_view text) {
    return DuplicateScanner(text).scan();
}

}  // namespace pelliquart
