// An optional value kept on the heap, with value semantics: copies are deep, so records stay plain values.
// For large members that most records lack (the element of a recorded event), so that a list of records stays
// small and quick to grow.
#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace pelliquart {

template <class T>
class BoxedOptional {
  public:
    using value_type = T;

    BoxedOptional() = default;
    BoxedOptional(std::nullopt_t) {}
    BoxedOptional(T value) : value_(std::make_unique<T>(std::move(value))) {}
    BoxedOptional(const BoxedOptional& other)
        : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    BoxedOptional(BoxedOptional&&) noexcept = default;
    BoxedOptional& operator=(const BoxedOptional& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
    BoxedOptional& operator=(std::nullopt_t) {
        value_.reset();
        return *this;
    }
    BoxedOptional& operator=(T value) {
        value_ = std::make_unique<T>(std::move(value));
        return *this;
    }

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    void reset() { value_.reset(); }

    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }

    friend bool operator==(const BoxedOptional& a, const BoxedOptional& b) {
        if (!a.has_value() || !b.has_value()) return a.has_value() == b.has_value();
        return *a == *b;
    }

  private:
    std::unique_ptr<T> value_;
};

// std::optional and BoxedOptional, which the JSON layer reads and writes alike.
template <class T>
inline constexpr bool is_optional_like = false;
template <class T>
inline constexpr bool is_optional_like<std::optional<T>> = true;
template <class T>
inline constexpr bool is_optional_like<BoxedOptional<T>> = true;

template <class T>
concept OptionalLike = is_optional_like<T>;

}  // namespace pelliquart
