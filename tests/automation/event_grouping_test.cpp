/*
 * Checks group_events, which turns a recorded list of MacroEvents into steps: typing runs, key
 * presses, clicks and drags, move runs, scrolls and other events. Each step has a type, a summary,
 * times, metadata and positions into the grouped event list. Small builders make events with only
 * the members a case needs, and steps_of and expect_steps flatten each step to its type name,
 * summary and positions so a table of cases can compare them. Further tests cover the metadata of
 * each step type, the element lookup the grouper calls for clicks, and the JSON writers that hand
 * steps and their events on in step order.
 */
#include "automation/event_grouping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/platform.h"

namespace pelliquart::automation {
namespace {

// Builds a key event whose type defaults to 10, the value the cases use for a key down; they pass
// 11 for key ups. Flags are set only when names are given, so a key with no modifiers keeps the
// default flags rather than an empty list.
MacroEvent key(double time, std::uint32_t code, std::vector<std::string> names = {},
               std::uint32_t type = 10) {
    MacroEvent event;
    event.time = time;
    event.type = type;
    event.key_code = code;
    if (!names.empty()) event.flags = names;
    return event;
}
// A modifier change is a type-12 key event with no flag names. The cases show these never form a
// step of their own; they wait to be taken by a following shortcut.
MacroEvent flags_changed(double time, std::uint32_t code) {
    return key(time, code, {}, 12);
}
// Builds a pointer event at (x, y). Only presses pass a button name, so moves, drags and releases
// carry no click type.
MacroEvent pointer(double time, std::uint32_t type, double x, double y,
                   std::optional<std::string> click = std::nullopt) {
    MacroEvent event;
    event.time = time;
    event.type = type;
    event.x = x;
    event.y = y;
    if (click) event.click_type = std::move(*click);
    return event;
}
// Scroll events sit at a fixed point and carry only deltas. The summaries in the cases read a
// positive dy as down, a negative dy as up and a negative dx as left.
MacroEvent scroll(double time, double dx, double dy) {
    MacroEvent event = pointer(time, 22, 5, 5);
    event.scroll_dx = dx;
    event.scroll_dy = dy;
    return event;
}
// An event with nothing but a time and a type, for events that have no position or key, such as
// the drag without a path or the other-button event.
MacroEvent bare(double time, std::uint32_t type) {
    MacroEvent event;
    event.time = time;
    event.type = type;
    return event;
}

// The flattened form that expect_steps compares: the step type as its enum name and the step's
// positions as plain integers, so a case can list them in braces.
struct Step {
    std::string type;
    std::string summary;
    std::vector<std::uint64_t> indices;
};

// Each step with the recorded positions of its events, in the step's order.
std::vector<Step> steps_of(const GroupedEvents& grouped) {
    std::vector<Step> steps;
    for (const auto& step : grouped.steps) {
        // Indexing the names table by the enum's value turns the step type into the string the
        // cases spell out, such as keystroke_sequence.
        const auto type = EnumTraits<MacroEventGroupType>::names[static_cast<std::size_t>(step.type)];
        // Positions index grouped.events and follow the step's own order, which need not be
        // ascending: a shortcut lists its pending modifiers before its key.
        const auto positions = grouped.positions(step);
        steps.push_back({std::string(type), step.summary, {positions.begin(), positions.end()}});
    }
    return steps;
}

void expect_steps(const GroupedEvents& grouped, const std::vector<Step>& expected) {
    const auto steps = steps_of(grouped);
    // Asserting the counts first stops the check on a mismatch, so the loop never indexes past the
    // shorter list.
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t index = 0; index < steps.size(); ++index) {
        // Tags each failure with the step's index, nested inside the case name that the caller
        // traces.
        SCOPED_TRACE(index);
        EXPECT_EQ(steps[index].type, expected[index].type);
        EXPECT_EQ(steps[index].summary, expected[index].summary);
        EXPECT_EQ(steps[index].indices, expected[index].indices);
    }
}

// Runs every case through group_events with the platform's default drag threshold and no element
// lookup.
TEST(EventGrouping, StepsOfRecordedStreams) {
    // A NaN time stands for a broken timestamp. Any comparison with it is false, so the grouper
    // cannot join it to the run before.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The drag cases rely on the default threshold: movement from (10, 10) to (13, 11) stays a
    // click, while movement to (30, 10) becomes a drag. A drag's path joins its press even past a
    // key pressed meanwhile.
    struct Case {
        std::string name;
        std::vector<MacroEvent> events;
        std::vector<Step> expected;
    };
    // Each case gives its events, then the expected steps with positions into the input; these
    // line up because the loop also checks that grouped.events equals the input. Key ups and
    // modifier changes appear in no step. Keys at 0 and 0.3 join, but the key at 1.0 comes 0.7
    // after 0.3, so it splits. A gap of exactly 0.5 still joins, and a lone key is a key_press. In
    // the shortcut case the pending changes at 0.2 and 0.1 come before the key, giving positions
    // {2, 1, 3}.
    const Case cases[] = {
        {"typing gap over half a second splits",
         {key(0, 4), key(0.3, 34), key(1.0, 7)},
         {{"keystroke_sequence", "Type hi", {0, 1}}, {"key_press", "Type x", {2}}}},
        {"exactly half a second still joins",
         {key(0, 4), key(0.5, 34)},
         {{"keystroke_sequence", "Type hi", {0, 1}}}},
        {"a broken time starts a new run",
         {key(0, 4), key(nan, 34)},
         {{"key_press", "Type h", {0}}, {"key_press", "Type i", {1}}}},
        {"shift changes stay pending through typing",
         {flags_changed(0, 56), key(0.1, 0, {"shift"}), key(0.15, 0, {"shift"}, 11), flags_changed(0.2, 56),
          key(0.3, 11)},
         {{"keystroke_sequence", "Type Ab", {1, 4}}}},
        {"a shortcut takes the pending modifiers in reverse order",
         {bare(0, 5), flags_changed(0.1, 55), flags_changed(0.2, 56), key(0.3, 8, {"cmd"}),
          key(0.4, 8, {"cmd"}, 11)},
         {{"other", "System event (type 5)", {0}}, {"key_press", "Press Super + C", {2, 1, 3}}}},
        {"a modifier key down leaves no trace and keeps the typing run",
         {key(0, 4), key(0.1, 55), key(0.2, 34)},
         {{"keystroke_sequence", "Type hi", {0, 2}}}},
        {"caps lock is a key like others", {key(0, 57)}, {{"key_press", "Press Key 57", {0}}}},
        {"named keys and combinations close the typing",
         {key(0, 4), key(0.1, 34), key(0.2, 36), key(0.3, 48, {"shift"}), key(0.4, 0, {"ctrl"})},
         {{"keystroke_sequence", "Type hi", {0, 1}},
          {"key_press", "Press Return", {2}},
          {"key_press", "Press Shift + Tab", {3}},
          {"key_press", "Press Ctrl + A", {4}}}},
        {"a click is followed by the move run of its button-up",
         {pointer(0, 1, 100, 200, "left"), pointer(0.1, 2, 100, 200)},
         {{"mouse_click", "Left click at (100, 200)", {0}}, {"mouse_move", "Move mouse to (100, 200)", {1}}}},
        {"moves make one run up to the next other step",
         {pointer(0, 5, 0, 0), pointer(0.1, 5, 30, 0), pointer(0.2, 5, 90, 10), key(0.3, 36),
          pointer(0.4, 5, 5, 5)},
         {{"mouse_move", "Move mouse from (0, 0) to (90, 10)", {0, 1, 2}},
          {"key_press", "Press Return", {3}},
          {"mouse_move", "Move mouse to (5, 5)", {4}}}},
        {"typing closes the move run first",
         {pointer(0, 5, 1, 1), key(0.1, 4), key(0.2, 34)},
         {{"mouse_move", "Move mouse to (1, 1)", {0}}, {"keystroke_sequence", "Type hi", {1, 2}}}},
        {"consecutive scrolls merge",
         {scroll(0, 0, 1), scroll(0.1, 0, 1), scroll(0.2, 0, 1)},
         {{"scroll", "Scroll down", {0, 1, 2}}}},
        {"a move between scrolls separates them",
         {scroll(0, 0, -1), pointer(0.1, 5, 9, 9), scroll(0.2, -4, 1)},
         {{"scroll", "Scroll up", {0}},
          {"mouse_move", "Move mouse to (9, 9)", {1}},
          {"scroll", "Scroll left", {2}}}},
        {"a scroll drops pending modifiers",
         {flags_changed(0, 55), scroll(0.1, 0, 1), key(0.2, 8, {"cmd"})},
         {{"scroll", "Scroll down", {1}}, {"key_press", "Press Super + C", {2}}}},
        {"a drag without position is an other step", {bare(0, 6)}, {{"other", "System event (type 6)", {0}}}},
        {"a drag with its path stays in its press's step down to the release",
         {pointer(0, 1, 10, 10, "left"), pointer(0.1, 6, 20, 10), pointer(0.2, 6, 30, 10),
          pointer(0.3, 2, 30, 10), pointer(0.4, 5, 40, 40)},
         {{"mouse_click", "Drag from (10, 10) to (30, 10)", {0, 1, 2, 3}},
          {"mouse_move", "Move mouse to (40, 40)", {4}}}},
        {"a right drag likewise; a left drag does not join a right press",
         {pointer(0, 3, 1, 1, "right"), pointer(0.1, 7, 20, 20), pointer(0.2, 4, 20, 20),
          pointer(0.3, 6, 30, 30)},
         {{"mouse_click", "Right drag from (1, 1) to (20, 20)", {0, 1, 2}},
          {"mouse_move", "Move mouse to (30, 30)", {3}}}},
        {"a click's small movement stays in its step, and its release opens the move run",
         {pointer(0, 1, 10, 10, "left"), pointer(0.05, 6, 12, 11), pointer(0.1, 6, 13, 11),
          pointer(0.15, 2, 13, 11), pointer(0.2, 5, 50, 50)},
         {{"mouse_click", "Left click at (10, 10)", {0, 1, 2}},
          {"mouse_move", "Move mouse from (13, 11) to (50, 50)", {3, 4}}}},
        {"a drag's path joins its press's step past a key pressed meanwhile",
         {pointer(0, 1, 10, 10, "left"), key(0.1, 36), pointer(0.2, 6, 40, 10), pointer(0.3, 2, 40, 10)},
         {{"mouse_click", "Drag from (10, 10) to (40, 10)", {0, 2, 3}}, {"key_press", "Press Return", {1}}}},
        // A window moved by its title bar: the window manager's frame has no element, and the step reads as
        // the move it replays as.
        {"a press, moves and a release on a title bar read as the drag",
         {pointer(0, 1, 1300, 300, "left"), pointer(0.1, 6, 1350, 320), pointer(0.2, 6, 1500, 420),
          pointer(0.3, 2, 1500, 420)},
         {{"mouse_click", "Drag from (1300, 300) to (1500, 420)", {0, 1, 2, 3}}}},
        {"other mouse buttons", {bare(0, 27)}, {{"other", "Other mouse button", {0}}}},
        {"a right click", {pointer(0, 3, 7, 8, "right")}, {{"mouse_click", "Right click at (7, 8)", {0}}}},
        {"nothing", {}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A null lookup means no click carries an element, so click summaries fall back to
        // coordinates.
        const auto grouped = group_events(test.events, platform::default_drag_threshold, nullptr);
        expect_steps(grouped, test.expected);
        // Every event of the recording is where it was recorded (compared as written: a broken time is NaN).
        EXPECT_EQ(write_macro_events_json(grouped.events), write_macro_events_json(test.events));
    }
}

// Groups one recording that holds every step type. It checks each step's metadata as JSON, plus
// the start and end times a run takes from its first and last events.
TEST(EventGrouping, MetadataOfEachStepType) {
    const std::vector<MacroEvent> events = {
        key(1, 4),
        key(1.2, 34),                 // typing
        key(2, 8, {"cmd", "shift"}),  // key press
        pointer(3, 5, 10, 20),
        pointer(3.5, 5, 30.5, 40),  // move
        scroll(4, 1, 2),
        scroll(4.5, 0.5, -6),           // scroll
        bare(5, 7),                     // other
        pointer(6, 1, 11, 12, "left"),  // click
    };
    const auto& groups = group_events(events, platform::default_drag_threshold, nullptr).steps;
    // The nine events make six steps. The two keys join into typing, the two moves merge and the
    // two scrolls merge; the shortcut, the other event and the click each stand alone.
    ASSERT_EQ(groups.size(), 6u);
    EXPECT_EQ(groups[0].metadata, Json::parse(R"({"text":"hi"})"));
    EXPECT_EQ(groups[0].start_time, 1);
    EXPECT_EQ(groups[0].end_time, 1.2);
    EXPECT_EQ(groups[1].metadata, Json::parse(R"({"keyCode":8,"modifiers":["cmd","shift"],"char":"C"})"));
    // A move run keeps the first move's position as its start, the last move's as its end, and how
    // many moves it holds.
    EXPECT_EQ(groups[2].metadata,
              Json::parse(R"({"startX":10.0,"startY":20.0,"endX":30.5,"endY":40.0,"count":2})"));
    EXPECT_EQ(groups[2].end_time, 3.5);
    // Scroll totals add the deltas: dx is 1 + 0.5 = 1.5 and dy is 2 + (-6) = -4. The summary
    // therefore says up, although the first scroll went down.
    EXPECT_EQ(groups[3].metadata, Json::parse(R"({"totalDx":1.5,"totalDy":-4.0,"count":2})"));
    EXPECT_EQ(groups[3].summary, "Scroll up");
    EXPECT_EQ(groups[3].start_time, 4);
    EXPECT_EQ(groups[3].end_time, 4.5);
    // An other step keeps only the raw event type.
    EXPECT_EQ(groups[4].metadata, Json::parse(R"({"eventType":7})"));
    // A click keeps its button and the press's coordinates.
    EXPECT_EQ(groups[5].metadata, Json::parse(R"({"button":"left","coordinates":{"x":11.0,"y":12.0}})"));
    // A key without a character has a null char; a number that is not finite is written as null.
    const auto special = group_events({key(0, 36), pointer(1, 5, std::numeric_limits<double>::infinity(), 1)},
                                      platform::default_drag_threshold, nullptr)
                             .steps;
    // Return has no character in these expectations, and an infinite x is written as null rather
    // than as a number.
    EXPECT_TRUE(special[0].metadata.value()["char"].is_null());
    EXPECT_TRUE(special[1].metadata.value()["startX"].is_null());
}

// Checks that the grouper asks the lookup for each click's element and writes the answer onto the
// grouped event, replacing any element the event carried. The element's role and title then drive
// the step's summary and category.
TEST(EventGrouping, ClicksCarryTheCapturedElement) {
    struct Case {
        std::string name;
        std::optional<ElementInfo> captured;
        std::string summary;
        Json category;
    };
    ElementInfo button;
    button.role = "AXButton";
    button.title = "Count";
    ElementInfo check;
    check.role = "AXCheckBox";
    check.title = "Bold";
    ElementInfo roleless;
    roleless.title = "Thing";
    // A button's title names the step. A checkbox is detected as a toggle action with category
    // toggle. An element without a role keeps the coordinate summary and no category, as does no
    // element at all.
    const Case cases[] = {
        {"a button names the step after its title", button, "Click 'Count' button", "button"},
        {"a detected action gives its category", check, "Toggle 'Bold' checkbox", "toggle"},
        {"an element without role has no category", roleless, "Left click at (5, 6)", nullptr},
        {"no element", std::nullopt, "Left click at (5, 6)", nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Records every index the lookup is asked about.
        std::vector<std::size_t> asked;
        MacroEvent click = pointer(0, 1, 5, 6, "left");
        ElementInfo stale;
        stale.role = "AXStale";
        click.element = stale;  // an element the event already carried is replaced
        // The modifier change at index 0 forms no step, so the lookup must be called once, with
        // index 1, the click's position in the input. The coordinates it is passed are ignored
        // here.
        const auto grouped = group_events({bare(0, 12), click}, platform::default_drag_threshold,
                                          [&](std::size_t index, double, double) {
                                              asked.push_back(index);
                                              return test.captured;
                                          });
        const auto& groups = grouped.steps;
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(asked, std::vector<std::size_t>{1});
        EXPECT_EQ(groups[0].summary, test.summary);
        const Json metadata = groups[0].metadata.value();
        // A missing category reads as null, so it compares equal to the cases that expect none.
        EXPECT_EQ(metadata.contains("category") ? metadata["category"] : Json(nullptr), test.category);
        EXPECT_EQ(metadata.contains("element"), test.captured.has_value());
        // The click step's first position is the press. Its element must be the one looked up;
        // when the lookup gives nothing, the stale element is gone too rather than kept.
        const auto& carried = grouped.events[grouped.positions(groups[0])[0]].element;
        EXPECT_EQ(carried.has_value(), test.captured.has_value());
        if (carried) {
            EXPECT_EQ(carried->title, test.captured->title);
            // Only the checkbox case has a detected action: the toggle category, the
            // toggle_checkbox kind and an empty third member.
            EXPECT_EQ(carried->detected_type, test.name == "a detected action gives its category"
                                                  ? std::optional<DetectedActionType>(DetectedActionType{
                                                        ActionCategory::Toggle, "toggle_checkbox", {}})
                                                  : std::nullopt);
        }
    }
}

TEST(EventGrouping, HandedOverTextsAreTheStepsWithTheirEvents) {
    // Key ups and modifier keys are in no step, a shortcut takes its modifier change in front of it, and a
    // drag's path joins its press's step past a later step: the handed-over list is in step order, and each
    // step's positions count in it.
    ElementInfo button;
    button.role = "AXButton";
    button.title = "Count";
    // Positions 0 to 3 type h and i with their ups, 4 is a modifier change, 5 the shortcut and 6
    // the press. Then 7 is Return, 8 and 9 the drag path and release, and 10 and 11 the scrolls.
    // The steps come out as typing {0, 2}, shortcut {4, 5}, drag {6, 8, 9}, Return {7} and scroll
    // {10, 11}.
    const std::vector<MacroEvent> events = {key(0, 4),
                                            key(0.05, 4, {}, 11),
                                            key(0.1, 34),
                                            key(0.15, 34, {}, 11),
                                            flags_changed(0.2, 55),
                                            key(0.3, 8, {"cmd"}),
                                            pointer(0.4, 1, 10, 10, "left"),
                                            key(0.5, 36),
                                            pointer(0.6, 6, 40, 10),
                                            pointer(0.7, 2, 40, 10),
                                            scroll(0.8, 0, 1),
                                            scroll(0.9, 0, 2)};
    // Only the press at index 6 gets an element, so only the drag step carries one.
    const auto grouped = group_events(events, platform::default_drag_threshold,
                                      [&](std::size_t index, double, double) -> std::optional<ElementInfo> {
                                          if (index == 6) return button;
                                          return std::nullopt;
                                      });
    // The same steps as stored step groups, each holding copies of its events.
    std::vector<MacroEventGroup> groups;
    // Every step's events are appended in step order. event_indices count into this flat list, not
    // into the recording.
    std::vector<MacroEvent> handed_over;
    for (const auto& step : grouped.steps) {
        MacroEventGroup group;
        group.id = "grp-" + std::to_string(groups.size());
        group.type = step.type;
        group.summary = step.summary;
        group.start_time = step.start_time;
        group.end_time = step.end_time;
        group.metadata = step.metadata;
        for (const auto position : grouped.positions(step)) {
            group.events.push_back(grouped.events[position]);
            group.event_indices.push_back(handed_over.size());
            handed_over.push_back(grouped.events[position]);
        }
        groups.push_back(std::move(group));
    }
    // The grouped writers must produce exactly the same text as the stored-group writer and the
    // plain event writer give for the hand-built lists.
    EXPECT_EQ(write_grouped_steps_json(grouped), write_macro_event_groups_json(groups));
    EXPECT_EQ(write_step_ordered_events_json(grouped), write_macro_events_json(handed_over));

    // Reads the written steps back, to check what a consumer of the text would see.
    const auto read = parse_macro_event_group_json(write_grouped_steps_json(grouped));
    ASSERT_TRUE(read.has_value());
    std::vector<std::uint64_t> positions;
    std::vector<double> times;
    for (const auto& group : *read) {
        positions.insert(positions.end(), group.event_indices.begin(), group.event_indices.end());
        for (const auto& event : group.events)
            times.push_back(event.time);
    }
    // The two key ups are in no step, so ten of the twelve events are handed over and their
    // positions run from 0 to 9 without gaps.
    EXPECT_EQ(positions, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The drag's path at 0.6 and 0.7 comes ahead of Return at 0.5, because the path follows its
    // press's step.
    EXPECT_EQ(times, (std::vector<double>{0, 0.1, 0.2, 0.3, 0.4, 0.6, 0.7, 0.5, 0.8, 0.9}));
    ASSERT_EQ(read->size(), 5u);
    // The third group is the drag, whose press got the button from the lookup.
    EXPECT_EQ((*read)[2].events[0].element->title, "Count");
}

}  // namespace
}  // namespace pelliquart::automation
