/*
 * Default bodies for the Accessibility interface. describe_element_at_point composes its answer
 * from the pure virtual element_at_point, attribute and parent calls, and process_at_point builds
 * on window_at_point. The other defaults answer nothing, false or an empty list, for backends that
 * cannot tell.
 */
#include "platform/accessibility.h"

namespace pelliquart::platform {

Lookup<DescribedElement> Accessibility::describe_element_at_point(Point point, int lineage_length,
                                                                  std::stop_token cancel) {
    auto element = element_at_point(point);
    // This default never answers NoAnswer: a missing element, like a cancel, gives an empty
    // optional.
    if (!element || cancel.stop_requested()) return std::nullopt;
    DescribedElement described;
    described.element = element;
    DescribedElement::Level own{element, attribute(element, ElementAttribute::Role), std::nullopt};
    described.subrole = attribute(element, ElementAttribute::Subrole);
    own.title = attribute(element, ElementAttribute::Title);
    if (!own.title) described.description = attribute(element, ElementAttribute::Description);
    described.identifier = attribute(element, ElementAttribute::Identifier);
    // Cancel is checked again after the attribute reads, so a request made during them still
    // answers nothing.
    if (cancel.stop_requested()) return std::nullopt;
    described.lineage.push_back(std::move(own));
    // With lineage_length 3 the loop adds at most two ancestors, and reached_top stays false even
    // when the second has no parent; with 1 it never runs. Cancel is not checked inside the walk.
    while (int(described.lineage.size()) < lineage_length) {
        auto parent = this->parent(described.lineage.back().element);
        if (!parent) {
            described.reached_top = true;
            break;
        }
        auto role = attribute(parent, ElementAttribute::Role);
        // An ancestor without a role gets no title read, saving a call into the application.
        auto title = role ? attribute(parent, ElementAttribute::Title) : std::nullopt;
        described.lineage.push_back({std::move(parent), std::move(role), std::move(title)});
    }
    return described;
}

std::optional<bool> Accessibility::on_screen(const ElementRef&) {
    return std::nullopt;
}

Lookup<ScreenWindow> Accessibility::window_at_point(Point) {
    return std::nullopt;
}

std::optional<std::int32_t> Accessibility::process_at_point(Point point) {
    auto window = window_at_point(point);
    // A lookup that got no answer and a point with no window both give nothing.
    if (!window || !*window) return std::nullopt;
    return (*window)->pid;
}

std::vector<ScreenWindow> Accessibility::mapped_windows() {
    return {};
}

std::unique_ptr<PopupWatcher> Accessibility::watch_popups() {
    return nullptr;
}

std::optional<ScreenWindow> Accessibility::window_taking_point(Point) {
    return std::nullopt;
}

std::optional<ScreenWindow> Accessibility::window_showing(const ElementRef&) {
    return std::nullopt;
}

std::vector<ElementRef> Accessibility::popup_menu_items(std::int32_t) {
    return {};
}

std::optional<ScreenWindow> Accessibility::window_under_pointer() {
    return std::nullopt;
}

std::optional<ScreenWindow> Accessibility::keyboard_focus_window() {
    return std::nullopt;
}

bool Accessibility::raise_window(const ScreenWindow&) {
    return false;
}

}  // namespace pelliquart::platform
