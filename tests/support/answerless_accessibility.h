// Test helper: an accessibility interface whose every element question answers nothing, for tests whose
// fake answers only the few calls the unit under test makes.
#pragma once

#include "platform/accessibility.h"

namespace pelliquart::testing {

class AnswerlessAccessibility : public platform::Accessibility {
  public:
    platform::ElementRef element_at_point(platform::Point) override { return nullptr; }
    std::optional<std::string> attribute(const platform::ElementRef&, platform::ElementAttribute) override {
        return std::nullopt;
    }
    platform::ElementRef parent(const platform::ElementRef&) override { return nullptr; }
    std::vector<platform::ElementRef> children(const platform::ElementRef&) override { return {}; }
    std::optional<platform::Rect> frame(const platform::ElementRef&) override { return std::nullopt; }
    std::optional<bool> enabled(const platform::ElementRef&) override { return std::nullopt; }
    std::optional<std::int32_t> pid(const platform::ElementRef&) override { return std::nullopt; }
    std::vector<platform::AccessibleApplication> applications() override { return {}; }
    std::optional<std::string> application_id(std::int32_t) override { return std::nullopt; }
};

}  // namespace pelliquart::testing
