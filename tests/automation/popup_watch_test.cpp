#include "automation/popup_watch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "support/answerless_accessibility.h"

namespace pelliquart::automation {
namespace {

using namespace std::chrono_literals;

// Hands out the changes it is given, one drain a call, and reads the pop-ups it is given by their number;
// then nothing, after the wait a watch would make. By default each pop-up maps in a drain of its own.
class ScriptedWatcher final : public platform::PopupWatcher {
  public:
    ScriptedWatcher(std::deque<platform::ShownPopup> popups,
                    std::deque<std::vector<platform::PopupChange>> drains)
        : popups_(std::move(popups)), drains_(std::move(drains)) {
        if (drains_.empty()) {
            for (std::uint64_t popup = 0; popup < popups_.size(); ++popup)
                drains_.push_back({{popup, true}});
        }
    }
    std::vector<platform::PopupChange> next_changes(std::chrono::milliseconds timeout,
                                                    std::stop_token cancel) override {
        if (!drains_.empty()) {
            auto drain = std::move(drains_.front());
            drains_.pop_front();
            return drain;
        }
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, cancel, timeout, [] { return false; });
        return {};
    }
    std::optional<platform::ShownPopup> read(std::uint64_t popup, int, std::stop_token) override {
        return popups_.at(popup);
    }

  private:
    std::deque<platform::ShownPopup> popups_;
    std::deque<std::vector<platform::PopupChange>> drains_;
};

// An accessibility backend that pops up the menus it is given and answers little else.
class PoppingUp final : public testing::AnswerlessAccessibility {
  public:
    // `watches`: false for a backend that cannot tell when something pops up.
    explicit PoppingUp(std::deque<platform::ShownPopup> popups, bool watches = true,
                       std::deque<std::vector<platform::PopupChange>> drains = {})
        : popups_(std::move(popups)), drains_(std::move(drains)), watches_(watches) {}

    std::unique_ptr<platform::PopupWatcher> watch_popups() override {
        if (!watches_) return nullptr;
        return std::make_unique<ScriptedWatcher>(std::move(popups_), std::move(drains_));
    }
    std::optional<std::int32_t> pid(const platform::ElementRef&) override { return 12; }
    std::optional<std::string> application_id(std::int32_t) override { return "org.example.Editor"; }

  private:
    std::deque<platform::ShownPopup> popups_;
    std::deque<std::vector<platform::PopupChange>> drains_;
    bool watches_;
};

platform::ShownPopup::Item menu_item(std::string title, platform::Rect frame) {
    platform::DescribedElement described;
    described.lineage.push_back({nullptr, "AXMenuItem", std::move(title)});
    described.lineage.push_back({nullptr, "AXMenu", "File"});
    return {frame, std::move(described)};
}

const WindowInfo editor{"org.example.Editor", "Notes - Editor", 40, 40, "Editor"};

platform::ShownPopup file_menu() {
    platform::ShownPopup menu;
    menu.pid = 12;
    menu.frame = {100, 100, 200, 100};
    menu.window = platform::ScreenWindow{12, "org.example.Editor", "Notes - Editor", {40, 40}, "Editor"};
    menu.items = {menu_item("New", {100, 100, 200, 30}), menu_item("Open", {100, 130, 200, 30})};
    return menu;
}

TEST(PopupWatch, AClickOnAPopupIsNamedAfterWhatTheMenuShowedWhenItPoppedUp) {
    const auto menu = file_menu();
    platform::ShownPopup list = menu;  // a list that popped up elsewhere, whose rows were not read
    list.frame = {500, 100, 100, 100};
    list.items.clear();
    auto accessibility = std::make_shared<PoppingUp>(std::deque{menu, list});
    PopupWatch watch(accessibility);
    const auto pressed = PopupWatch::Clock::now();
    // Once the menu has been read, a click on it needs no waiting.
    ASSERT_TRUE(watch.target_at(150, 110, pressed));
    ASSERT_TRUE(watch.target_at(550, 150, pressed));
    std::stop_source answered_at_once;
    answered_at_once.request_stop();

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
        // Never the element beneath the list: the click belongs to the list's application window alone.
        {"a list whose rows were not read", 550, 150, std::nullopt, true},
        {"outside every pop-up", 50, 50, std::nullopt, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto target = watch.target_at(test.x, test.y, pressed, answered_at_once.get_token());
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
}

// A menu and its submenu map together, and the watch sees both in one look: each names the clicks on it,
// not only the last one mapped.
TEST(PopupWatch, EveryPopupMappedAtOnceNamesTheClicksOnIt) {
    const auto menu = file_menu();
    platform::ShownPopup submenu = menu;
    submenu.frame = {300, 130, 150, 60};
    submenu.items = {menu_item("Recent", {300, 130, 150, 30})};
    PopupWatch watch(
        std::make_shared<PoppingUp>(std::deque{menu, submenu}, true,
                                    std::deque<std::vector<platform::PopupChange>>{{{0, true}, {1, true}}}));
    const auto pressed = PopupWatch::Clock::now();
    struct Case {
        double x;
        double y;
        std::string item;
    };
    for (const auto& test : {Case{150, 140, "Open"}, Case{350, 140, "Recent"}}) {
        SCOPED_TRACE(test.item);
        const auto target = watch.target_at(test.x, test.y, pressed);
        ASSERT_TRUE(target && target->element);
        EXPECT_EQ(target->element->title, test.item);
    }
}

// A menu that has gone names the click that closed it, told a moment later, but no click made once it was
// gone: a list that pops up later at its place and is not read would otherwise take the old menu's item.
TEST(PopupWatch, APopupThatHasGoneNamesNoClickMadeAfterIt) {
    const auto before = PopupWatch::Clock::now();
    PopupWatch watch(std::make_shared<PoppingUp>(
        std::deque{file_menu()}, true,
        std::deque<std::vector<platform::PopupChange>>{{{0, true}}, {{0, false}}}));
    // Read, and kept for the click that closed it whether it has gone by now or not.
    const auto closing = watch.target_at(150, 140, before);
    ASSERT_TRUE(closing && closing->element);
    EXPECT_EQ(closing->element->title, "Open");
    std::stop_source answered_at_once;
    answered_at_once.request_stop();
    // Bounded: the watch tells the menu gone within a few of its looks.
    const auto patience = PopupWatch::Clock::now() + 5s;
    bool forgotten = false;
    while (!forgotten && PopupWatch::Clock::now() < patience) {
        const auto later = PopupWatch::Clock::now() + PopupWatch::grace + 1s;
        forgotten = !watch.target_at(150, 140, later, answered_at_once.get_token());
        if (!forgotten) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(forgotten);
    const auto target = watch.target_at(150, 140, before, answered_at_once.get_token());
    ASSERT_TRUE(target && target->element);
    EXPECT_EQ(target->element->title, "Open");
}

// A pop-over is drawn inside its window, so a press on it is told as a press on the window: the watch names
// it after the pop-over's item, and never answers for a press on a window where only a menu with a window of
// its own was (that press went to what lies there).
TEST(PopupWatch, APressOnAWindowIsNamedAfterAPopoverDrawnOverIt) {
    auto popover = file_menu();
    popover.drawn_inside = true;
    popover.frame = {100, 300, 200, 100};
    popover.items = {menu_item("Dark Theme", {100, 300, 200, 30})};
    PopupWatch watch(std::make_shared<PoppingUp>(std::deque{file_menu(), popover}));
    const auto pressed = PopupWatch::Clock::now();
    // Both read.
    ASSERT_TRUE(watch.target_at(150, 140, pressed));
    ASSERT_TRUE(watch.target_at(150, 310, pressed));
    struct Case {
        const char* name;
        double x;
        double y;
        std::optional<std::string> item;
        bool answered;
    };
    const Case cases[] = {
        {"a pop-over's item", 150, 310, "Dark Theme", true},
        {"the pop-over's padding", 150, 390, std::nullopt, true},
        {"a menu with a window of its own", 150, 140, std::nullopt, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto target = watch.popover_target_at(test.x, test.y, pressed);
        ASSERT_EQ(target.has_value(), test.answered);
        if (!target) continue;
        EXPECT_EQ(target->window, editor);
        ASSERT_EQ(target->element.has_value(), test.item.has_value());
        if (target->element) {
            EXPECT_EQ(target->element->title, test.item);
        }
    }
}

// Without a watch every click on a pop-up is left to the lookup at the click, which is not kept waiting.
TEST(PopupWatch, ABackendThatCannotWatchLeavesEveryClickToTheLookup) {
    platform::ShownPopup menu;
    menu.frame = {100, 100, 200, 100};
    menu.items = {menu_item("New", {100, 100, 200, 30})};
    PopupWatch watch(std::make_shared<PoppingUp>(std::deque{menu}, false));
    EXPECT_FALSE(watch.target_at(150, 110, PopupWatch::Clock::now()));
}

}  // namespace
}  // namespace pelliquart::automation
