/*
 * Each text matching one of the three shared names is stored as a pointer to that name; any other
 * text becomes a heap copy, and owns_text tells the two apart so that reset deletes only the heap
 * copies.
 */
#include "model/click_type.h"

#include <array>

namespace pelliquart {
namespace {

const std::array<std::string, 3>& shared_names() {
    static const std::array<std::string, 3> names = {"left", "right", "middle"};
    return names;
}

}  // namespace

ClickType::ClickType(std::string text) {
    for (const auto& name : shared_names()) {
        if (name == text) {
            text_ = &name;
            return;
        }
    }
    text_ = new std::string(std::move(text));
}

bool ClickType::owns_text() const {
    for (const auto& name : shared_names()) {
        if (text_ == &name) return false;
    }
    // A null pointer means absent and owns nothing.
    return text_ != nullptr;
}

void ClickType::reset() {
    if (owns_text()) delete text_;
    text_ = nullptr;
}

}  // namespace pelliquart
