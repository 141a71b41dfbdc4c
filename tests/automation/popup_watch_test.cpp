#include "automation/popup_watch.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

namespace pelliquart::automation {
namespace {

// An accessibility backend that pops up the menus it is given, one a call, and answers nothing else.
class PoppingUp final : public platform::Accessibility {
  public:
    explicit PoppingUp(std::deque<platform::ShownPopup> popups) : popups_(std::move(popups)) {}

    std::optional<platform::ShownPopup> next_popup(std::chrono::milliseconds timeout, int lineage_length,
                                                   std::stop_token cancel) override {
        {
            std::lock_guard lock(mutex_);
            if (!popups_.empty()) {
                auto popup = std::move(popups_.front());
                popups_.pop_front();
                return popup;
            }
        }
        return Accessibility::next_popup(timeout, lineage_length, cancel);
    }
    platform::ElementRef element_at_point(platform::Point) override { return nullptr; }
    std::optional<std::string> attribute(const platform::ElementRef&, platform::ElementAttribute) override {
        return std::nullopt;
    }
    platform::ElementRef parent(const platform::ElementRef&) override { return nullptr; }
    std::vector<platform::ElementRef> children(const platform::ElementRef&) override { return {}; }
    std::optional<platform::Rect> frame(const platform::ElementRef&) override { return std::nullopt; }
    std::optional<bool> enabled(const platform::ElementRef&) override { return std::nullopt; }
    std::optional<std::int32_t> pid(const platform::ElementRef&) override { return 12; }
    std::vector<platform::AccessibleApplication> applications() override { return {}; }
    std::optional<std::string> application_id(std::int32_t) override { return "org.example.Editor"; }

  private:
    std::mutex mutex_;
    std::deque<platform::ShownPopup> popups_;
};

platform::ShownPopup::Item menu_item(std::string title, platform::Rect frame) {
    platform::DescribedElement described;
    described.lineage.push_back({nullptr, "AXMenuItem", std::move(title)});
    described.lineage.push_back({nullptr, "AXMenu", "File"});
    return {frame, std::move(described)};
}

TEST(PopupWatch, AClickOnAPopupIsNamedAfterWhatTheMenuShowedWhenItPoppedUp) {
    platform::ShownPopup menu;
    menu.pid = 12;
    menu.frame = {100, 100, 200, 100};
    menu.window = platform::ScreenWindow{12, "org.example.Editor", "Notes - Editor", {40, 40}, "Editor"};
    menu.items = {menu_item("New", {100, 100, 200, 30}), menu_item("Open", {100, 130, 200, 30})};
    platform::ShownPopup list;  // a list that popped up elsewhere: no menu items
    list.pid = 12;
    list.frame = {500, 100, 100, 100};
    auto accessibility = std::make_shared<PoppingUp>(std::deque{menu, list});
    PopupWatch watch(accessibility);
    // Once the menu has been read, a click on it needs no waiting.
    ASSERT_TRUE(watch.target_at(150, 110));
    std::stop_source answered_at_once;
    answered_at_once.request_stop();

    const WindowInfo editor{"org.example.Editor", "Notes - Editor", 40, 40, "Editor"};
    struct Case {
        const char* name;
        double x;
        double y;
        std::optional<std::string> item;  // the element's title, when it has one
        bool answered;
    };
    const Case cases[] = {
        {"an item", 150, 140, "Open", true},
        {"the menu's padding below its items", 150, 190, std::nullopt, true},
        {"outside every pop-up", 50, 50, std::nullopt, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto target = watch.target_at(test.x, test.y, answered_at_once.get_token());
        ASSERT_EQ(target.has_value(), test.answered);
        if (!target) continue;
        EXPECT_EQ(target->window, editor);
        ASSERT_EQ(target->element.has_value(), test.item.has_value());
        if (!target->element) continue;
        EXPECT_EQ(target->element->title, test.item);
        EXPECT_EQ(target->element->role, "AXMenuItem");
        EXPECT_EQ(target->element->app_bundle_id, "org.example.Editor");
        EXPECT_EQ(target->element->path, "AXMenu[File] > AXMenuItem[Open]");
        EXPECT_EQ(target->element->original_x, test.x);
        EXPECT_EQ(target->element->original_y, test.y);
    }
    // A pop-up that showed no menu items is left to the lookup at the click, once it has been read.
    EXPECT_FALSE(watch.target_at(550, 150));
}

}  // namespace
}  // namespace pelliquart::automation
