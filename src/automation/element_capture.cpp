#include "automation/element_capture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace pelliquart::automation {
namespace {

using platform::ElementAttribute;

// The element and its nine nearest ancestors: deep elements keep a path of readable length.
constexpr int path_elements = 10;
// How far up the top-level element is looked for; trees are far shallower than this.
constexpr int max_climb = 64;

// The window (the element just below the application) that holds `element`, read for its title.
std::optional<std::string> top_level_title(platform::Accessibility& accessibility,
                                           platform::ElementRef element) {
    platform::ElementRef below = element;
    for (int level = 0; level < max_climb && below; ++level) {
        auto parent = accessibility.parent(below);
        if (!parent) break;
        if (accessibility.attribute(parent, ElementAttribute::Role) == "AXApplication") {
            return accessibility.attribute(below, ElementAttribute::Title);
        }
        below = std::move(parent);
    }
    return std::nullopt;
}

std::optional<std::string> element_path(platform::Accessibility& accessibility,
                                        platform::ElementRef element) {
    std::vector<std::string> entries;
    for (int visited = 0; visited < path_elements && element; ++visited) {
        if (auto role = accessibility.attribute(element, ElementAttribute::Role)) {
            auto title = accessibility.attribute(element, ElementAttribute::Title);
            entries.push_back(title ? *role + "[" + *title + "]" : *role);
        }
        element = accessibility.parent(element);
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

}  // namespace

std::optional<ElementInfo> capture_element_at_point(platform::Accessibility& accessibility, double x,
                                                    double y, std::stop_token cancel) {
    const platform::Point point{double(static_cast<float>(x)), double(static_cast<float>(y))};
    auto element = accessibility.element_at_point(point);
    if (!element) return std::nullopt;

    if (cancel.stop_requested()) return std::nullopt;
    ElementInfo info;
    info.role = accessibility.attribute(element, ElementAttribute::Role);
    info.subrole = accessibility.attribute(element, ElementAttribute::Subrole);
    info.title = accessibility.attribute(element, ElementAttribute::Title);
    if (!info.title) info.title = accessibility.attribute(element, ElementAttribute::Description);
    info.identifier = accessibility.attribute(element, ElementAttribute::Identifier);
    if (cancel.stop_requested()) return std::nullopt;
    if (auto pid = accessibility.pid(element); pid && *pid > 0)
        info.app_bundle_id = accessibility.application_id(*pid);
    if (!info.app_bundle_id) info.app_bundle_id = top_level_title(accessibility, element);
    if (cancel.stop_requested()) return std::nullopt;
    info.path = element_path(accessibility, element);
    info.original_x = x;
    info.original_y = y;
    return info;
}

}  // namespace pelliquart::automation
