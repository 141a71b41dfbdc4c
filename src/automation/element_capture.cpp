#include "automation/element_capture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "automation/step_text.h"

namespace pelliquart::automation {
namespace {

using platform::ElementAttribute;

// The element and its nine nearest ancestors: deep elements keep a path of readable length.
constexpr int path_elements = 10;
// How far up the top-level element is looked for; trees are far shallower than this.
constexpr int max_climb = 64;

// The title of the window (the element just below the application) that holds the described element.
std::optional<std::string> top_level_title(platform::Accessibility& accessibility,
                                           const platform::DescribedElement& described) {
    const auto& lineage = described.lineage;
    for (std::size_t level = 0; level + 1 < lineage.size(); ++level) {
        if (lineage[level + 1].role != "AXApplication") continue;
        // An ancestor without a role was read without its title.
        if (level > 0 && !lineage[level].role)
            return accessibility.attribute(lineage[level].element, ElementAttribute::Title);
        return lineage[level].title;
    }
    if (described.reached_top) return std::nullopt;
    // A tree deeper than the lineage: the climb goes on above it.
    platform::ElementRef below = lineage.back().element;
    for (int level = int(lineage.size()) - 1; level < max_climb && below; ++level) {
        auto parent = accessibility.parent(below);
        if (!parent) break;
        if (accessibility.attribute(parent, ElementAttribute::Role) == "AXApplication") {
            return accessibility.attribute(below, ElementAttribute::Title);
        }
        below = std::move(parent);
    }
    return std::nullopt;
}

// A menu that pops up from a titled menu bar item or menu item is that item's menu: some toolkits leave the
// pop-up itself untitled, and the item's step would read "from 'Menu' menu".
std::optional<std::string> menu_title_from_opener(const platform::DescribedElement& described,
                                                  std::size_t level) {
    const auto& lineage = described.lineage;
    if (lineage[level].role != "AXMenu" || lineage[level].title || level + 1 >= lineage.size()) return {};
    const auto& opener = lineage[level + 1];
    if (opener.role != "AXMenuBarItem" && opener.role != "AXMenuItem") return {};
    return opener.title;
}

// A name as a recording keeps it: trimmed as the step's text trims it; nothing where nothing is left.
std::optional<std::string> kept_title(const std::optional<std::string>& title) {
    if (!title) return std::nullopt;
    const auto trimmed = trimmed_title(*title);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> element_path(const platform::DescribedElement& described) {
    std::vector<std::string> entries;
    for (std::size_t index = 0; index < described.lineage.size(); ++index) {
        const auto& level = described.lineage[index];
        if (!level.role) continue;
        const auto title = kept_title(level.title ? level.title : menu_title_from_opener(described, index));
        entries.push_back(title ? *level.role + "[" + *title + "]" : *level.role);
    }
    if (entries.empty()) return std::nullopt;
    std::reverse(entries.begin(), entries.end());
    std::string path;
    for (const auto& entry : entries) {
        if (!path.empty()) path += " > ";
        path += entry;
    }
    return path;
}

// The element described at the point; NoAnswer when it could not be read.
std::expected<std::optional<ElementInfo>, platform::NoAnswer> describe_element(
    platform::Accessibility& accessibility, double x, double y, const std::stop_token& cancel) {
    const platform::Point point{double(static_cast<float>(x)), double(static_cast<float>(y))};
    auto described = accessibility.describe_element_at_point(point, path_elements, cancel);
    if (!described) return std::unexpected(described.error());
    if (!*described) return std::nullopt;
    return element_info_from(accessibility, **described, x, y, cancel);
}

}  // namespace

std::optional<ElementInfo> element_info_from(platform::Accessibility& accessibility,
                                             const platform::DescribedElement& element, double x, double y,
                                             const std::stop_token& cancel) {
    if (element.lineage.empty() || cancel.stop_requested()) return std::nullopt;
    const auto& own = element.lineage.front();
    ElementInfo info;
    info.role = own.role;
    info.subrole = element.subrole;
    info.title = kept_title(own.title);
    if (!info.title) info.title = kept_title(element.description);
    info.identifier = element.identifier;
    if (auto pid = accessibility.pid(element.element); pid && *pid > 0)
        info.app_bundle_id = accessibility.application_id(*pid);
    if (!info.app_bundle_id) info.app_bundle_id = top_level_title(accessibility, element);
    if (cancel.stop_requested()) return std::nullopt;
    info.path = element_path(element);
    info.original_x = x;
    info.original_y = y;
    return info;
}

int described_levels() {
    return path_elements;
}

std::optional<ElementInfo> capture_element_at_point(platform::Accessibility& accessibility, double x,
                                                    double y, std::stop_token cancel) {
    auto element = describe_element(accessibility, x, y, cancel);
    if (!element) return std::nullopt;
    return std::move(*element);
}

std::optional<WindowInfo> window_record(platform::Accessibility& accessibility,
                                        const platform::ScreenWindow& seen) {
    if (!seen.pid && !seen.title && !seen.window_class && !seen.application && !seen.window_type &&
        !seen.role)
        return std::nullopt;
    auto application = seen.application;
    if (!application && seen.pid) application = accessibility.application_id(*seen.pid);
    // Its kind is known where the platform tells window types at all.
    return WindowInfo{std::move(application),
                      seen.title,
                      seen.origin.x,
                      seen.origin.y,
                      seen.window_class,
                      seen.window_type,
                      seen.window_type ? std::optional<bool>(seen.transient) : std::nullopt,
                      seen.role};
}

std::expected<ClickTarget, platform::NoAnswer> capture_click_window(platform::Accessibility& accessibility,
                                                                    double x, double y) {
    ClickTarget target;
    auto window = accessibility.window_at_point({x, y});
    if (!window) return std::unexpected(window.error());
    if (*window) target.window = window_record(accessibility, **window);
    return target;
}

std::expected<ClickTarget, platform::NoAnswer> capture_pressed_target(platform::Accessibility& accessibility,
                                                                      double x, double y,
                                                                      const PressWindow& press,
                                                                      std::stop_token cancel) {
    if (!press.told) return capture_click_target(accessibility, x, y, cancel);
    ClickTarget target;
    if (press.window) target.window = window_record(accessibility, *press.window);
    const std::uint64_t pressed_in = press.window ? press.window->id : 0;
    // Whether the window at the point is still the one the press went to; nothing when that cannot be told.
    const auto still_there = [&]() -> std::expected<bool, platform::NoAnswer> {
        auto now = accessibility.window_at_point({x, y});
        if (!now) return std::unexpected(now.error());
        return (*now ? (*now)->id : 0) == pressed_in;
    };
    auto before = still_there();
    if (!before) return std::unexpected(before.error());
    if (!*before) return target;
    auto element = describe_element(accessibility, x, y, cancel);
    if (!element) return std::unexpected(element.error());
    if (cancel.stop_requested()) return std::unexpected(platform::NoAnswer{});
    // Gone while the element was read: what was read may be what it covered.
    auto after = still_there();
    if (!after) return std::unexpected(after.error());
    if (*after) target.element = std::move(*element);
    return target;
}

std::expected<ClickTarget, platform::NoAnswer> capture_click_target(platform::Accessibility& accessibility,
                                                                    double x, double y,
                                                                    std::stop_token cancel) {
    auto target = capture_click_window(accessibility, x, y);
    if (!target) return target;
    auto element = describe_element(accessibility, x, y, cancel);
    if (!element) return std::unexpected(element.error());
    // Cut short, it found nothing it could answer for.
    if (cancel.stop_requested()) return std::unexpected(platform::NoAnswer{});
    target->element = std::move(*element);
    return target;
}

}  // namespace pelliquart::automation
