// The button of a recorded click as its text. The names the recorder writes are kept as a pointer to one
// shared copy and any other text (a stored macro may hold one) on the heap, so that an event carries 8 bytes
// here where an optional string takes 40: a long recording holds hundreds of thousands of events.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "model/boxed_optional.h"

namespace pelliquart {

// Read and written as an optional text: absent, or the text it was given.
class ClickType {
  public:
    using value_type = std::string;

    ClickType() = default;
    ClickType(std::nullopt_t) {}
    ClickType(std::string text);
    ClickType(const char* text) : ClickType(std::string(text)) {}
    ClickType(const ClickType& other)
        : text_(other.owns_text() ? new std::string(*other.text_) : other.text_) {}
    ClickType(ClickType&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    ClickType& operator=(ClickType other) noexcept {
        std::swap(text_, other.text_);
        return *this;
    }
    ~ClickType() { reset(); }

    bool has_value() const { return text_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    void reset();

    const std::string& operator*() const { return *text_; }
    const std::string* operator->() const { return text_; }

    friend bool operator==(const ClickType& a, const ClickType& b) {
        if (!a.text_ || !b.text_) return a.text_ == b.text_;
        return *a.text_ == *b.text_;
    }

  private:
    bool owns_text() const;

    const std::string* text_ = nullptr;
};

template <>
inline constexpr bool is_optional_like<ClickType> = true;

}  // namespace pelliquart
