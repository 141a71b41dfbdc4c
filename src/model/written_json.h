// A free-form JSON value kept as the compact text that the one writer gives it (json_writer.h), for members
// that are written once and then only stored and sent on (a step's metadata): a text is a small fraction of
// the memory of a tree of nodes, and it is written out as it is.
#pragma once

#include <string>

#include "model/json.h"

namespace pelliquart {

class WrittenJson {
  public:
    WrittenJson() = default;  // absent, as null is
    // The writer's compact text of `value`; null gives an absent value. Implicit: a member that held a tree
    // takes one as it did.
    WrittenJson(const Json& value);

    // Takes the text that the writer made, in its compact layout, of a value that is not null.
    static WrittenJson from_written(std::string text) {
        WrittenJson written;
        written.text_ = std::move(text);
        return written;
    }

    bool has_value() const { return !text_.empty(); }
    void reset() { text_.clear(); }
    const std::string& text() const { return text_; }
    // The value the text holds; null when absent.
    Json value() const;

    bool operator==(const WrittenJson&) const = default;

  private:
    std::string text_;
};

}  // namespace pelliquart
