// A real recording through the back end (the command harness on the X11 platform, with the accessibility
// bus of the session) while a separate X client types into and clicks the GTK fixture, or turns the wheel;
// then the recording played back into fresh fixtures, one of them with its button moved.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/json.h"
#include "support/gtk_fixture_app.h"
#include "support/harness_child.h"
#include "support/temporary_directory.h"

// Last: the X headers' macros (None, Bool, ...) would break the headers above.
#include <X11/Xlib.h>

namespace pelliquart::testing {
namespace {

using namespace std::chrono_literals;

// The user: xdotool, an X client of its own.
void user(const std::string& actions) {
    ASSERT_EQ(std::system(("xdotool " + actions).c_str()), 0) << actions;
}

Json answer_value(const std::string& line) {
    auto parsed = Json::parse(line, nullptr, false);
    if (parsed.is_discarded() || !parsed.contains("ok")) return nullptr;
    return parsed["ok"];
}

const Json* step_of_type(const Json& groups, const std::string& type, const std::string& summary_start) {
    for (const auto& group : groups) {
        if (group["type"] == type && group["summary"].get<std::string>().starts_with(summary_start))
            return &group;
    }
    return nullptr;
}

// Stops the recording once its last release has reached the recorder; answers its data (its steps and
// events), or null after a failure.
Json stop_recording(Harness& harness) {
    std::this_thread::sleep_for(300ms);
    const auto stopped = answer_value(harness.call("stop_recording"));
    if (!stopped.is_object()) {
        ADD_FAILURE() << stopped;
        return nullptr;
    }
    EXPECT_EQ(stopped["message"].get<std::string>().find("Recording stopped - captured "), 0u);
    return Json::parse(stopped["data"].dump());
}

// Where the item that a fixture announces lies, once its menu has popped up.
std::optional<platform::Point> item_shown(FixtureApp& app) {
    const auto shown = app.wait_for("item ");
    if (!shown) return std::nullopt;
    platform::Point item;
    std::istringstream(shown->substr(5)) >> item.x >> item.y;
    return item;
}

// Where a fixture announces the shown entry `text` of a pop-up ("<prefix><x> <y> <text>"), once it shows.
std::optional<platform::Point> entry_shown(FixtureApp& app, const std::string& prefix,
                                           const std::string& text) {
    // Bounded: a pop-up shows a few entries.
    for (int line = 0; line < 32; ++line) {
        const auto shown = app.wait_for(prefix);
        if (!shown) return std::nullopt;
        std::istringstream words(shown->substr(prefix.size()));
        platform::Point point;
        std::string rest;
        words >> point.x >> point.y;
        std::getline(words >> std::ws, rest);
        if (rest == text) return point;
    }
    return std::nullopt;
}

// Waits until the recording has read a pop-up that shows items: the user clicks an item once it is seen, and
// a loaded machine may read it later than the fixture tells where it lies.
bool popup_read(Harness& harness) {
    // Bounded: a menu opens with a submenu or two.
    for (int told = 0; told < 8; ++told) {
        const auto line = harness.logged("pop-up read at");
        if (!line) return false;
        if (line->find("): 0 items") == std::string::npos) return true;
    }
    return false;
}

// Records what `act` does to a fresh fixture; answers the stopped recording's data (its steps and events), or
// null after a failure.
Json record_in_fixture(Harness& harness, const std::function<void(const FixtureLayout&, FixtureApp&)>& act) {
    FixtureApp app;
    auto layout = wait_until_ready(app);
    if (!layout) {
        ADD_FAILURE() << "the fixture did not come up";
        return nullptr;
    }
    const auto started = harness.call("start_recording");
    if (started.find("Recording started (intent mode)") == std::string::npos) {
        ADD_FAILURE() << started;
        return nullptr;
    }
    act(*layout, app);
    return stop_recording(harness);
}

// Plays the events into `app` once it is up.
void play_into(Harness& harness, FixtureApp& app, const Json& events) {
    ASSERT_TRUE(wait_until_ready(app));
    const auto played = harness.call("play_macro", {{"events", events}});
    EXPECT_NE(played.find("Playing back"), std::string::npos) << played;
}

const std::vector<std::string> button_moved_down = {"--button-offset", "80"};

TEST(RecordingX11, ARecordingOfTheFixturePlaysBackAndFindsTheMovedButton) {
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);

    const auto recorded = record_in_fixture(harness, [](const FixtureLayout& layout, FixtureApp& app) {
        user(fmt::format("mousemove {} {} click 1", layout.entry.x, layout.entry.y));
        user("type --delay 40 hello");
        EXPECT_EQ(app.wait_for("text hello"), "text hello");
        user(fmt::format("mousemove {} {} click 1", layout.button.x, layout.button.y));
        EXPECT_EQ(app.wait_for("clicks "), "clicks 1");
    });
    ASSERT_TRUE(recorded.is_object());
    const auto& groups = recorded["groupedEvents"];
    const Json* typing = step_of_type(groups, "keystroke_sequence", "Type ");
    ASSERT_NE(typing, nullptr) << groups.dump(1);
    EXPECT_EQ((*typing)["metadata"]["text"], "hello");
    // Its first key keeps the window that held the keyboard.
    const auto& first_key = recorded["events"][(*typing)["eventIndices"][0].get<std::size_t>()];
    EXPECT_EQ(first_key.contains("window") ? first_key["window"].value("title", "") : "", "Input fixture")
        << first_key.dump();
    const Json* click = step_of_type(groups, "mouse_click", "Click 'Count'");
    ASSERT_NE(click, nullptr) << groups.dump(1);
    const auto& element = (*click)["events"][0]["element"];
    EXPECT_EQ(element["role"], "AXButton");
    EXPECT_EQ(element["title"], "Count");
    EXPECT_EQ(recorded["eventCount"], recorded["events"].size());

    // The same recording into a fresh fixture gives the same text and click; so does a later version of the
    // fixture with its button lower, where the smart click finds it.
    for (const auto& options : {std::vector<std::string>{}, button_moved_down}) {
        SCOPED_TRACE(options.empty() ? "the same fixture" : "the button moved");
        FixtureApp app(options);
        play_into(harness, app, recorded["events"]);
        EXPECT_EQ(app.wait_for("text hello"), "text hello");
        EXPECT_EQ(app.wait_for("clicks "), "clicks 1");
    }
}

// A hand that moves a pixel or two while it clicks still clicks: the step is the click on the button, and it
// replays where the button is now, not as a drag at the old place.
TEST(RecordingX11, AClickWithALittleHandMovementPlaysAsAClickOnTheMovedButton) {
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);

    const auto recorded = record_in_fixture(harness, [](const FixtureLayout& layout, FixtureApp& app) {
        user(
            fmt::format("mousemove {} {} mousedown 1 sleep 0.05 mousemove_relative 2 1 sleep 0.05 "
                        "mousemove_relative 1 0 sleep 0.05 mouseup 1",
                        layout.button.x, layout.button.y));
        EXPECT_EQ(app.wait_for("clicks "), "clicks 1");
    });
    ASSERT_TRUE(recorded.is_object());
    const auto& groups = recorded["groupedEvents"];
    const Json* click = step_of_type(groups, "mouse_click", "Click 'Count'");
    ASSERT_NE(click, nullptr) << groups.dump(1);
    // The press and its wobble; the release opens the move step after it.
    const auto& click_events = (*click)["events"];
    EXPECT_GE(click_events.size(), 2u) << groups.dump(1);
    EXPECT_EQ(click_events.back()["type"], 6) << groups.dump(1);

    FixtureApp app(button_moved_down);
    play_into(harness, app, recorded["events"]);
    EXPECT_EQ(app.wait_for("clicks "), "clicks 1");
}

// The window recorded with a step's first event: the handed-over events keep it, the steps' copies do not.
Json window_of(const Json& recorded, const Json& step) {
    const auto& event = recorded["events"][step["eventIndices"][0].get<std::size_t>()];
    return event.contains("window") ? event["window"] : Json(nullptr);
}

// The step of the click at a point, by its first event's position.
const Json* step_at(const Json& groups, const platform::Point& point) {
    for (const auto& group : groups) {
        if (group["type"] != "mouse_click") continue;
        const auto& first = group["events"][0];
        if (first.contains("x") && first["x"] == point.x && first["y"] == point.y) return &group;
    }
    return nullptr;
}

// A drop-down menu is a window of its own over the application's window, gone once its item is chosen: the
// click on the item is the item, not the field or button that the menu covered.
TEST(RecordingX11, AClickOnAMenuItemIsNamedAfterTheItemAndPlaysBackAfterAMove) {
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);
    std::optional<FixtureApp> app(std::in_place, std::vector<std::string>{"--menu"});
    const auto menu = app->wait_for("menu ");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(wait_until_ready(*app));
    platform::Point edit;
    std::istringstream(menu->substr(5)) >> edit.x >> edit.y;
    const auto started = harness.call("start_recording");
    ASSERT_NE(started.find("Recording started (intent mode)"), std::string::npos) << started;

    user(fmt::format("mousemove {} {} click 1", edit.x, edit.y));
    const auto shown = app->wait_for("item ");
    ASSERT_TRUE(shown);
    platform::Point item;
    std::istringstream(shown->substr(5)) >> item.x >> item.y;
    // Pressed and released as a hand does: the menu goes away at the release.
    user(fmt::format("mousemove {} {} mousedown 1 sleep 0.1 mouseup 1", item.x, item.y));
    EXPECT_EQ(app->wait_for("activated "), "activated Paste special");
    std::this_thread::sleep_for(300ms);  // the last release reaches the recorder

    const auto stopped = answer_value(harness.call("stop_recording"));
    ASSERT_TRUE(stopped.is_object()) << stopped;
    const auto data_value = Json::parse(stopped["data"].dump());
    const auto& groups = data_value["groupedEvents"];
    const Json* click = step_at(groups, item);
    ASSERT_NE(click, nullptr) << groups.dump(1);
    EXPECT_EQ((*click)["summary"], "Select 'Paste special' from 'Edit' menu") << groups.dump(1);
    // The menu's own window goes with it; the click belongs to the window the menu came from.
    EXPECT_EQ(window_of(data_value, *click).value("title", ""), "Input fixture") << groups.dump(1);
    const auto& element = (*click)["events"][0]["element"];
    EXPECT_EQ(element["role"], "AXMenuItem") << groups.dump(1);
    EXPECT_EQ(element["title"], "Paste special") << groups.dump(1);

    // Played into the fixture with its window elsewhere, the menu opens where its title is now, and its
    // item is pressed there once it shows.
    app.reset();
    FixtureApp moved({"--menu", "--at", "400", "300"});
    play_into(harness, moved, data_value["events"]);
    EXPECT_EQ(moved.wait_for("activated "), "activated Paste special");
}

// Windows of programs that title them in Latin-1, or with bytes that are not UTF-8 under the type that says
// UTF-8: the recording's answer reads, its clicks are there, and each window's title reads as its type says.
TEST(RecordingX11, ClicksOnWindowsTitledInOtherEncodingsKeepTheirStepsAndReadableTitles) {
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string title;
    };
    const Case cases[] = {
        {"WM_NAME alone, a Latin-1 STRING", {"--wm-name", "Caf\\xe9 menu"}, "Caf\u00E9 menu"},
        {"Latin-1 bytes in _NET_WM_NAME", {"--net-wm-name", "Caf\\xe9 carte"}, "Caf\uFFFD carte"},
    };
    std::vector<std::unique_ptr<FixtureApp>> windows;
    std::vector<platform::Point> centres;
    int row = 0;
    for (const auto& test : cases) {
        auto options = test.options;
        for (const auto& word : {"--rect", "700", row++ == 0 ? "100" : "400", "240", "160"})
            options.push_back(word);
        windows.push_back(std::make_unique<FixtureApp>(options, PELLIQUART_TITLED_WINDOW));
        const auto ready = windows.back()->wait_for("ready ");
        ASSERT_TRUE(ready) << test.name;
        unsigned long window = 0;
        platform::Point centre;
        std::istringstream(ready->substr(6)) >> window >> centre.x >> centre.y;
        centres.push_back(centre);
    }
    const auto started = harness.call("start_recording");
    ASSERT_NE(started.find("Recording started (intent mode)"), std::string::npos) << started;
    for (std::size_t index = 0; index < windows.size(); ++index) {
        user(fmt::format("mousemove {} {} click 1", centres[index].x, centres[index].y));
        EXPECT_EQ(windows[index]->wait_for("clicks "), "clicks 1");
    }
    const auto recorded = stop_recording(harness);
    ASSERT_TRUE(recorded.is_object());
    const auto& groups = recorded["groupedEvents"];
    for (std::size_t index = 0; index < windows.size(); ++index) {
        SCOPED_TRACE(cases[index].name);
        const Json* click = step_at(groups, centres[index]);
        ASSERT_NE(click, nullptr) << groups.dump(1);
        EXPECT_EQ(window_of(recorded, *click).value("title", ""), cases[index].title) << groups.dump(1);
    }
}

// A tap (a press without any hold, as a touchpad gives) that closes a dialog: the dialog is gone from the
// screen before the click's element can be read, and what lies there then is the main window's text field.
// The click keeps the dialog as its window and never that field as its element.
TEST(RecordingX11, AQuickClickThatClosesADialogKeepsTheDialogAndNotWhatItCovered) {
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);
    FixtureApp app({"--goto-dialog"});
    ASSERT_TRUE(wait_until_ready(app));
    const auto shown = app.wait_for("dialog ");
    ASSERT_TRUE(shown);
    unsigned long dialog = 0;
    platform::Point cancel;
    std::istringstream(shown->substr(7)) >> dialog >> cancel.x >> cancel.y;
    const auto started = harness.call("start_recording");
    ASSERT_NE(started.find("Recording started (intent mode)"), std::string::npos) << started;

    user(fmt::format("mousemove {} {} mousedown 1 mouseup 1", cancel.x, cancel.y));
    ASSERT_EQ(app.wait_for("closed"), "closed");
    const auto recorded = stop_recording(harness);
    ASSERT_TRUE(recorded.is_object());
    const auto& groups = recorded["groupedEvents"];
    const Json* click = step_at(groups, cancel);
    ASSERT_NE(click, nullptr) << groups.dump(1);
    const auto window = window_of(recorded, *click);
    ASSERT_TRUE(window.is_object()) << groups.dump(1);
    EXPECT_EQ(window.value("title", ""), "Go To") << groups.dump(1);
    EXPECT_EQ(window.value("windowType", ""), "dialog") << groups.dump(1);
    EXPECT_NE(window.value("appId", ""), "") << groups.dump(1);
    // Read while the dialog still showed, the element is its button; read later, there is none.
    const auto& press = recorded["events"][(*click)["eventIndices"][0].get<std::size_t>()];
    if (press.contains("element")) {
        EXPECT_EQ(press["element"].value("title", ""), "Cancel") << groups.dump(1);
    }
    EXPECT_EQ((*click)["summary"].get<std::string>().find("text field"), std::string::npos) << groups.dump(1);
}

// The Qt fixture's controls, centres in screen pixels, as it announces them.
struct QtLayout {
    platform::Point field;
    platform::Point button;
    platform::Point option;
    platform::Point tool;
    platform::Point file;
    platform::Point pane;
    platform::Point notes;
    platform::Point size;     // the "Size" combo box
    platform::Point options;  // the Options menu's title
};

std::optional<QtLayout> wait_until_qt_ready(FixtureApp& app) {
    const auto line = app.wait_for("ready ", fixture_start_patience);
    if (!line) return std::nullopt;
    std::istringstream words(line->substr(6));
    unsigned long window = 0;
    QtLayout layout;
    words >> window;
    for (platform::Point* point : {&layout.field, &layout.button, &layout.option, &layout.tool, &layout.file,
                                   &layout.pane, &layout.notes, &layout.size, &layout.options})
        words >> point->x >> point->y;
    if (!words) return std::nullopt;
    return layout;
}

// Starts a recording once the Qt fixture is up; answers its layout, or nothing after a failure.
std::optional<QtLayout> start_recording_in_qt(Harness& harness, FixtureApp& app) {
    auto layout = wait_until_qt_ready(app);
    if (!layout) {
        ADD_FAILURE() << "the Qt fixture did not come up";
        return std::nullopt;
    }
    const auto started = harness.call("start_recording");
    if (started.find("Recording started (intent mode)") == std::string::npos) {
        ADD_FAILURE() << started;
        return std::nullopt;
    }
    return layout;
}

// A click of a recording and what its step says.
struct NamedClick {
    const char* control;
    platform::Point point;
    std::string summary;
    std::string role;
};

// Each click's step names its control with the role given, and the window it went to by `window`, its title.
void expect_named(const Json& recorded, const std::vector<NamedClick>& clicks, const std::string& window) {
    const auto& groups = recorded["groupedEvents"];
    for (const auto& each : clicks) {
        SCOPED_TRACE(each.control);
        const Json* click = step_at(groups, each.point);
        ASSERT_NE(click, nullptr) << groups.dump(1);
        EXPECT_EQ((*click)["summary"], each.summary) << groups.dump(1);
        ASSERT_TRUE((*click)["events"][0].contains("element")) << groups.dump(1);
        EXPECT_EQ((*click)["events"][0]["element"]["role"], each.role) << groups.dump(1);
        // A menu item's too: the menu's own window is gone, the one it came from is not.
        EXPECT_EQ(window_of(recorded, *click).value("title", ""), window) << groups.dump(1);
    }
}

// A Qt 5 application with its accessibility bridge on survives a recording of clicks on each of its kinds of
// control, each click is named after its control, and the recording presses each again in the application
// with its window moved.
TEST(RecordingX11Qt, ClicksOnQtControlsAreNamedAndPlayBackAfterTheWindowMoved) {
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);

    std::optional<FixtureApp> app(std::in_place, std::vector<std::string>{}, PELLIQUART_QT5_FIXTURE);
    const auto layout = start_recording_in_qt(harness, *app);
    ASSERT_TRUE(layout);

    const auto click_at = [](const platform::Point& point) {
        // Pressed and released as a hand does.
        user(fmt::format("mousemove {} {} mousedown 1 sleep 0.1 mouseup 1", point.x, point.y));
    };
    click_at(layout->field);
    user("type --delay 40 hi");
    EXPECT_EQ(app->wait_for("text hi"), "text hi");
    click_at(layout->button);
    EXPECT_EQ(app->wait_for("clicks "), "clicks 1");
    click_at(layout->option);
    EXPECT_EQ(app->wait_for("checked "), "checked 1");
    click_at(layout->tool);
    EXPECT_EQ(app->wait_for("tool "), "tool 1");
    click_at(layout->notes);
    click_at(layout->file);
    const auto shown = app->wait_for("item ");
    ASSERT_TRUE(shown);
    platform::Point item;
    std::istringstream(shown->substr(5)) >> item.x >> item.y;
    click_at(item);
    EXPECT_EQ(app->wait_for("activated "), "activated Reset");
    std::this_thread::sleep_for(300ms);  // the last release reaches the recorder

    const auto stopped = answer_value(harness.call("stop_recording"));
    ASSERT_TRUE(stopped.is_object()) << stopped;
    EXPECT_TRUE(app->running()) << "the recording ended the Qt application";
    const auto recorded = Json::parse(stopped["data"].dump());
    expect_named(recorded,
                 {{"text field", layout->field, "Click text field", "AXTextField"},
                  {"push button", layout->button, "Click 'Count' button", "AXButton"},
                  {"check box", layout->option, "Toggle 'Option' checkbox", "AXCheckBox"},
                  {"tool bar button", layout->tool, "Click 'Tool' button", "AXButton"},
                  {"menu bar title", layout->file, "Open 'File' menu", "AXMenuBarItem"},
                  {"text area", layout->notes, "Click text field", "AXTextArea"},
                  // Qt's pop-up menu is untitled, below the title that opens it: the menu is that title's.
                  {"menu item", item, "Select 'Reset' from 'File' menu", "AXMenuItem"}},
                 "Qt Fixture");

    app.reset();
    FixtureApp moved({"--at", "500", "420"}, PELLIQUART_QT5_FIXTURE);
    ASSERT_TRUE(wait_until_qt_ready(moved)) << "the moved Qt fixture did not come up";
    const auto played = harness.call("play_macro", {{"events", recorded["events"]}});
    EXPECT_NE(played.find("Playing back"), std::string::npos) << played;
    for (const auto& [line, expected] : {std::pair{"text hi", "text hi"}, std::pair{"clicks ", "clicks 1"},
                                         std::pair{"checked ", "checked 1"}, std::pair{"tool ", "tool 1"},
                                         std::pair{"activated ", "activated Reset"}}) {
        EXPECT_EQ(moved.wait_for(line), expected);
    }
    EXPECT_TRUE(moved.running());
}

// A tool button that stays down while its side pane is open: each replay of the recorded click toggles it, as
// the user's click did, opening, closing and opening the pane again. The open pane brings an element of the
// button's name (the dock) and moves the window's centre; where the button lies in that centre, it moves too.
// A click whose element was described only once the pane had come over the place is recorded as that pane,
// a window named like the button: it replays where it was made, not at the open pane's centre.
TEST(RecordingX11Qt, ACheckableToolButtonPlayedThreeTimesTogglesItsPaneOnOffAndOn) {
    struct Case {
        const char* button;
        std::vector<std::string> options;
        bool recorded_as_pane = false;
    };
    const Case cases[] = {
        {"in the window's tool bar", {}},
        {"in a tool bar that the open pane pushes aside", {"--pane-in-centre"}},
        {"recorded as the pane", {}, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.button);
        TemporaryDirectory data;
        Harness harness(data);
        ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);

        std::optional<FixtureApp> app(std::in_place, test.options, PELLIQUART_QT5_FIXTURE);
        const auto layout = start_recording_in_qt(harness, *app);
        ASSERT_TRUE(layout);
        user(fmt::format("mousemove {} {} mousedown 1 sleep 0.1 mouseup 1", layout->pane.x, layout->pane.y));
        EXPECT_EQ(app->wait_for("pane "), "pane 1");
        const auto recorded = stop_recording(harness);
        ASSERT_TRUE(recorded.is_object());
        const Json* click = step_at(recorded["groupedEvents"], layout->pane);
        ASSERT_NE(click, nullptr) << recorded["groupedEvents"].dump(1);
        const auto& element = (*click)["events"][0]["element"];
        EXPECT_EQ(element["title"], "Pane") << recorded["groupedEvents"].dump(1);
        EXPECT_EQ(element["role"], "AXCheckBox") << recorded["groupedEvents"].dump(1);
        auto events = recorded["events"];
        if (test.recorded_as_pane) {
            // What the capture reads when its turn comes after the pane has opened over the place.
            for (auto& event : events) {
                if (event.contains("element") && event["element"].is_object()) {
                    event["element"]["role"] = "AXWindow";
                    event["element"].erase("detectedType");
                }
            }
        }

        app.reset();
        FixtureApp fresh(test.options, PELLIQUART_QT5_FIXTURE);
        ASSERT_TRUE(wait_until_qt_ready(fresh)) << "the fresh Qt fixture did not come up";
        for (const char* expected : {"pane 1", "pane 0", "pane 1"}) {
            SCOPED_TRACE(expected);
            const auto played = harness.call("play_macro", {{"events", events}});
            EXPECT_NE(played.find("Playing back"), std::string::npos) << played;
            EXPECT_EQ(fresh.wait_for("pane "), expected);
        }
    }
}

// A press and release sent together (a tap, another tool's input) close a menu before the click's element can
// be looked up: the item is named from what the menu showed when it popped up, after its own menu, and never
// after the control that the menu covered.
TEST(RecordingX11, AMenuItemClickedWithoutHoldingTheButtonIsNamedAfterTheItemAndItsMenu) {
    struct Case {
        const char* toolkit;
        std::vector<std::string> options;
        const char* program;
        // Waits for the fixture and answers where the title that opens the menu lies.
        std::function<std::optional<platform::Point>(FixtureApp&)> opener;
        std::string activated;  // the fixture's line once the item has done its work
        std::string summary;
        std::string window;
        std::string item = {};  // the item's text, where it is not the one the fixture names on "item"
        std::string role = "AXMenuItem";
    };
    // Where the GTK fixture announces what opens the pop-up ("menu <x> <y>"), once it is ready.
    const auto announced_at = [](std::string prefix) {
        return [prefix](FixtureApp& app) -> std::optional<platform::Point> {
            const auto line = app.wait_for(prefix);
            if (!line || !wait_until_ready(app)) return std::nullopt;
            platform::Point point;
            std::istringstream(line->substr(prefix.size())) >> point.x >> point.y;
            return point;
        };
    };
    const auto options_title = [](FixtureApp& app) -> std::optional<platform::Point> {
        const auto layout = wait_until_qt_ready(app);
        if (!layout) return std::nullopt;
        return layout->options;
    };
    const Case cases[] = {
        {"GTK 3",
         {"--menu"},
         PELLIQUART_GTK_FIXTURE,
         announced_at("menu "),
         "activated Paste special",
         "Select 'Paste special' from 'Edit' menu",
         "Input fixture"},
        {"Qt 5",
         {},
         PELLIQUART_QT5_FIXTURE,
         [](FixtureApp& app) -> std::optional<platform::Point> {
             const auto layout = wait_until_qt_ready(app);
             if (!layout) return std::nullopt;
             return layout->file;
         },
         "activated Reset",
         "Select 'Reset' from 'File' menu",
         "Qt Fixture"},
        // A checkable item with a shortcut over a tool button: never that button.
        {"Qt 5, a checkable item",
         {},
         PELLIQUART_QT5_FIXTURE,
         options_title,
         "line-numbers 0",
         "Select 'Line Numbers' from 'Options' menu",
         "Qt Fixture",
         "Line Numbers"},
        // The same in an application of many elements: its menus are found without walking all of them.
        {"Qt 5, a checkable item beside a long list",
         {"--rows", "3000"},
         PELLIQUART_QT5_FIXTURE,
         options_title,
         "line-numbers 0",
         "Select 'Line Numbers' from 'Options' menu",
         "Qt Fixture",
         "Line Numbers"},
        // A pop-over is drawn inside its window: nothing at the press tells that it went to the pop-over, and
        // the press must not be named after the field or button it covered.
        {"GTK 3 pop-over",
         {"--popover"},
         PELLIQUART_GTK_FIXTURE,
         announced_at("popover "),
         "dark 1",
         "Toggle 'Dark Theme' checkbox",
         "Input fixture",
         "Dark Theme",
         "AXCheckBox"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.toolkit);
        TemporaryDirectory data;
        Harness harness(data);
        ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);
        FixtureApp app(test.options, test.program);
        const auto opener = test.opener(app);
        ASSERT_TRUE(opener) << "the fixture did not come up";
        const auto started = harness.call("start_recording");
        ASSERT_NE(started.find("Recording started (intent mode)"), std::string::npos) << started;

        user(fmt::format("mousemove {} {} mousedown 1 sleep 0.1 mouseup 1", opener->x, opener->y));
        const auto item = test.item.empty() ? item_shown(app) : entry_shown(app, "shows ", test.item);
        ASSERT_TRUE(item);
        ASSERT_TRUE(popup_read(harness)) << "the recording never read the menu";
        user(fmt::format("mousemove {} {} mousedown 1 mouseup 1", item->x, item->y));
        EXPECT_EQ(app.wait_for(test.activated.substr(0, test.activated.find(' ') + 1)), test.activated);

        const auto recorded = stop_recording(harness);
        ASSERT_TRUE(recorded.is_object());
        const auto& groups = recorded["groupedEvents"];
        const Json* click = step_at(groups, *item);
        ASSERT_NE(click, nullptr) << groups.dump(1);
        EXPECT_EQ((*click)["summary"], test.summary) << groups.dump(1);
        ASSERT_TRUE((*click)["events"][0].contains("element")) << groups.dump(1);
        EXPECT_EQ((*click)["events"][0]["element"]["role"], test.role) << groups.dump(1);
        EXPECT_EQ(window_of(recorded, *click).value("title", ""), test.window) << groups.dump(1);
    }
}

// A list that pops up (a completion's, a combo box's) is a window of rows over its application's window,
// gone at the release of a quick click: the click is named after the row, never after the field or the button
// the list covered, and replays onto the row.
TEST(RecordingX11, AListRowClickedWithoutHoldingTheButtonIsNamedAfterTheRowAndPlaysBackOntoIt) {
    struct Case {
        const char* list;
        std::vector<std::string> options;
        const char* program;
        // Waits for the fixture and answers where the control that pops the list up lies.
        std::function<std::optional<platform::Point>(FixtureApp&)> opener;
        std::string typed;  // what pops the list up after the click on the opener
        std::string row;
        std::string chosen;  // the fixture's line once the row is chosen
        std::string role;
        std::string window;
        // Qt's list pops up over its combo box at the press that opens it, before that press is looked up:
        // the opening click is named after the list's first row, which replay cannot find before the list
        // is open.
        bool replayed = true;
    };
    const Case cases[] = {
        {"GTK 3 completion",
         {"--completion"},
         PELLIQUART_GTK_FIXTURE,
         [](FixtureApp& app) -> std::optional<platform::Point> {
             const auto layout = wait_until_ready(app);
             if (!layout) return std::nullopt;
             return layout->entry;
         },
         "al",
         "alpine",
         "text alpine",
         "AXCell",
         "Input fixture"},
        {"Qt 5 combo box",
         {},
         PELLIQUART_QT5_FIXTURE,
         [](FixtureApp& app) -> std::optional<platform::Point> {
             const auto layout = wait_until_qt_ready(app);
             if (!layout) return std::nullopt;
             return layout->size;
         },
         "",
         "14",
         "size 14",
         "AXRow",
         "Qt Fixture",
         false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.list);
        TemporaryDirectory data;
        Harness harness(data);
        ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);
        std::optional<FixtureApp> app(std::in_place, test.options, test.program);
        const auto opener = test.opener(*app);
        ASSERT_TRUE(opener) << "the fixture did not come up";
        const auto started = harness.call("start_recording");
        ASSERT_NE(started.find("Recording started (intent mode)"), std::string::npos) << started;

        user(fmt::format("mousemove {} {} mousedown 1 sleep 0.1 mouseup 1", opener->x, opener->y));
        if (!test.typed.empty()) user("type --delay 80 " + test.typed);
        const auto row = entry_shown(*app, "row ", test.row);
        ASSERT_TRUE(row);
        ASSERT_TRUE(popup_read(harness)) << "the recording never read the list";
        user(fmt::format("mousemove {} {} mousedown 1 mouseup 1", row->x, row->y));
        EXPECT_EQ(app->wait_for(test.chosen), test.chosen);

        const auto recorded = stop_recording(harness);
        ASSERT_TRUE(recorded.is_object());
        const auto& groups = recorded["groupedEvents"];
        const Json* click = step_at(groups, *row);
        ASSERT_NE(click, nullptr) << groups.dump(1);
        // A click captured on nothing has no element, and a missing key of a const value must not be read.
        ASSERT_TRUE((*click)["events"][0].contains("element")) << groups.dump(1);
        const auto& element = (*click)["events"][0]["element"];
        EXPECT_EQ(element["title"], test.row) << groups.dump(1);
        EXPECT_EQ(element["role"], test.role) << groups.dump(1);
        EXPECT_EQ(window_of(recorded, *click).value("title", ""), test.window) << groups.dump(1);

        if (!test.replayed) continue;
        app.reset();
        FixtureApp fresh(test.options, test.program);
        ASSERT_TRUE(test.opener(fresh)) << "the fresh fixture did not come up";
        const auto played = harness.call("play_macro", {{"events", recorded["events"]}});
        EXPECT_NE(played.find("Playing back"), std::string::npos) << played;
        EXPECT_EQ(fresh.wait_for(test.chosen), test.chosen) << played;
    }
}

// A context menu hangs below the control it was opened on: its item's step names the context menu, with the
// item's name trimmed of the blank its shortcut leaves, and the right click that opened it reads as one.
TEST(RecordingX11Qt, AContextMenuItemAndTheRightClickThatOpenedItAreNamedSo) {
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);
    FixtureApp app({}, PELLIQUART_QT5_FIXTURE);
    const auto layout = start_recording_in_qt(harness, app);
    ASSERT_TRUE(layout);

    user(fmt::format("mousemove {} {} mousedown 3 sleep 0.1 mouseup 3", layout->notes.x, layout->notes.y));
    const auto item = entry_shown(app, "shows ", "Select All");
    ASSERT_TRUE(item);
    user(fmt::format("mousemove {} {} mousedown 1 mouseup 1", item->x, item->y));

    const auto recorded = stop_recording(harness);
    ASSERT_TRUE(recorded.is_object());
    const auto& groups = recorded["groupedEvents"];
    struct Case {
        const char* click;
        platform::Point point;
        std::string summary;
    };
    const Case cases[] = {
        {"the right click", layout->notes, "Right click text field"},
        {"the item", *item, "Select 'Select All' from context menu"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.click);
        const Json* click = step_at(groups, test.point);
        ASSERT_NE(click, nullptr) << groups.dump(1);
        EXPECT_EQ((*click)["summary"], test.summary) << groups.dump(1);
    }
}

// A GTK 3 text view's own context menu pads each item's name where it shows the item's shortcut beside it:
// the item's step is named without the padding and after its context menu, and replay finds the item by that
// name in the menu shown, as soon as it shows, rather than after a search in vain by its place.
TEST(RecordingX11, AGtkTextViewsContextMenuItemIsNamedTrimmedAndFoundByName) {
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);
    const auto notes_of = [](FixtureApp& app) -> std::optional<platform::Point> {
        const auto line = app.wait_for("notes ");
        if (!line || !wait_until_ready(app)) return std::nullopt;
        platform::Point notes;
        std::istringstream(line->substr(6)) >> notes.x >> notes.y;
        return notes;
    };
    std::optional<FixtureApp> app(std::in_place, std::vector<std::string>{"--notebook"});
    const auto notes = notes_of(*app);
    ASSERT_TRUE(notes) << "the fixture did not come up";
    const auto started = harness.call("start_recording");
    ASSERT_NE(started.find("Recording started (intent mode)"), std::string::npos) << started;

    user(fmt::format("mousemove {} {} mousedown 3 sleep 0.1 mouseup 3", notes->x, notes->y));
    const auto item = entry_shown(*app, "shows ", "Select All");
    ASSERT_TRUE(item);
    ASSERT_TRUE(popup_read(harness)) << "the recording never read the menu";
    user(fmt::format("mousemove {} {} mousedown 1 mouseup 1", item->x, item->y));
    EXPECT_EQ(app->wait_for("activated "), "activated Select All");

    const auto recorded = stop_recording(harness);
    ASSERT_TRUE(recorded.is_object());
    const auto& groups = recorded["groupedEvents"];
    const Json* click = step_at(groups, *item);
    ASSERT_NE(click, nullptr) << groups.dump(1);
    EXPECT_EQ((*click)["summary"], "Select 'Select All' from context menu") << groups.dump(1);
    const auto& press = (*click)["events"][0];
    ASSERT_TRUE(press.contains("element")) << groups.dump(1);
    EXPECT_EQ(press["element"]["role"], "AXMenuItem") << groups.dump(1);
    EXPECT_EQ(press["element"]["title"], "Select All") << groups.dump(1);

    // Played into the fixture with its window elsewhere: the menu pops up where the text view is now, and
    // its item is pressed once the menu shows, well within one search's wait of its recorded time.
    app.reset();
    FixtureApp moved({"--notebook", "--at", "300", "200"});
    ASSERT_TRUE(notes_of(moved)) << "the fresh fixture did not come up";
    const auto due = std::chrono::duration<double>(press["time"].get<double>() -
                                                   recorded["events"][0]["time"].get<double>());
    const auto began = std::chrono::steady_clock::now();
    const auto played = harness.call("play_macro", {{"events", recorded["events"]}});
    EXPECT_NE(played.find("Playing back"), std::string::npos) << played;
    EXPECT_EQ(moved.wait_for("activated "), "activated Select All") << played;
    // 2 s: one search's longest wait for its answer; a search in vain takes the find timeout of 5 s.
    const auto late = std::chrono::steady_clock::now() - began - due;
    EXPECT_LT(late, 2s) << played;
}

// An editor of a real editor's size (eight menus, fifteen tool bar buttons, a long document in tabs, a side
// pane's list): each click is named after its control. Its checkable "Line Numbers" item drops down over the
// tool bar's "Find" button, which the menu hides until the release closes it: the item, never that button,
// and the button, clicked before the menu opened, stays the button.
TEST(RecordingX11Qt, ClicksOverARealSizeEditorAreNamedAfterTheirControls) {
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);
    FixtureApp app({}, PELLIQUART_QT5_EDITOR_FIXTURE);
    // Where the editor's controls lie, by kind and name ("tool Find").
    std::map<std::string, platform::Point> at;
    for (auto line = app.wait_for(""); line && !line->starts_with("ready "); line = app.wait_for("")) {
        if (!line->starts_with("at ")) continue;
        std::istringstream words(line->substr(3));
        std::string kind, name;
        platform::Point point;
        words >> kind >> point.x >> point.y;
        std::getline(words >> std::ws, name);
        at[kind + " " + name] = point;
    }
    ASSERT_TRUE(at.contains("title Options") && at.contains("tool Find")) << "the editor did not come up";
    const auto started = harness.call("start_recording");
    ASSERT_NE(started.find("Recording started (intent mode)"), std::string::npos) << started;

    const auto click_at = [](const platform::Point& point) {
        user(fmt::format("mousemove {} {} mousedown 1 sleep 0.1 mouseup 1", point.x, point.y));
    };
    click_at(at["tool Find"]);
    EXPECT_EQ(app.wait_for("triggered "), "triggered Find");
    click_at(at["title Options"]);
    const auto line_numbers = entry_shown(app, "shows ", "Line Numbers");
    ASSERT_TRUE(line_numbers);
    ASSERT_TRUE(popup_read(harness)) << "the recording never read the menu";
    click_at(*line_numbers);
    EXPECT_EQ(app.wait_for("toggled Line Numbers "), "toggled Line Numbers 0");
    click_at(at["tool Open"]);
    EXPECT_EQ(app.wait_for("tabs "), "tabs 2");
    click_at(at["tab main.cpp"]);
    EXPECT_EQ(app.wait_for("clicked tab "), "clicked tab main.cpp");
    click_at(at["row src/unit_003.cpp"]);
    EXPECT_EQ(app.wait_for("current "), "current src/unit_003.cpp");

    const auto recorded = stop_recording(harness);
    ASSERT_TRUE(recorded.is_object());
    expect_named(
        recorded,
        {{"menu bar title", at["title Options"], "Open 'Options' menu", "AXMenuBarItem"},
         {"checkable menu item over a tool button", *line_numbers,
          "Select 'Line Numbers' from 'Options' menu", "AXMenuItem"},
         {"tool bar button under that item", at["tool Find"], "Click 'Find' button", "AXButton"},
         {"tool bar button that opens a document", at["tool Open"], "Click 'Open' button", "AXButton"},
         {"list row", at["row src/unit_003.cpp"], "Select 'src/unit_003.cpp' row", "AXRow"}},
        "Qt Editor Fixture");
}

// Upper bound for anything the X server has to do; only a broken setup ever waits this long.
constexpr auto patience = 10s;

// A bare window in the top left corner that reports the buttons pressed over it: the wheel turns as the X
// server saw them.
class ButtonWindow {
  public:
    ButtonWindow() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | ExposureMask;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 300, 300, 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(display_, window_);
        XSync(display_, False);
    }
    ~ButtonWindow() {
        if (!display_) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    ButtonWindow(const ButtonWindow&) = delete;
    ButtonWindow& operator=(const ButtonWindow&) = delete;

    bool open() const { return display_ != nullptr; }

    // The next button pressed over the window, or nothing within `patience`.
    std::optional<unsigned int> next_press() {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == ButtonPress) return event.xbutton.button;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
    void forget_presses() {
        XSync(display_, False);
        XEvent event;
        while (XCheckMaskEvent(display_, ButtonPressMask, &event)) {
        }
    }

  private:
    Display* display_;
    Window window_ = 0;
};

// Each way the wheel turns is recorded as the step its text names, and played back as the same turn.
TEST(RecordingX11, AWheelStepIsNamedTheWayItTurnedAndReplaysTheSameButton) {
    ButtonWindow window;
    ASSERT_TRUE(window.open());
    TemporaryDirectory data;
    Harness harness(data);
    ASSERT_NE(harness.call("initialize_automation_engine").find(R"("state":"ready")"), std::string::npos);

    struct Case {
        unsigned int button;
        const char* summary;
        double dy;
        double dx;
    };
    const Case cases[] = {
        {4, "Scroll up", -1, 0},
        {5, "Scroll down", 1, 0},
        {6, "Scroll left", 0, -1},
        {7, "Scroll right", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        const auto started = harness.call("start_recording");
        ASSERT_NE(started.find("Recording started"), std::string::npos) << started;
        user(fmt::format("mousemove 150 150 click {}", c.button));
        ASSERT_EQ(window.next_press(), c.button);
        std::this_thread::sleep_for(300ms);  // the wheel step reaches the recorder
        const auto stopped = answer_value(harness.call("stop_recording"));
        ASSERT_TRUE(stopped.is_object()) << stopped;
        const auto recorded = Json::parse(stopped["data"].dump());

        const Json* step = nullptr;
        for (const auto& group : recorded["groupedEvents"])
            if (group["type"] == "scroll") step = &group;
        ASSERT_NE(step, nullptr) << recorded["groupedEvents"].dump(1);
        EXPECT_EQ((*step)["summary"], c.summary);
        const auto& wheel = (*step)["events"][0];
        EXPECT_EQ(wheel.value("scrollDy", 0.0), c.dy) << wheel.dump();
        EXPECT_EQ(wheel.value("scrollDx", 0.0), c.dx) << wheel.dump();

        window.forget_presses();
        const auto played = harness.call("play_macro", {{"events", recorded["events"]}});
        ASSERT_NE(played.find("Playing back"), std::string::npos) << played;
        EXPECT_EQ(window.next_press(), c.button);
    }
}

}  // namespace
}  // namespace pelliquart::testing
