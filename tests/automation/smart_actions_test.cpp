#include "automation/smart_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <thread>

#include "automation/element_search.h"
#include "support/fake_accessibility.h"
#include "support/log_capture.h"
#include "support/virtual_clock.h"

namespace pelliquart::automation {
namespace {

using namespace std::chrono_literals;
using platform::Point;

class ScriptedControl final : public PlaybackControl {
  public:
    std::expected<void, std::string> check_cancel() override {
        if (cancel_at_check && ++checks >= *cancel_at_check)
            return std::unexpected(std::string("Playback cancelled"));
        return {};
    }
    std::expected<void, std::string> wait_while_paused() override { return {}; }
    void report_smart_action(const SmartActionEvent& event) override { reports.push_back(event); }
    std::expected<void, std::string> sleep_unless_cancelled(platform::Clock::Duration duration) override {
        if (auto go_on = check_cancel(); !go_on) return go_on;
        virtual_clock.sleep_for(duration);
        return {};
    }
    platform::Clock& clock() override { return virtual_clock; }
    ElementFindSettings element_find() override { return find; }
    void set_click_window(std::optional<platform::ScreenWindow> window) override {
        click_window_now = std::move(window);
    }
    std::optional<platform::ScreenWindow> click_window() override { return click_window_now; }
    void set_typing_window(std::optional<WindowInfo> window) override {
        typing_window_now = std::move(window);
        typing_target_now = 0;
        typing_waited_now = false;
    }
    void set_typing_waited() override { typing_waited_now = true; }
    bool typing_waited() override { return typing_waited_now; }
    std::optional<WindowInfo> typing_window() override { return typing_window_now; }
    void set_typing_target(std::uint64_t window) override { typing_target_now = window; }
    std::uint64_t typing_target() override { return typing_target_now; }

    ElementFindSettings find;
    std::optional<platform::ScreenWindow> click_window_now;
    std::optional<WindowInfo> typing_window_now;
    std::uint64_t typing_target_now = 0;
    bool typing_waited_now = false;
    std::optional<int> cancel_at_check;
    int checks = 0;
    std::vector<SmartActionEvent> reports;
    testing::VirtualClock virtual_clock;
};

ElementInfo element(std::optional<std::string> title, std::optional<std::string> action = std::nullopt,
                    ActionCategory category = ActionCategory::Generic) {
    ElementInfo info;
    info.role = "AXButton";
    info.title = std::move(title);
    info.original_x = 40;
    info.original_y = 50;
    if (action) info.detected_type = DetectedActionType{category, *action, std::nullopt};
    return info;
}

// A window as a desktop shows it: its process, title, handle and where its drawn area begins.
platform::ScreenWindow window_at(Point origin, std::optional<std::int32_t> pid = std::nullopt,
                                 std::optional<std::string> title = std::nullopt, std::uint64_t id = 0) {
    platform::ScreenWindow window;
    window.pid = pid;
    window.title = std::move(title);
    window.origin = origin;
    window.id = id;
    return window;
}

// A placement as these tests compare it: where a posted click lands and how it was found, or, for one that
// is withheld, why (the place it was asked about is kept for the table's own use and not compared).
struct Landing {
    enum class Source { Element, Window, Recorded, Covered };
    Point point;
    Source source = Source::Recorded;
    std::optional<std::string> withheld;
    friend bool operator==(const Landing& a, const Landing& b) {
        if (a.source != b.source || a.withheld != b.withheld) return false;
        return a.source == Source::Covered || a.point == b.point;
    }
    friend std::ostream& operator<<(std::ostream& out, const Landing& landing) {
        if (landing.withheld) return out << "withheld: " << *landing.withheld;
        return out << "at (" << landing.point.x << ", " << landing.point.y << ") by "
                   << static_cast<int>(landing.source);
    }
};

Landing landing(const Placement& placement) {
    if (const auto* withheld = std::get_if<Withheld>(&placement))
        return {{}, Landing::Source::Covered, withheld->reason};
    const auto& place = std::get<ClickPlace>(placement);
    return {place.point, static_cast<Landing::Source>(place.source), std::nullopt};
}

// Where a click on `element` lands, without the way that place was found.
std::expected<std::optional<Point>, std::string> place(SmartClicks& clicks, MacroEvent event,
                                                       const ElementInfo& element, PlaybackControl& control) {
    event.element = element;
    auto placed = clicks.place_click(event, control);
    if (!placed) return std::unexpected(placed.error());
    if (!*placed) return std::nullopt;
    return landing(**placed).point;
}

// Where a click recorded at (900, 900) with `element` and `window` lands, and how.
std::expected<std::optional<Placement>, std::string> place_recorded(SmartClicks& clicks,
                                                                    const std::optional<ElementInfo>& element,
                                                                    const std::optional<WindowInfo>& window) {
    ScriptedControl control;
    MacroEvent event;
    event.x = 900;
    event.y = 900;
    if (element) event.element = *element;
    if (window) event.window = *window;
    return clicks.place_click(event, control);
}

// The pauses between a click's searches, without the slices of a wait for an answer that a search thread slow
// to start on a busy machine adds. Those slices spend the find timeout too, so the last pause before the
// timeout runs out may be shorter by as much as they took; every other pause is whole.
void expect_pauses(const std::vector<platform::Clock::Duration>& sleeps,
                   const std::vector<platform::Clock::Duration>& expected) {
    std::vector<platform::Clock::Duration> kept;
    platform::Clock::Duration slices{};
    for (const auto sleep : sleeps) {
        if (sleep >= 100ms) {
            kept.push_back(sleep);
        } else {
            slices += sleep;
        }
    }
    ASSERT_EQ(kept.size(), expected.size());
    for (std::size_t index = 0; index < kept.size(); ++index) {
        SCOPED_TRACE(index);
        if (index + 1 < kept.size()) {
            EXPECT_EQ(kept[index], expected[index]);
        } else {
            EXPECT_LE(kept[index], expected[index]);
            EXPECT_GE(kept[index], expected[index] - slices);
        }
    }
}

TEST(SmartActions, DecisionsByAction) {
    struct Case {
        std::string action;
        SmartDecision expected;
    };
    using enum SmartActionOutcome;
    const Case cases[] = {
        {"close", {false, Skipped, "Window not found"}},
        {"minimize", {true, Executed, "Could not determine state, executing"}},
        {"maximize", {true, Executed, "Could not determine state, executing"}},
        {"fullscreen", {true, Executed, "Could not determine state, executing"}},
        {"menu_select", {true, Executed, "Selecting menu item"}},
        {"select_radio", {true, Executed, "Selecting radio button"}},
        {"toggle_switch", {true, Executed, "State unknown, executing"}},
        {"toggle_checkbox", {true, Executed, "State unknown, executing"}},
        {"toggle_disclosure", {true, Executed, "State unknown, executing"}},
        {"dock_app_launch", {true, Executed, "App not running, launching"}},
        {"Close", {true, Executed, "No smart behavior defined"}},
        {"link_click", {true, Executed, "No smart behavior defined"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.action);
        EXPECT_EQ(decide_smart_action(test.action), test.expected);
    }
}

TEST(SmartActions, WhereTheClickLands) {
    struct Case {
        std::string name;
        ElementInfo element;
        std::optional<Point> search_answer;  // what every search answers
        bool search_throws;
        std::expected<std::optional<Point>, std::string> expected;
        std::vector<SmartActionEvent> reports;
        int searches;
        std::vector<platform::Clock::Duration> sleeps;
    };
    // The default find timeout of 5 s, spent by pauses between searches that answer at once.
    const std::vector<platform::Clock::Duration> ten_pauses(10, 500ms);
    const Case cases[] = {
        {"a close button is skipped and reported",
         element("Untitled", "close", ActionCategory::WindowControl),
         Point{1, 1},
         false,
         std::optional<Point>{},
         {{"close", "WindowControl", "skipped", "Window not found", "Untitled"}},
         0,
         {}},
        {"a found element is clicked where it is now",
         element("Save"),
         Point{300, 200},
         false,
         std::optional<Point>{Point{300, 200}},
         {},
         1,
         {}},
        {"a toggle with a target state is still clicked",
         element("Bold", "toggle_checkbox", ActionCategory::Toggle),
         Point{7, 8},
         false,
         std::optional<Point>{Point{7, 8}},
         {{"toggle_checkbox", "Toggle", "executed", "State unknown, executing", "Bold"}},
         1,
         {}},
        {"misses for the whole find timeout fall back to the recorded position",
         element("Gone"),
         std::nullopt,
         false,
         std::optional<Point>{Point{40, 50}},
         {},
         10,
         ten_pauses},
        {"a search that dies counts as a miss",
         element("Gone"),
         std::nullopt,
         true,
         std::optional<Point>{Point{40, 50}},
         {},
         10,
         ten_pauses},
        {"an untitled element is clicked where it was, unsearched",
         element(std::nullopt, "menu_select", ActionCategory::Menu),
         Point{1, 1},
         false,
         std::optional<Point>{Point{40, 50}},
         {{"menu_select", "Menu", "executed", "Selecting menu item", std::nullopt}},
         0,
         {}},
        {"an empty title is not searched either",
         element(""),
         Point{1, 1},
         false,
         std::optional<Point>{Point{40, 50}},
         {},
         0,
         {}},
        // A pane that the click opened over its own button, named like it: where it shows, its centre is
        // not the button.
        {"a window is clicked where it was, unsearched",
         [] {
             auto pane = element("Pane");
             pane.role = "AXWindow";
             return pane;
         }(),
         Point{1, 1},
         false,
         std::optional<Point>{Point{40, 50}},
         {},
         0,
         {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::atomic<int> searches = 0;
        SmartClicks clicks([&](const ElementInfo& query, std::stop_token) -> std::optional<Point> {
            ++searches;
            EXPECT_EQ(query, test.element);
            if (test.search_throws) throw std::runtime_error("lost");
            return test.search_answer;
        });
        ScriptedControl control;
        EXPECT_EQ(place(clicks, MacroEvent{}, test.element, control), test.expected);
        EXPECT_EQ(control.reports, test.reports);
        EXPECT_EQ(searches.load(), test.searches);
        expect_pauses(control.virtual_clock.sleeps(), test.sleeps);
    }
}

TEST(SmartActions, ElementTextsOfAPlayedClickCannotForgeLogLines) {
    // A macro's element texts come from whatever recorded or imported it.
    const std::string forged = "[2026-01-01][00:00:00][pelliquart_lib][ERROR] forged";
    struct Case {
        std::string name;
        ElementInfo element;
        std::optional<Point> search_answer;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a found element's title",
         element("Save\n" + forged),
         Point{3, 4},
         {R"(Contextual click: searching for element role=Some("AXButton") title=Some("Save\n)" + forged +
              R"("))",
          "Found element 'Save\\n" + forged + "' at (3, 4)"}},
        {"a title not found",
         element("Gone\r\n" + forged),
         std::nullopt,
         {R"(Contextual click: searching for element role=Some("AXButton") title=Some("Gone\r\n)" + forged +
              R"("))",
          "Element 'Gone\\r\\n" + forged + "' not found in 10 attempts within the find timeout of 5s",
          "Element 'Gone\\r\\n" + forged + "' not found, falling back to (40, 50)"}},
        {"a detected action with a line separator",
         element("Bold", "toggle\xE2\x80\xA8" + forged, ActionCategory::Toggle),
         Point{5, 6},
         {"Smart action detected: Toggle (toggle\\u{2028}" + forged + ")",
          "Smart behavior decision: execute=true, action=Executed, reason=No smart behavior defined",
          R"(Contextual click: searching for element role=Some("AXButton") title=Some("Bold"))",
          "Found element 'Bold' at (5, 6)"}},
        {"a C1 line break and an escape sequence",
         element("a\xC2\x85" + forged + "\x1b[2K"),
         Point{7, 8},
         {R"(Contextual click: searching for element role=Some("AXButton") title=Some("a\u{85})" + forged +
              R"(\u{1b}[2K"))",
          "Found element 'a\\u{0085}" + forged + "\\u{001b}[2K' at (7, 8)"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::LogCapture log;
        SmartClicks clicks(
            [&](const ElementInfo&, std::stop_token) -> std::optional<Point> { return test.search_answer; });
        ScriptedControl control;
        ASSERT_TRUE(place(clicks, MacroEvent{}, test.element, control).has_value());
        EXPECT_EQ(log.messages(), test.expected);
        for (const auto& message : log.messages()) {
            EXPECT_EQ(message.find_first_of("\n\r\x1b"), std::string::npos) << message;
            EXPECT_EQ(message.find("\xE2\x80\xA8"), std::string::npos) << message;
            EXPECT_EQ(message.find("\xC2\x85"), std::string::npos) << message;
        }
    }
}

// Without the accessibility bus nothing can be searched: the decision, its report and its skip stay the same,
// and a click that happens lands on the element's recorded position, never on the event's own coordinates.
TEST(SmartActions, WithoutASearchTheDecisionStandsAndTheRecordedPositionIsClicked) {
    struct Case {
        std::string name;
        ElementInfo element;
        std::optional<Point> expected;
        std::vector<SmartActionEvent> reports;
    };
    const Case cases[] = {
        {"a close button is skipped and reported",
         element("Untitled", "close", ActionCategory::WindowControl),
         std::nullopt,
         {{"close", "WindowControl", "skipped", "Window not found", "Untitled"}}},
        {"a toggle is reported and clicked where it was",
         element("Bold", "toggle_checkbox", ActionCategory::Toggle),
         Point{40, 50},
         {{"toggle_checkbox", "Toggle", "executed", "State unknown, executing", "Bold"}}},
        {"an element without a detected action is clicked where it was", element("Save"), Point{40, 50}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SmartClicks clicks{ElementFinder{}};
        ScriptedControl control;
        MacroEvent event;
        event.x = 900;
        event.y = 900;
        const auto placed = place(clicks, event, test.element, control);
        ASSERT_TRUE(placed);
        EXPECT_EQ(*placed, test.expected);
        EXPECT_EQ(control.reports, test.reports);
        EXPECT_TRUE(control.virtual_clock.sleeps().empty());
    }
}

// A click that cannot go to its element (unnamed, or not found) lands at the same place inside its window
// where that window is now. When its window is not shown it is not posted at all, whatever lies at its
// recorded position now (wrong target: that window), and is told as not open.
TEST(SmartActions, AClickThatMissesItsElementGoesToItsWindowOrNowhere) {
    using Source = Landing::Source;
    const WindowInfo document{"org.example.Editor", "Document", 10, 20};
    struct Case {
        std::string name;
        std::optional<ElementInfo> element;
        std::optional<WindowInfo> window;
        std::optional<Point> window_now;  // where the finder finds the window
        Landing expected;
    };
    const Case cases[] = {
        {"an unnamed element in a moved window",
         element(std::nullopt),
         document,
         Point{110, 70},
         {{140, 100}, Source::Window, std::nullopt}},
        {"an unnamed element whose window is gone",
         element(std::nullopt),
         document,
         std::nullopt,
         {{40, 50}, Source::Covered, "'Document' is not open"}},
        {"an element not found, its window found",
         element("Save"),
         document,
         Point{10, 20},
         {{40, 50}, Source::Window, std::nullopt}},
        {"neither the element nor its window found",
         element("Save"),
         document,
         std::nullopt,
         {{40, 50}, Source::Covered, "'Document' is not open"}},
        {"no element, a moved window",
         std::nullopt,
         document,
         Point{0, 0},
         {{890, 880}, Source::Window, std::nullopt}},
        {"an unnamed element recorded without its window",
         element(std::nullopt),
         std::nullopt,
         Point{0, 0},
         {{40, 50}, Source::Recorded, std::nullopt}},
        {"an untitled window of an application",
         element(std::nullopt),
         WindowInfo{"org.example.Tool", {}, 0, 0},
         std::nullopt,
         {{40, 50}, Source::Covered, "'org.example.Tool' is not open"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<WindowInfo> asked;
        SmartClicks clicks(
            [](const ElementInfo&, std::stop_token) -> std::optional<Point> { return std::nullopt; },
            [&](const WindowInfo& window) -> std::optional<platform::ScreenWindow> {
                asked.push_back(window);
                if (!test.window_now) return std::nullopt;
                return window_at(*test.window_now);
            });
        const auto placed = place_recorded(clicks, test.element, test.window);
        ASSERT_TRUE(placed && *placed);
        EXPECT_EQ(landing(**placed), test.expected);
        EXPECT_EQ(asked.size(), test.window ? 1u : 0u);
    }
}

// A click's element is looked for as long as the Preferences' find timeout says, whatever each search does
// within it; a click whose window is not open is decided at once, without a search and without time.
TEST(SmartActions, TheElementIsLookedForAsLongAsTheFindTimeoutSays) {
    using Source = Landing::Source;
    const WindowInfo document{"org.example.Editor", "Document", 10, 20};
    enum class Search { AnswersNothing, FindsAtTheThird, NeverAnswers };
    struct Case {
        std::string name;
        std::chrono::seconds timeout;
        Search search;
        bool window_open;
        Landing expected;
        int searches;                     // started
        platform::Clock::Duration spent;  // of the playback's clock
    };
    const Landing in_window{{40, 50}, Source::Window, std::nullopt};
    const Landing on_element{{300, 200}, Source::Element, std::nullopt};
    const Landing not_open{{}, Source::Covered, "'Document' is not open"};
    const Case cases[] = {
        {"the default 5 s, never found", 5s, Search::AnswersNothing, true, in_window, 10, 5s},
        {"1 s, never found", 1s, Search::AnswersNothing, true, in_window, 2, 1s},
        {"10 s, never found", 10s, Search::AnswersNothing, true, in_window, 20, 10s},
        {"0 s: not looked for", 0s, Search::AnswersNothing, true, in_window, 0, 0s},
        {"found by the third search", 5s, Search::FindsAtTheThird, true, on_element, 3, 1s},
        {"1 s is over before the third search", 1s, Search::FindsAtTheThird, true, in_window, 2, 1s},
        {"a search that never answers is given up at the timeout", 1s, Search::NeverAnswers, true, in_window,
         1, 1s},
        {"its window is not open", 5s, Search::FindsAtTheThird, false, not_open, 0, 0s},
        {"its window is not open, 10 s", 10s, Search::NeverAnswers, false, not_open, 0, 0s},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::atomic<int> searches = 0;
        SmartClicks clicks(
            [&](const ElementInfo&, std::stop_token cancel) -> std::optional<Point> {
                const int search = ++searches;
                if (test.search == Search::NeverAnswers) {
                    while (!cancel.stop_requested())
                        std::this_thread::sleep_for(1ms);
                    return std::nullopt;
                }
                if (test.search == Search::FindsAtTheThird && search == 3) return Point{300, 200};
                return std::nullopt;
            },
            [&](const WindowInfo&) -> std::optional<platform::ScreenWindow> {
                if (!test.window_open) return std::nullopt;
                return window_at({10, 20}, 7, "Document", 1);
            });
        ScriptedControl control;
        control.find.timeout = test.timeout;
        MacroEvent event;
        event.x = 900;
        event.y = 900;
        event.element = element("Save");
        event.window = document;
        const auto began = control.virtual_clock.now();
        const auto placed = clicks.place_click(event, control);
        const auto spent = control.virtual_clock.now() - began;
        ASSERT_TRUE(placed && *placed);
        EXPECT_EQ(landing(**placed), test.expected);
        EXPECT_EQ(searches.load(), test.searches);
        EXPECT_GE(spent, test.spent);
        // A found element ends the search; a search thread slow to start on a busy machine may add a slice
        // of waiting for its answer. The timeout itself is never passed.
        EXPECT_LE(spent, test.expected.source == Source::Element ? test.spent + 500ms : test.spent);
    }
}

// Without the fall back to coordinates, a click whose element was looked for and not found in its window is
// not played: its place is not a guess the user wants acted on. A click that had nothing to look for still
// goes to its place in its window.
TEST(SmartActions, WithoutTheFallBackAClickWhoseElementWasNotFoundIsNotPlayed) {
    using Source = Landing::Source;
    const WindowInfo document{"org.example.Editor", "Document", 10, 20};
    const auto shown = window_at({10, 20}, 7, "Document", 1);
    const auto find = window_at({500, 500}, 7, "Find", 5);
    struct Case {
        std::string name;
        std::optional<ElementInfo> element;
        std::optional<FoundElement> answer;  // what every search answers
        bool fall_back;
        Landing expected;
    };
    const Landing in_window{{40, 50}, Source::Window, std::nullopt};
    const Landing not_found{{}, Source::Covered, "'Save' not found"};
    const Case cases[] = {
        {"not found, falling back", element("Save"), std::nullopt, true, in_window},
        {"not found, not falling back", element("Save"), std::nullopt, false, not_found},
        {"found in another window only, falling back", element("Save"), FoundElement{{600, 600}, find}, true,
         in_window},
        {"found in another window only, not falling back", element("Save"), FoundElement{{600, 600}, find},
         false, not_found},
        {"found in its window, not falling back",
         element("Save"),
         FoundElement{{300, 200}, shown},
         false,
         {{300, 200}, Source::Element, std::nullopt}},
        {"an unnamed element, not looked for", element(std::nullopt), std::nullopt, false, in_window},
        {"no element", std::nullopt, std::nullopt, false, {{900, 900}, Source::Window, std::nullopt}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SmartClicks clicks([&](const ElementInfo&, std::stop_token) { return test.answer; },
                           [&](const WindowInfo&) -> std::optional<platform::ScreenWindow> { return shown; });
        ScriptedControl control;
        control.find.timeout = 1s;
        control.find.fall_back_to_place = test.fall_back;
        MacroEvent event;
        event.x = 900;
        event.y = 900;
        if (test.element) event.element = *test.element;
        event.window = document;
        const auto placed = clicks.place_click(event, control);
        ASSERT_TRUE(placed && *placed);
        EXPECT_EQ(landing(**placed), test.expected);
    }
}

TEST(SmartActions, TheFindSettingsAreThePreferences) {
    struct Case {
        std::uint32_t timeout;
        bool fallback;
        ElementFindSettings expected;
    };
    const Case cases[] = {
        {5, true, {5s, true}},
        {1, false, {1s, false}},
        {10, true, {10s, true}},
        {0, true, {0s, true}},
        // Only a file edited by hand holds more than the page offers.
        {4294967295u, false, {60s, false}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.timeout);
        AppPreferences preferences;
        preferences.element_find_timeout = test.timeout;
        preferences.fallback_to_coordinates = test.fallback;
        EXPECT_EQ(element_find_settings(preferences), test.expected);
    }
}

TEST(SmartActions, FallbackTexts) {
    EXPECT_EQ(fallback_reason("Document"), "'Document' not found");
    EXPECT_EQ(fallback_reason(std::nullopt), "its window not found");
    EXPECT_EQ(fallback_reason(std::string(100, 'a')), "'" + std::string(60, 'a') + "\u2026' not found");
    EXPECT_EQ(covered_reason("Line Numbers"), "'Line Numbers' is covered by Pelliquart's window");
    EXPECT_EQ(covered_reason(std::nullopt), "its place is covered by Pelliquart's window");
    EXPECT_EQ(covered_reason(std::string(100, 'a')),
              "'" + std::string(60, 'a') + "\u2026' is covered by Pelliquart's window");
    EXPECT_EQ(covered_by_reason("Document", "Filter - Viewer"), "'Document' is covered by 'Filter - Viewer'");
    EXPECT_EQ(covered_by_reason(std::nullopt, std::nullopt), "its place is covered by another window");
    EXPECT_EQ(covered_at_press_reason(std::nullopt, std::nullopt, false),
              "its place was covered by another window as it was pressed");
    EXPECT_EQ(covered_at_press_reason("Gamma", "Viewer", true),
              "'Gamma' was covered by Pelliquart's window as it was pressed");
    EXPECT_EQ(covered_by_reason("Document", std::string(100, 'b')),
              "'Document' is covered by '" + std::string(60, 'b') + "\u2026'");
    EXPECT_EQ(not_open_reason("Preferences"), "'Preferences' is not open");
    EXPECT_EQ(not_open_reason(std::nullopt), "its window is not open");
    EXPECT_EQ(outside_reason("Save", "Document"), "'Save' lies outside 'Document'");
    EXPECT_EQ(outside_reason(std::nullopt, std::nullopt), "its place lies outside its window");
    // An element is named as its step names it (wrong text: the accessible name's doubled "7 7").
    EXPECT_EQ(fallback_reason("7 7"), "'7' not found");
}

// A place on one of our own windows takes no click, wherever the place came from: the click would go into
// this application instead of the recorded one. It is told by what the click went to, or as not found where
// neither its element nor its window is.
TEST(SmartActions, APlaceOnOurOwnWindowIsNotClicked) {
    using Source = Landing::Source;
    const WindowInfo document{"org.example.Editor", "Document", 10, 20};
    const std::string covered = "'Line Numbers' is covered by Pelliquart's window";
    struct Case {
        std::string name;
        std::optional<ElementInfo> element;
        std::optional<WindowInfo> window;
        std::optional<Point> found;  // what every search answers
        bool on_our_window;
        Landing expected;
        bool looked;  // our windows were asked about the place
    };
    const Case cases[] = {
        {"a found element under our window",
         element("Line Numbers"),
         document,
         Point{300, 200},
         true,
         {{300, 200}, Source::Covered, covered},
         true},
        {"a found element in the open",
         element("Line Numbers"),
         document,
         Point{300, 200},
         false,
         {{300, 200}, Source::Element, std::nullopt},
         true},
        {"neither element nor window found, the recorded place under our window",
         element("Line Numbers"),
         WindowInfo{"org.example.Gone", "Gone", 0, 0},
         std::nullopt,
         true,
         {{40, 50}, Source::Covered, "'Gone' is not open"},
         false},
        {"an unnamed element in its window under ours",
         element(std::nullopt),
         document,
         std::nullopt,
         true,
         {{40, 50}, Source::Covered, "'Document' is covered by Pelliquart's window"},
         true},
        {"a click into a window without a name, not found",
         std::nullopt,
         WindowInfo{std::nullopt, "", 0, 0},
         std::nullopt,
         true,
         {{900, 900}, Source::Covered, "its window is not open"},
         false},
        {"a click recorded without its window, on our window",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         true,
         {{900, 900}, Source::Covered, "its place is covered by Pelliquart's window"},
         true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<Point> looked_at;
        SmartClicks clicks([&](const ElementInfo&, std::stop_token) { return test.found; },
                           [&](const WindowInfo& window) -> std::optional<platform::ScreenWindow> {
                               if (window == document) return window_at({10, 20});
                               return std::nullopt;
                           },
                           [&](Point point) {
                               looked_at.push_back(point);
                               return test.on_our_window;
                           });
        const auto placed = place_recorded(clicks, test.element, test.window);
        ASSERT_TRUE(placed && *placed);
        EXPECT_EQ(landing(**placed), test.expected);
        EXPECT_EQ(looked_at, test.looked ? std::vector<Point>{test.expected.point} : std::vector<Point>{});
    }
}

// A gallery of six same-named check buttons, the second clicked: the second is found, where it was and
// after its window moved, however near the others are.
TEST(SmartActions, OfSameNamedControlsTheOneClickedIsFound) {
    struct Case {
        std::string name;
        Point window_now;
        Point clicked;  // inside the window as recorded at (0, 0)
    };
    const Case cases[] = {
        {"in place", {0, 0}, {30, 58}},
        {"after the window moved", {300, 250}, {30, 58}},
        {"a click on its label's edge", {300, 250}, {118, 51}},
        {"after a small move", {0, 30}, {30, 58}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::VirtualClock clock;
        testing::FakeAccessibility tree(clock);
        auto* app = tree.add_application(7, "org.example.Gallery", "Gallery");
        const auto at = [&](double x, double y, double width, double height) {
            return platform::Rect{test.window_now.x + x, test.window_now.y + y, width, height};
        };
        auto* window =
            tree.add_child(app, {.role = "AXWindow", .title = "Gallery", .frame = at(0, 0, 400, 300)});
        for (int index = 0; index < 6; ++index) {
            tree.add_child(
                window,
                {.role = "AXCheckBox", .title = "checkbutton", .frame = at(20, 20 + 30 * index, 100, 20)});
        }
        tree.set_windows({{{7, "org.example.Gallery", "Gallery", test.window_now}, at(0, 0, 400, 300)}});
        ElementSearch search(tree, clock, 4242);
        SmartClicks clicks(
            [&](const ElementInfo& query, std::stop_token cancel) {
                return search.find_element(query, std::move(cancel));
            },
            [&](const WindowInfo& recorded) { return find_window(tree, recorded); });
        MacroEvent event;
        event.element = element("checkbutton");
        event.element->role = "AXCheckBox";
        event.element->app_bundle_id = "org.example.Gallery";
        event.element->original_x = test.clicked.x;
        event.element->original_y = test.clicked.y;
        event.window = WindowInfo{"org.example.Gallery", "Gallery", 0, 0};
        ScriptedControl control;
        const auto placed = clicks.place_click(event, control);
        ASSERT_TRUE(placed && *placed);
        EXPECT_EQ(landing(**placed), (Landing{{test.window_now.x + 70, test.window_now.y + 60},
                                              Landing::Source::Element,
                                              std::nullopt}));
    }
}

// Input goes into the desktop of a FakeAccessibility: its windows, its keyboard focus and its raises.
// `found`: what every element search answers.
SmartClicks clicks_on(testing::FakeAccessibility& desktop, std::int32_t own_pid,
                      std::optional<FoundElement> found = std::nullopt) {
    WindowDesk desk;
    desk.window_at = [&desktop](Point point) { return desktop.window_taking_point(point); };
    desk.keyboard_focus = [&desktop] { return desktop.keyboard_focus_window(); };
    desk.raise = [&desktop](const platform::ScreenWindow& window) { return desktop.raise_window(window); };
    desk.application_of = [&desktop](std::int32_t pid) { return desktop.application_id(pid); };
    desk.own_pid = own_pid;
    return SmartClicks([found](const ElementInfo&, std::stop_token) { return found; },
                       [&desktop](const WindowInfo& window) { return find_window(desktop, window); },
                       [&desktop, own_pid](Point point) {
                           const auto top = desktop.window_taking_point(point);
                           return top && top->pid == own_pid;
                       },
                       std::move(desk));
}

constexpr std::int32_t our_pid = 4242;

// The two applications most rows play among: the editor (process 7) the macro was recorded in, and another
// application's viewer (process 9).
void add_editor_and_viewer(testing::FakeAccessibility& desktop) {
    desktop.add_application(7, "org.example.Editor", "Editor");
    desktop.add_application(9, "org.example.Viewer", "Viewer");
}

platform::ScreenWindow editor_window() {
    auto editor = window_at({50, 60}, 7, "Document", 1);
    editor.application = "org.example.Editor";
    editor.window_type = "normal";
    return editor;
}

// A click in a found window that another window covers: the found window is brought forward and clicked,
// or, where it does not come forward within the wait, the click is withheld and told by the covering
// window. A window that is not shown is not found, and nothing is posted at its recorded place (wrong
// target: whatever lies there now). A place that the window, shrunk, no longer holds is not clicked either
// (wrong target: what lies beside the window).
TEST(SmartActions, AFoundWindowUnderAnotherIsBroughtForwardBeforeTheClick) {
    using Source = Landing::Source;
    const auto viewer = window_at({}, 9, "Filter - Viewer", 2);
    const auto ours = window_at({}, our_pid, "Pelliquart", 3);
    auto menu = window_at({}, 7, std::nullopt, 4);
    menu.popup = true;
    const auto find = window_at({}, 7, "Find", 5);  // another window of the editor's own process
    const platform::Rect editor_area{50, 60, 400, 300};
    const platform::Rect over{100, 100, 200, 200};  // over the click's place, (150, 160)
    struct Case {
        std::string name;
        std::optional<testing::FakeWindow> on_top;
        bool editor_shown;
        bool editor_raisable;
        Landing expected;
        bool raised;        // the editor was asked to come forward
        bool click_window;  // the click's window kept for the typing after it
        std::optional<platform::Rect> editor_drawn = std::nullopt;  // its drawn area, where it is told
    };
    const std::string by_viewer = "'Document' is covered by 'Filter - Viewer'";
    const std::string by_ours = "'Document' is covered by Pelliquart's window";
    const std::string not_open = "'Document' is not open";
    const platform::Rect everywhere{0, 0, 500, 500};
    const Case cases[] = {
        {"nothing over it",
         std::nullopt,
         true,
         true,
         {{150, 160}, Source::Window, std::nullopt},
         false,
         true},
        {"a menu of its own application over a click not on its items (wrong target: the menu)",
         testing::FakeWindow{menu, over},
         true,
         true,
         {{150, 160}, Source::Window, std::nullopt},
         true,
         true},
        {"another application's window over it",
         testing::FakeWindow{viewer, over},
         true,
         true,
         {{150, 160}, Source::Window, std::nullopt},
         true,
         true},
        {"our window over it",
         testing::FakeWindow{ours, over},
         true,
         true,
         {{150, 160}, Source::Window, std::nullopt},
         true,
         true},
        {"another application's window that stays over it",
         testing::FakeWindow{viewer, over},
         true,
         false,
         {{150, 160}, Source::Covered, by_viewer},
         true,
         false},
        {"our window that stays over it",
         testing::FakeWindow{ours, over},
         true,
         false,
         {{150, 160}, Source::Covered, by_ours},
         true,
         false},
        {"another window of its own application that stays over it",
         testing::FakeWindow{find, over},
         true,
         false,
         {{150, 160}, Source::Covered, "'Document' is covered by 'Find'"},
         true,
         false},
        {"closed, our window at its recorded place",
         testing::FakeWindow{ours, everywhere},
         false,
         true,
         {{110, 120}, Source::Covered, not_open},
         false,
         false},
        {"closed, another application's window at its recorded place",
         testing::FakeWindow{viewer, everywhere},
         false,
         true,
         {{110, 120}, Source::Covered, not_open},
         false,
         false},
        {"shrunk, another application's window beside it",
         testing::FakeWindow{viewer, everywhere},
         true,
         true,
         {{150, 160}, Source::Covered, "its place lies outside 'Document'"},
         false,
         false,
         platform::Rect{50, 60, 80, 80}},
        {"its drawn area holding the place",
         std::nullopt,
         true,
         true,
         {{150, 160}, Source::Window, std::nullopt},
         false,
         true,
         platform::Rect{50, 60, 400, 300}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::VirtualClock clock;
        testing::FakeAccessibility desktop(clock);
        std::vector<testing::FakeWindow> windows;
        if (test.on_top) windows.push_back(*test.on_top);
        if (test.editor_shown) {
            auto editor = editor_window();
            editor.area = test.editor_drawn;
            windows.push_back({editor, editor_area, test.editor_raisable});
        }
        desktop.set_windows(windows);
        auto clicks = clicks_on(desktop, our_pid);
        MacroEvent event;
        event.x = 110;
        event.y = 120;
        event.window = WindowInfo{"org.example.Editor", "Document", 10, 20};
        ScriptedControl control;
        control.click_window_now = window_at({}, 5, "Earlier", 99);  // an earlier click's
        const auto placed = clicks.place_click(event, control);
        ASSERT_TRUE(placed && *placed);
        EXPECT_EQ(landing(**placed), test.expected);
        EXPECT_EQ(desktop.raised(),
                  test.raised ? std::vector<std::uint64_t>{1} : std::vector<std::uint64_t>{});
        EXPECT_EQ(control.click_window_now.has_value(), test.click_window);
        if (test.expected.source == Source::Covered && test.raised) {
            EXPECT_GE(control.virtual_clock.now() - platform::Clock::TimePoint{}, raise_wait);
            EXPECT_LE(control.virtual_clock.now() - platform::Clock::TimePoint{}, raise_wait + raise_poll);
        }
    }
}

// A control found by the search takes its click only in its own window: the one the search found it in,
// else the recorded window found now. Another window over it (another application's, ours, or another
// window of its own application such as a Find dialog: wrong targets) is a cover: the control's window is
// brought forward, and where the cover stays the click is withheld and names it. Only the control's own
// pop-ups over it count as its window. With neither window known, no window of another application that
// lies over the control takes its click.
TEST(SmartActions, AFoundControlIsClickedOnlyInItsOwnWindow) {
    using Source = Landing::Source;
    const auto viewer = window_at({}, 9, "Filter - Viewer", 2);
    const auto ours = window_at({}, our_pid, "Pelliquart", 3);
    auto menu = window_at({}, 7, std::nullopt, 4);
    menu.popup = true;
    const auto find = window_at({}, 7, "Find", 5);  // the editor's non-modal dialog
    auto palette = window_at({}, 7, "Colours", 6);
    palette.window_type = "utility";
    const platform::Rect editor_area{50, 60, 400, 300};
    const platform::Rect over{250, 150, 300, 100};  // over the control, at (300, 200), and past the editor
    const Point control_at{300, 200};
    auto drawn_editor = editor_window();
    drawn_editor.area = editor_area;
    struct Case {
        std::string name;
        const platform::ScreenWindow* found_in;  // the window the search tells
        const WindowInfo* recorded;              // the click's recorded window
        const platform::ScreenWindow* on_top;
        bool editor_raisable;
        Landing expected;
        bool raised;             // the editor was asked to come forward
        bool menu_item = false;  // the click was recorded on an item of a menu that popped up
    };
    const std::string covered_by_find = "'Save' is covered by 'Find'";
    const WindowInfo* none = nullptr;
    const WindowInfo document{"org.example.Editor", "Document", 50, 60};
    const WindowInfo closed{"org.example.Editor", "Preferences", 50, 60};

    const auto editor = editor_window();
    const Case cases[] = {
        {"in its window, nothing over it",
         &editor,
         none,
         nullptr,
         true,
         {control_at, Source::Element, std::nullopt},
         false},
        {"in its window, its own menu staying over a button (wrong target: the menu)",
         &editor,
         none,
         &menu,
         false,
         {control_at, Source::Covered, "'Save' is covered by another window"},
         true},
        {"in its window, its own menu over an item of that menu",
         &editor,
         none,
         &menu,
         false,
         {control_at, Source::Element, std::nullopt},
         false,
         true},
        {"in its own menu, as the search tells",
         &menu,
         none,
         &menu,
         false,
         {control_at, Source::Element, std::nullopt},
         false},
        {"in its window, its application's Find dialog over it, raised",
         &editor,
         none,
         &find,
         true,
         {control_at, Source::Element, std::nullopt},
         true},
        {"in its window, its application's Find dialog that stays over it",
         &editor,
         none,
         &find,
         false,
         {control_at, Source::Covered, covered_by_find},
         true},
        {"in its window, its application's tool palette that stays over it",
         &editor,
         none,
         &palette,
         false,
         {control_at, Source::Covered, "'Save' is covered by 'Colours'"},
         true},
        {"in its window, another application's window that stays over it",
         &editor,
         none,
         &viewer,
         false,
         {control_at, Source::Covered, "'Save' is covered by 'Filter - Viewer'"},
         true},
        {"in its window, our window that stays over it",
         &editor,
         none,
         &ours,
         false,
         {control_at, Source::Covered, "'Save' is covered by Pelliquart's window"},
         true},
        {"its window told by the search, its recorded dialog closed (wrong target: the main window's twin)",
         &editor,
         &closed,
         &find,
         false,
         {control_at, Source::Covered, "'Preferences' is not open"},
         false},

        {"window unknown, in the recorded window, its Find dialog staying over it",
         nullptr,
         &document,
         &find,
         false,
         {control_at, Source::Covered, covered_by_find},
         true},
        {"window unknown, in the recorded window, raised",
         nullptr,
         &document,
         &viewer,
         true,
         {control_at, Source::Element, std::nullopt},
         true},
        {"window unknown, found outside the recorded window's drawn area",
         nullptr,
         &document,
         nullptr,
         true,
         {Point{500, 200}, Source::Covered, "'Save' lies outside 'Document'"},
         false},
        {"window unknown, an item found in its application's menu reaching past the recorded window",
         nullptr,
         &document,
         &menu,
         true,
         {Point{500, 200}, Source::Element, std::nullopt},
         false,
         true},
        {"window unknown, a button found in its application's menu past the recorded window (wrong target: "
         "the "
         "menu)",
         nullptr,
         &document,
         &menu,
         true,
         {Point{500, 200}, Source::Covered, "'Save' lies outside 'Document'"},
         false},
        {"neither window known, another application's window over it",
         nullptr,
         none,
         &viewer,
         true,
         {control_at, Source::Covered, "'Save' is covered by 'Filter - Viewer'"},
         false},
        {"neither window known, our window over it",
         nullptr,
         none,
         &ours,
         true,
         {control_at, Source::Covered, "'Save' is covered by Pelliquart's window"},
         false},
        {"neither window known, its own application's window there",
         nullptr,
         none,
         &find,
         true,
         {control_at, Source::Element, std::nullopt},
         false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::VirtualClock clock;
        testing::FakeAccessibility desktop(clock);
        add_editor_and_viewer(desktop);
        desktop.add_application(our_pid, "com.pelliquart.app", "Pelliquart");
        std::vector<testing::FakeWindow> windows;
        if (test.on_top) windows.push_back({*test.on_top, over});
        windows.push_back({drawn_editor, editor_area, test.editor_raisable});
        desktop.set_windows(windows);
        std::optional<platform::ScreenWindow> found_in;
        if (test.found_in) found_in = *test.found_in;
        auto clicks = clicks_on(desktop, our_pid, FoundElement{test.expected.point, found_in});
        ScriptedControl control;
        MacroEvent event;
        event.element = element("Save");
        event.element->app_bundle_id = "org.example.Editor";
        if (test.menu_item) event.element->role = "AXMenuItem";
        if (test.recorded) event.window = *test.recorded;
        const auto placed = clicks.place_click(event, control);
        ASSERT_TRUE(placed && *placed);
        EXPECT_EQ(landing(**placed), test.expected);
        EXPECT_EQ(desktop.raised(),
                  test.raised ? std::vector<std::uint64_t>{1} : std::vector<std::uint64_t>{});
        // The typing after a posted click follows it into the control's window, but not into a menu, which
        // closes with the click.
        EXPECT_EQ(control.click_window_now.has_value(),
                  test.expected.source == Source::Element && !(test.found_in && test.found_in->popup));
    }
}

// A click on a menu or list that popped up, whose item could not be read, keeps only its application: it is
// posted at its place only where a pop-up of that application shows there again, never into what the closed
// pop-up covered (wrong target: the main window beneath, another application's pop-up, ours).
TEST(SmartActions, AClickKeptOnAPopUpPlaysOnlyOnAPopUpOfItsApplication) {
    using Source = Landing::Source;
    auto editor_menu = window_at({}, 7, std::nullopt, 4);
    editor_menu.popup = true;
    auto viewer_menu = window_at({}, 9, std::nullopt, 6);
    viewer_menu.popup = true;
    const auto ours = window_at({}, our_pid, "Pelliquart", 3);
    const std::string not_open = "the pop-up menu of 'org.example.Editor' is not open";
    struct Case {
        std::string name;
        std::optional<platform::ScreenWindow> at_place;
        Landing expected;
    };
    const Case cases[] = {
        {"its application's pop-up there", editor_menu, {{900, 900}, Source::Recorded, std::nullopt}},
        {"the main window beneath, the pop-up closed", editor_window(), {{}, Source::Covered, not_open}},
        {"another application's pop-up there", viewer_menu, {{}, Source::Covered, not_open}},
        {"our window there", ours, {{}, Source::Covered, not_open}},
        {"nothing there", std::nullopt, {{}, Source::Covered, not_open}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::VirtualClock clock;
        testing::FakeAccessibility desktop(clock);
        add_editor_and_viewer(desktop);
        if (test.at_place) desktop.set_windows({{*test.at_place, {800, 800, 200, 200}}});
        auto clicks = clicks_on(desktop, our_pid);
        WindowInfo kept{"org.example.Editor", "Document", 50, 60};
        kept.window_type = std::string(popup_window_type);
        const auto placed = place_recorded(clicks, std::nullopt, kept);
        ASSERT_TRUE(placed && *placed);
        EXPECT_EQ(landing(**placed), test.expected);
        if (const auto* place = std::get_if<ClickPlace>(&**placed)) {
            EXPECT_TRUE(place->into_popup);
        }
    }
}

// A click whose element is not found and whose macro recorded no window (an older or imported macro) falls
// back to its recorded position only where a window of the element's application lies there; never into
// another application's window, ours, or the bare desktop (wrong targets), and a click that is posted is
// never also told as not played. A click with neither element nor window stays a plain click at its place.
TEST(SmartActions, AClickWithoutItsWindowFallsBackOnlyIntoItsApplication) {
    using Source = Landing::Source;
    const auto editor = window_at({}, 7, "Document", 1);
    const auto viewer = window_at({}, 9, "Filter - Viewer", 2);
    const auto ours = window_at({}, our_pid, "Pelliquart", 3);
    struct Case {
        std::string name;
        std::optional<ElementInfo> element;
        std::optional<platform::ScreenWindow> at_place;
        Landing expected;
    };
    const Point recorded{40, 50};
    const Point plain{900, 900};
    auto seven = element("7 7");
    seven.app_bundle_id = "org.example.Editor";
    auto save = element("Save");
    save.app_bundle_id = "org.example.Editor";
    auto unnamed = element(std::nullopt);
    unnamed.app_bundle_id = "org.example.Editor";
    const Case cases[] = {
        {"its application's window at the place", save, editor, {recorded, Source::Recorded, std::nullopt}},
        {"another application's window at the place",
         save,
         viewer,
         {recorded, Source::Covered, "'Save' not found"}},
        {"our window at the place", save, ours, {recorded, Source::Covered, "'Save' not found"}},
        {"the bare desktop at the place",
         save,
         std::nullopt,
         {recorded, Source::Covered, "'Save' not found"}},
        {"named as its step names it", seven, viewer, {recorded, Source::Covered, "'7' not found"}},
        {"an unnamed element, its application's window at the place",
         unnamed,
         editor,
         {recorded, Source::Recorded, std::nullopt}},
        {"an unnamed element, another application's window at the place",
         unnamed,
         viewer,
         {recorded, Source::Covered, "its place is covered by 'Filter - Viewer'"}},
        {"neither element nor window, another application's window at the place",
         std::nullopt,
         viewer,
         {plain, Source::Recorded, std::nullopt}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::VirtualClock clock;
        testing::FakeAccessibility desktop(clock);
        add_editor_and_viewer(desktop);
        if (test.at_place) desktop.set_windows({{*test.at_place, {0, 0, 1000, 1000}}});
        auto clicks = clicks_on(desktop, our_pid);
        const auto placed = place_recorded(clicks, test.element, std::nullopt);
        ASSERT_TRUE(placed && *placed);
        EXPECT_EQ(landing(**placed), test.expected);
        EXPECT_TRUE(desktop.raised().empty());
    }
}

// A key goes only into the window that holds the keyboard when that is its typing run's window: the one its
// first key recorded, found again by the record's rules, or, in a macro recorded without it, a window of the
// last posted click's application. Keys are never typed into our own window: with it focused, the typing's
// window is brought forward to take the focus, and where there is none or it does not take it, the key is
// withheld. Each withheld row names the wrong target it guards.
TEST(SmartActions, KeysGoOnlyIntoTheirTypingWindow) {
    const auto ours = window_at({}, our_pid, "Pelliquart", 3);
    auto viewer = window_at({}, 9, "Filter - Viewer", 2);
    viewer.application = "org.example.Viewer";
    auto editor_dialog = window_at({}, 7, "Find", 5);
    editor_dialog.application = "org.example.Editor";
    editor_dialog.window_type = "dialog";
    editor_dialog.transient = true;
    const WindowInfo document{"org.example.Editor", "Document", 50, 60, std::nullopt, "normal", false};
    const WindowInfo preferences{"org.example.Editor", "Preferences", 0, 0, std::nullopt, "dialog", true};
    const std::string own(typing_into_own_window_reason);
    struct Case {
        std::string name;
        std::optional<std::uint64_t> focus;
        bool editor_raisable;
        bool clicked_before;                 // the editor was the last posted click's window
        std::optional<WindowInfo> recorded;  // the typing run's window, as its first key carries it
        std::optional<std::string> expected;
        std::vector<std::uint64_t> raised;
        bool waited;  // waited for the run's window to show
    };
    const Case cases[] = {
        {"the last click's window focused", 1, true, true, std::nullopt, std::nullopt, {}, false},
        {"another window of the last click's application",
         5,
         true,
         true,
         std::nullopt,
         std::nullopt,
         {},
         false},
        {"another application focused (wrong target: its window)",
         2,
         true,
         true,
         std::nullopt,
         "typing not played: the focus is in 'Filter - Viewer'",
         {},
         false},
        {"no window focused (wrong target: nothing recorded)",
         std::nullopt,
         true,
         true,
         std::nullopt,
         std::string(typing_without_focus_reason),
         {},
         false},
        {"ours focused, the last click's window taking the focus",
         3,
         true,
         true,
         std::nullopt,
         std::nullopt,
         {1},
         false},
        {"ours focused, the last click's window not taking it (wrong target: ours)",
         3,
         false,
         true,
         std::nullopt,
         own,
         {1},
         false},
        {"ours focused before any click (wrong target: ours)", 3, true, false, std::nullopt, own, {}, false},
        {"keys before any click of a macro without typing windows",
         2,
         true,
         false,
         std::nullopt,
         std::nullopt,
         {},
         false},
        {"the recorded window focused", 1, true, false, document, std::nullopt, {}, false},
        {"another application focused over the recorded window (wrong target: its window)",
         2,
         true,
         true,
         document,
         "typing not played: the focus is in 'Filter - Viewer'",
         {},
         false},
        {"another window of the recorded application (wrong target: its Find dialog)",
         5,
         true,
         true,
         document,
         "typing not played: the focus is in 'Find'",
         {},
         false},
        {"ours focused, the recorded window taking it", 3, true, false, document, std::nullopt, {1}, false},
        {"the recorded dialog never shows (wrong target: the main window)",
         1,
         true,
         true,
         preferences,
         "typing not played: the focus is in 'Document'",
         {},
         true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::VirtualClock clock;
        testing::FakeAccessibility desktop(clock);
        add_editor_and_viewer(desktop);
        desktop.set_windows({{ours, {0, 0, 100, 100}},
                             {viewer, {0, 0, 100, 100}},
                             {editor_dialog, {600, 600, 100, 100}},
                             {editor_window(), {50, 60, 400, 300}, test.editor_raisable}});
        desktop.set_keyboard_focus(test.focus);
        auto clicks = clicks_on(desktop, our_pid);
        ScriptedControl control;
        if (test.clicked_before) control.click_window_now = editor_window();
        MacroEvent key;
        key.type = 10;
        key.key_code = 4;
        if (test.recorded) key.window = *test.recorded;
        const auto checked = clicks.check_typing(key, control);
        ASSERT_TRUE(checked);
        EXPECT_EQ(*checked, test.expected);
        EXPECT_EQ(desktop.raised(), test.raised);
        EXPECT_EQ(control.virtual_clock.now() - platform::Clock::TimePoint{} >= typing_window_wait,
                  test.waited);
        if (!test.expected && !test.raised.empty()) {
            const auto focus = desktop.keyboard_focus_window();
            ASSERT_TRUE(focus);
            EXPECT_EQ(focus->id, 1u);
        }
        // A later key of the same run, the focus unchanged, is answered alike.
        MacroEvent next = key;
        next.window.reset();
        const auto again = clicks.check_typing(next, control);
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, test.expected);
    }
}

TEST(SmartActions, CancelIsSeenAtTheStartOfAnAttempt) {
    SmartClicks clicks(
        [](const ElementInfo&, std::stop_token) -> std::optional<Point> { return std::nullopt; });
    ScriptedControl control;
    control.cancel_at_check = 2;
    const auto placed = place(clicks, MacroEvent{}, element("Gone"), control);
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), "Playback cancelled");
}

// A stop asked for while a search runs ends the wait at once instead of after the search's 2 s.
TEST(SmartActions, ACancelEndsTheWaitForASlowSearch) {
    std::atomic<bool> told_to_stop = false;
    SmartClicks clicks([&](const ElementInfo&, std::stop_token cancel) -> std::optional<Point> {
        while (!cancel.stop_requested())
            std::this_thread::sleep_for(5ms);
        told_to_stop = true;
        return std::nullopt;
    });
    testing::LogCapture log;
    ScriptedControl control;
    control.cancel_at_check = 2;  // the first check starts the attempt, the second comes while it waits
    const auto placed = place(clicks, MacroEvent{}, element("Slow"), control);
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error(), "Playback cancelled");
    // Ended by the cancel, not by the search's time running out.
    for (const auto& message : log.messages())
        EXPECT_EQ(message.find("timed out"), std::string::npos) << message;
    for (int round = 0; round < 200 && !told_to_stop.load(); ++round)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(told_to_stop.load());
}

TEST(SmartActions, AbandonedSearchesAreToldToStop) {
    testing::LogCapture log;
    std::atomic<int> stopped = 0;
    SmartClicks clicks([&](const ElementInfo&, std::stop_token cancel) -> std::optional<Point> {
        // A search stuck in a slow application: it only ends when told to.
        while (!cancel.stop_requested())
            std::this_thread::sleep_for(5ms);
        ++stopped;
        return Point{1, 1};
    });
    ScriptedControl control;
    // Two attempts of 2 s and their pauses spend the default timeout of 5 s.
    const auto placed = place(clicks, MacroEvent{}, element("Slow"), control);
    ASSERT_TRUE(placed);
    EXPECT_EQ(*placed, std::optional<Point>(Point{40, 50}));
    const auto messages = log.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         R"(Element search timed out after 2s for role=Some("AXButton") title=Some("Slow"))"),
              2);
    for (int round = 0; round < 200 && stopped.load() < 2; ++round)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(stopped.load(), 2);
}

}  // namespace
}  // namespace pelliquart::automation
