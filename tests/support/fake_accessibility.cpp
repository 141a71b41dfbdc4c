/*
 * Scriptable accessibility fake: applications own trees of FakeNode through unique_ptr, and each
 * element handed out is a new FakeElement holding a raw node pointer, which node_of maps back.
 * Most queries first call pay(), which counts the call, sleeps the set cost on the given clock
 * without the lock, and returns a guard declared before the lock_guard, so the lock is released
 * before the call is counted as answered. Windows are kept topmost first, and raise_window moves a
 * raisable one to the front. Hit tests try the last-added applications and windows first.
 */
#include "support/fake_accessibility.h"

#include <algorithm>
#include <functional>

namespace pelliquart::testing {
namespace {

// The node belongs to its application's tree, and nothing here removes nodes, so the pointer stays
// valid for the life of the fake.
class FakeElement final : public platform::AccessibleElement {
  public:
    explicit FakeElement(FakeNode* node) : node(node) {}
    FakeNode* node;
};

// Edges are half-open: a frame with x 10 and width 20 holds x from 10 to 29 but not 30. An element
// with no frame holds no point.
bool holds(const std::optional<platform::Rect>& frame, platform::Point point) {
    return frame && point.x >= frame->x && point.y >= frame->y && point.x < frame->x + frame->width &&
           point.y < frame->y + frame->height;
}

// Children are tried last-added first, so where sibling frames overlap the later one wins. The
// search descends into the first child that holds the point and stops at a node none of whose
// children hold it.
FakeNode* deepest_at(FakeNode* node, platform::Point point) {
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
        if (holds((*child)->frame, point)) return deepest_at(child->get(), point);
    }
    return node;
}

}  // namespace

// The root gets no frame. element_at_point tests only its children, the windows. The returned
// pointer stays valid after the unique_ptr moves into applications_.
FakeNode* FakeAccessibility::add_application(std::int32_t pid, std::optional<std::string> application_id,
                                             std::string name) {
    std::lock_guard lock(mutex_);
    auto root = std::make_unique<FakeNode>();
    root->role = "AXApplication";
    root->title = std::move(name);
    root->pid = pid;
    FakeNode* node = root.get();
    applications_.push_back({std::move(root), std::move(application_id)});
    return node;
}

// The child takes its parent's pid, so every element of a tree reports the application's process.
// The parent must be a node of this fake.
FakeNode* FakeAccessibility::add_child(FakeNode* parent, FakeNodeSpec spec) {
    std::lock_guard lock(mutex_);
    auto child = std::make_unique<FakeNode>();
    child->role = std::move(spec.role);
    child->subrole = std::move(spec.subrole);
    child->title = std::move(spec.title);
    child->description = std::move(spec.description);
    child->identifier = std::move(spec.identifier);
    child->frame = spec.frame;
    child->enabled = spec.enabled;
    child->shown = spec.shown;
    child->pid = parent->pid;
    child->parent = parent;
    FakeNode* node = child.get();
    parent->children.push_back(std::move(child));
    return node;
}

// With levels 3 it nests three groups and returns the innermost. With 0 it returns parent
// unchanged. Each level takes the lock on its own, through add_child.
FakeNode* FakeAccessibility::add_chain(FakeNode* parent, int levels, platform::Rect frame) {
    for (int level = 0; level < levels; ++level)
        parent = add_child(parent, {.role = "AXGroup", .frame = frame});
    return parent;
}

void FakeAccessibility::set_call_cost(platform::Clock::Duration cost) {
    std::lock_guard lock(mutex_);
    cost_ = cost;
}

void FakeAccessibility::set_hit_test_broken(bool broken) {
    std::lock_guard lock(mutex_);
    hit_test_broken_ = broken;
}

void FakeAccessibility::set_unanswered(bool unanswered) {
    std::lock_guard lock(mutex_);
    unanswered_ = unanswered;
}

void FakeAccessibility::set_windows(std::vector<FakeWindow> windows) {
    std::lock_guard lock(mutex_);
    windows_ = std::move(windows);
}

// An element that is not one of this fake's gives nullopt.
std::optional<bool> FakeAccessibility::on_screen(const platform::ElementRef& element) {
    const auto answered = pay();
    std::lock_guard lock(mutex_);
    FakeNode* node = node_of(element);
    if (!node) return std::nullopt;
    return node->shown;
}

// The flag is read under the lock, and the lock is dropped before the base class lookup runs. The
// pay() guard is a temporary, so this call is counted as answered at once.
platform::Lookup<platform::DescribedElement> FakeAccessibility::describe_element_at_point(
    platform::Point point, int lineage_length, std::stop_token cancel) {
    bool unanswered = false;
    {
        std::lock_guard lock(mutex_);
        unanswered = unanswered_;
    }
    if (unanswered) {
        (void)pay();  // the call that went unanswered
        return std::unexpected(platform::NoAnswer{});
    }
    return Accessibility::describe_element_at_point(point, lineage_length, std::move(cancel));
}

// Answers the first window, in topmost-first order, whose area holds the point. Nothing is found
// when no window holds it.
platform::Lookup<platform::ScreenWindow> FakeAccessibility::window_at_point(platform::Point point) {
    const auto answered = pay();
    std::lock_guard lock(mutex_);
    if (unanswered_) return std::unexpected(platform::NoAnswer{});
    for (const auto& window : windows_) {
        if (holds(window.area, point)) return window.window;
    }
    return std::nullopt;
}

// Unlike most queries, it neither pays nor counts a call.
std::vector<platform::ScreenWindow> FakeAccessibility::mapped_windows() {
    std::lock_guard lock(mutex_);
    std::vector<platform::ScreenWindow> list;
    for (const auto& window : windows_)
        list.push_back(window.window);
    return list;
}

// Same search as window_at_point, but it is not paid and it ignores set_unanswered.
std::optional<platform::ScreenWindow> FakeAccessibility::window_taking_point(platform::Point point) {
    std::lock_guard lock(mutex_);
    for (const auto& window : windows_) {
        if (holds(window.area, point)) return window.window;
    }
    return std::nullopt;
}

// For app, window W, button B, top becomes W, and a non-pop-up window of the same process titled
// like W wins. Failing that, the element's frame centre chooses among the pop-ups: x 100 and width
// 40 give 120. An application root has no parent and answers nothing.
std::optional<platform::ScreenWindow> FakeAccessibility::window_showing(const platform::ElementRef& element) {
    const auto answered = pay();
    std::lock_guard lock(mutex_);
    FakeNode* node = node_of(element);
    if (!node || !node->parent) return std::nullopt;
    FakeNode* top = node;
    while (top->parent && top->parent->parent)
        top = top->parent;
    for (const auto& window : windows_) {
        if (!window.window.popup && window.window.pid == node->pid && window.window.title == top->title)
            return window.window;
    }
    if (!node->frame) return std::nullopt;
    const platform::Point centre{node->frame->x + node->frame->width / 2,
                                 node->frame->y + node->frame->height / 2};
    for (const auto& window : windows_) {
        if (window.window.popup && window.window.pid == node->pid && holds(window.area, centre))
            return window.window;
    }
    return std::nullopt;
}

// The walk is depth first from every root of the process, so items come in tree order. Hidden
// items and items with no frame are left out.
std::vector<platform::ElementRef> FakeAccessibility::popup_menu_items(std::int32_t pid) {
    const auto answered = pay();
    std::lock_guard lock(mutex_);
    std::vector<platform::ElementRef> items;
    const auto in_popup = [&](const FakeNode& node) {
        if (!node.frame) return false;
        const platform::Point centre{node.frame->x + node.frame->width / 2,
                                     node.frame->y + node.frame->height / 2};
        return std::any_of(windows_.begin(), windows_.end(), [&](const FakeWindow& window) {
            return window.window.popup && window.window.pid == pid && holds(window.area, centre);
        });
    };
    const std::function<void(FakeNode*)> walk = [&](FakeNode* node) {
        if (node->role == "AXMenuItem" && node->shown && in_popup(*node)) items.push_back(ref(node));
        for (const auto& child : node->children)
            walk(child.get());
    };
    for (const auto& app : applications_) {
        if (app.root->pid == pid) walk(app.root.get());
    }
    return items;
}

// An id that matches no window makes keyboard_focus_window answer nothing.
void FakeAccessibility::set_keyboard_focus(std::optional<std::uint64_t> id) {
    std::lock_guard lock(mutex_);
    focus_ = id;
}

std::optional<platform::ScreenWindow> FakeAccessibility::keyboard_focus_window() {
    std::lock_guard lock(mutex_);
    for (const auto& window : windows_) {
        if (focus_ && window.window.id == *focus_) return window.window;
    }
    return std::nullopt;
}

// The id is recorded even when it is unknown. The answer is false only for a window not in
// windows_. A non-raisable window answers true and changes nothing. rotate keeps the others'
// order: raising C in [A,B,C] gives [C,A,B].
bool FakeAccessibility::raise_window(const platform::ScreenWindow& window) {
    std::lock_guard lock(mutex_);
    raised_.push_back(window.id);
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const FakeWindow& shown) { return shown.window.id == window.id; });
    if (found == windows_.end()) return false;
    if (found->raisable) {
        std::rotate(windows_.begin(), found, found + 1);
        focus_ = window.id;
    }
    return true;
}

std::vector<std::uint64_t> FakeAccessibility::raised() const {
    std::lock_guard lock(mutex_);
    return raised_;
}

// Atomic, so it is read without the lock.
std::size_t FakeAccessibility::calls() const {
    return calls_.load();
}

std::size_t FakeAccessibility::answered() const {
    return answered_.load();
}

// calls_ rises before the sleep, so the count shows a call that is still under way. The cost is
// read under the lock, but the sleep happens without it, so other threads are not blocked. A cost
// of zero or less does not sleep. The non-copyable guard is returned as a prvalue.
FakeAccessibility::Answered FakeAccessibility::pay() {
    calls_.fetch_add(1);
    platform::Clock::Duration cost;
    {
        std::lock_guard lock(mutex_);
        cost = cost_;
    }
    if (cost.count() > 0) clock_.sleep_for(cost);
    return Answered(answered_);
}

// dynamic_cast gives null for an element from another Accessibility, and callers then answer
// nothing.
FakeNode* FakeAccessibility::node_of(const platform::ElementRef& element) {
    auto* fake = dynamic_cast<FakeElement*>(element.get());
    return fake ? fake->node : nullptr;
}

// Each call makes a new FakeElement, so two refs to one node are not pointer-equal.
platform::ElementRef FakeAccessibility::ref(FakeNode* node) {
    if (!node) return nullptr;
    return std::make_shared<FakeElement>(node);
}

// A broken hit test still pays and counts the call. Windows without a frame are skipped, and the
// application root's own frame is never tested.
platform::ElementRef FakeAccessibility::element_at_point(platform::Point point) {
    const auto answered = pay();
    std::lock_guard lock(mutex_);
    if (hit_test_broken_) return nullptr;
    for (auto app = applications_.rbegin(); app != applications_.rend(); ++app) {
        for (auto window = app->root->children.rbegin(); window != app->root->children.rend(); ++window) {
            if (holds((*window)->frame, point)) return ref(deepest_at(window->get(), point));
        }
    }
    return nullptr;
}

// An empty string answers the same as an unset one, and so does a name outside the switch, which
// leaves value null.
std::optional<std::string> FakeAccessibility::attribute(const platform::ElementRef& element,
                                                        platform::ElementAttribute name) {
    const auto answered = pay();
    std::lock_guard lock(mutex_);
    FakeNode* node = node_of(element);
    if (!node) return std::nullopt;
    const std::optional<std::string>* value = nullptr;
    switch (name) {
        case platform::ElementAttribute::Role:
            value = &node->role;
            break;
        case platform::ElementAttribute::Subrole:
            value = &node->subrole;
            break;
        case platform::ElementAttribute::Title:
            value = &node->title;
            break;
        case platform::ElementAttribute::Description:
            value = &node->description;
            break;
        case platform::ElementAttribute::Identifier:
            value = &node->identifier;
            break;
    }
    if (!value || !*value || (*value)->empty()) return std::nullopt;
    return **value;
}

// For an application root, the parent is null, so ref answers nullptr.
platform::ElementRef FakeAccessibility::parent(const platform::ElementRef& element) {
    const auto answered = pay();
    std::lock_guard lock(mutex_);
    FakeNode* node = node_of(element);
    return node ? ref(node->parent) : nullptr;
}

std::vector<platform::ElementRef> FakeAccessibility::children(const platform::ElementRef& element) {
    const auto answered = pay();
    std::lock_guard lock(mutex_);
    std::vector<platform::ElementRef> list;
    if (FakeNode* node = node_of(element)) {
        for (const auto& child : node->children)
            list.push_back(ref(child.get()));
    }
    return list;
}

std::optional<platform::Rect> FakeAccessibility::frame(const platform::ElementRef& element) {
    const auto answered = pay();
    std::lock_guard lock(mutex_);
    FakeNode* node = node_of(element);
    if (!node) return std::nullopt;
    return node->frame;
}

std::optional<bool> FakeAccessibility::enabled(const platform::ElementRef& element) {
    const auto answered = pay();
    std::lock_guard lock(mutex_);
    FakeNode* node = node_of(element);
    if (!node) return std::nullopt;
    return node->enabled;
}

// A pid of zero or less, such as an application added with 0, reads as unknown.
std::optional<std::int32_t> FakeAccessibility::pid(const platform::ElementRef& element) {
    const auto answered = pay();
    std::lock_guard lock(mutex_);
    FakeNode* node = node_of(element);
    if (!node || node->pid <= 0) return std::nullopt;
    return node->pid;
}

// Answers the applications in the order they were added, each with its root's pid.
std::vector<platform::AccessibleApplication> FakeAccessibility::applications() {
    const auto answered = pay();
    std::lock_guard lock(mutex_);
    std::vector<platform::AccessibleApplication> list;
    for (const auto& app : applications_)
        list.push_back({app.root->pid, ref(app.root.get())});
    return list;
}

// The first application with the pid wins. If it has no id, the answer is the same as for an
// unknown pid.
std::optional<std::string> FakeAccessibility::application_id(std::int32_t pid) {
    const auto answered = pay();
    std::lock_guard lock(mutex_);
    for (const auto& app : applications_) {
        if (app.root->pid == pid) return app.id;
    }
    return std::nullopt;
}

}  // namespace pelliquart::testing
