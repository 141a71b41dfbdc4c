#include "model/json_duplicates.h"

#include <set>
#include <string>

#include "model/json.h"

namespace pelliquart {
namespace {

// Walks the text once, keeping the keys seen in each open object; stops at the first repeated one.
class DuplicateFinder final : public nlohmann::json_sax<Json> {
  public:
    std::optional<DuplicateKey> found;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }

    bool start_object(std::size_t) override {
        frames_.push_back({true, {}, {}});
        return frames_.size() <= static_cast<std::size_t>(max_json_depth) + 1;
    }
    bool key(string_t& key) override {
        auto& frame = frames_.back();
        if (!frame.keys.insert(key).second) {
            DuplicateKey duplicate;
            for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
                if (frames_[i].object) duplicate.path.push_back(frames_[i].current);
            }
            duplicate.key = key;
            found = std::move(duplicate);
            return false;
        }
        frame.current = key;
        return true;
    }
    bool end_object() override {
        frames_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        frames_.push_back({false, {}, {}});
        return frames_.size() <= static_cast<std::size_t>(max_json_depth) + 1;
    }
    bool end_array() override {
        frames_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    struct Frame {
        bool object;
        std::set<std::string, std::less<>> keys;
        std::string current;
    };
    std::vector<Frame> frames_;
};

}  // namespace

std::optional<DuplicateKey> find_duplicate_key(std::string_view text) {
    DuplicateFinder finder;
    (void)Json::sax_parse(text, &finder, nlohmann::detail::input_format_t::json, false);
    return std::move(finder.found);
}

}  // namespace pelliquart
