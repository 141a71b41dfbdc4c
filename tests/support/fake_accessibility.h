// A scriptable accessibility tree: applications with windows and elements, each with its texts and frame.
// The element at a point is the deepest element whose frame holds it, in the last application that has
// one there. Every call costs a set time on the given clock, so that budgets and time limits play out on
// virtual time; calls are counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/clock.h"

namespace pelliquart::testing {

struct FakeNode {
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> identifier;
    std::optional<platform::Rect> frame;
    bool enabled = true;
    bool shown = true;  // false: of a minimised window, a hidden page
    std::int32_t pid = 0;
    FakeNode* parent = nullptr;
    std::vector<std::unique_ptr<FakeNode>> children;
};

struct FakeNodeSpec {
    std::optional<std::string> role = std::nullopt;
    std::optional<std::string> title = std::nullopt;
    std::optional<platform::Rect> frame = std::nullopt;
    std::optional<std::string> subrole = std::nullopt;
    std::optional<std::string> description = std::nullopt;
    std::optional<std::string> identifier = std::nullopt;
    bool enabled = true;
    bool shown = true;
};

// A top-level window on the fake screen: what it says of itself, and the area it covers.
struct FakeWindow {
    platform::ScreenWindow window;
    platform::Rect area;
    // A raise brings it to the top and gives it the keyboard focus; false: the request is made, and nothing
    // comes of it (a window manager that keeps another window above it).
    bool raisable = true;
};

class FakeAccessibility final : public platform::Accessibility {
  public:
    explicit FakeAccessibility(platform::Clock& clock) : clock_(clock) {}

    // The application element (role AXApplication, its name as title) of a process.
    FakeNode* add_application(std::int32_t pid, std::optional<std::string> application_id, std::string name);
    FakeNode* add_child(FakeNode* parent, FakeNodeSpec spec);
    // A chain of `levels` untitled groups below `parent`, each with `frame`; answers the deepest.
    FakeNode* add_chain(FakeNode* parent, int levels, platform::Rect frame);

    void set_call_cost(platform::Clock::Duration cost);
    // Every element-at-point query answers nothing.
    void set_hit_test_broken(bool broken);
    // Lookups at a point get no answer, as from an application that does not answer.
    void set_unanswered(bool unanswered);
    // The mapped top-level windows, the topmost first.
    void set_windows(std::vector<FakeWindow> windows);
    // The window (by id) that holds the keyboard focus; none by default.
    void set_keyboard_focus(std::optional<std::uint64_t> id);
    // The ids of the windows asked to be raised, in order.
    std::vector<std::uint64_t> raised() const;
    std::size_t calls() const;
    // How many calls have returned their answer: once a capture's calls all have, what it found is fixed.
    std::size_t answered() const;

    // platform::Accessibility
    platform::ElementRef element_at_point(platform::Point point) override;
    std::optional<std::string> attribute(const platform::ElementRef& element,
                                         platform::ElementAttribute name) override;
    platform::ElementRef parent(const platform::ElementRef& element) override;
    std::vector<platform::ElementRef> children(const platform::ElementRef& element) override;
    std::optional<platform::Rect> frame(const platform::ElementRef& element) override;
    std::optional<bool> enabled(const platform::ElementRef& element) override;
    std::optional<bool> on_screen(const platform::ElementRef& element) override;
    platform::Lookup<platform::DescribedElement> describe_element_at_point(platform::Point point,
                                                                           int lineage_length,
                                                                           std::stop_token cancel) override;
    platform::Lookup<platform::ScreenWindow> window_at_point(platform::Point point) override;
    std::vector<platform::ScreenWindow> mapped_windows() override;
    std::optional<platform::ScreenWindow> window_taking_point(platform::Point point) override;
    // The window set with set_windows of the element's process that is titled as the element's top-level
    // element (the one just below its application), else its pop-up window that holds the element's frame.
    std::optional<platform::ScreenWindow> window_showing(const platform::ElementRef& element) override;
    // The shown menu items (role AXMenuItem) of the process whose frame lies in one of its pop-up windows.
    std::vector<platform::ElementRef> popup_menu_items(std::int32_t pid) override;
    std::optional<platform::ScreenWindow> keyboard_focus_window() override;
    bool raise_window(const platform::ScreenWindow& window) override;
    std::optional<std::int32_t> pid(const platform::ElementRef& element) override;
    std::vector<platform::AccessibleApplication> applications() override;
    std::optional<std::string> application_id(std::int32_t pid) override;

  private:
    struct Application {
        std::unique_ptr<FakeNode> root;
        std::optional<std::string> id;
    };
    // Counts the call as answered when the call returns.
    class Answered {
      public:
        explicit Answered(std::atomic<std::size_t>& count) : count_(count) {}
        ~Answered() { count_.fetch_add(1); }
        Answered(const Answered&) = delete;
        Answered& operator=(const Answered&) = delete;

      private:
        std::atomic<std::size_t>& count_;
    };
    [[nodiscard]] Answered pay();
    static FakeNode* node_of(const platform::ElementRef& element);
    static platform::ElementRef ref(FakeNode* node);

    platform::Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<Application> applications_;
    platform::Clock::Duration cost_{};
    bool hit_test_broken_ = false;
    bool unanswered_ = false;
    std::vector<FakeWindow> windows_;
    std::optional<std::uint64_t> focus_;
    std::vector<std::uint64_t> raised_;
    std::atomic<std::size_t> calls_ = 0;
    std::atomic<std::size_t> answered_ = 0;
};

}  // namespace pelliquart::testing
