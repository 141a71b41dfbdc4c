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

// The window a press went to as the platform had it at the press, which a quick click may close before its
// element is read; `told` false where the platform cannot tell, and the window is then looked up with the
// element.
struct PressWindow {
    bool told = false;
    // Nothing over the bare desktop or on a window manager's frame; a window that could not be described
    // keeps only its handle.
    std::optional<platform::ScreenWindow> window;
    friend bool operator==(const PressWindow&, const PressWindow&) = default;
};

// The record kept of the window an input went to (a click's, a scroll step's, a typing run's), its
// application looked up by its process where the window does not name it. Nothing where the window could not
// be described.
std::optional<WindowInfo> window_record(platform::Accessibility& accessibility,
                                        const platform::ScreenWindow& window);

// What a press went to, where the platform told its window: that window's record and the element under the
// press, read only while that window is still the one at the point; a window gone since (a dialog the click
// closed) keeps its record and no element, since what lies there now is what it covered. Where the platform
// did not tell the window, as capture_click_target.
std::expected<ClickTarget, platform::NoAnswer> capture_pressed_target(platform::Accessibility& accessibility,
                                                                      double x, double y,
                                                                      const PressWindow& press,
                                                                      std::stop_token cancel = {});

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
