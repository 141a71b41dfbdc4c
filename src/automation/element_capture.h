// Which accessibility element lies under a screen point, described well enough to name a step after it and
// to find it again later. Reads the tree only; keeps nothing, logs nothing.
#pragma once

#include <expected>
#include <optional>
#include <stop_token>

#include "model/macro_event.h"
#include "platform/accessibility.h"

namespace pelliquart::automation {

// What a click went to: the top-level window on top at its point and the element under it, each absent when
// nothing was there.
struct ClickTarget {
    std::optional<ElementInfo> element;
    std::optional<WindowInfo> window;
    friend bool operator==(const ClickTarget&, const ClickTarget&) = default;
};

// NoAnswer when the lookup could not be made (the bus or the application did not answer in time, or `cancel`
// was requested): a later try may find what this one could not, where "nothing there" is an answer.
std::expected<ClickTarget, platform::NoAnswer> capture_click_target(platform::Accessibility& accessibility,
                                                                    double x, double y,
                                                                    std::stop_token cancel = {});

// The window on top at (x, y) alone, without an element: for a menu or list that pops up there, the window
// of its application it came from.
std::expected<ClickTarget, platform::NoAnswer> capture_click_window(platform::Accessibility& accessibility,
                                                                    double x, double y);

// What a described element reads as, clicked at (x, y); nothing when `cancel` is requested.
std::optional<ElementInfo> element_info_from(platform::Accessibility& accessibility,
                                             const platform::DescribedElement& element, double x, double y,
                                             const std::stop_token& cancel = {});
// How many levels, the element's own first, a description reads for the element's path.
int described_levels();

// Nothing when no element is there, the lookup is refused or `cancel` is requested; a missing or empty text
// leaves only its member absent. The point is kept exactly as given.
std::optional<ElementInfo> capture_element_at_point(platform::Accessibility& accessibility, double x,
                                                    double y, std::stop_token cancel = {});

}  // namespace pelliquart::automation
