// Where replayed input goes, as a user sees it: each row plays a recorded macro through the engine in this
// process, on the X11 platform with the accessibility backend, into fixture applications that each carry
// their own program name and window class, and names the wrong target it guards (another application's
// window, the same application's other window, a window mapped at the instant, our own window, nothing at
// all). The rows run under Openbox with the focus given on a click, under Openbox with the focus following
// the pointer, and with no window manager, where the row means something there. What reached each fixture
// is read from its own output, and the playback's answer is held to its counts exactly and to the windows
// its reasons name. Needs the X server and session bus of tests/support/run_in_x_session.sh. GoogleTest
// comes before the X headers, whose macros it cannot live with.
#include <gtest/gtest.h>

#include "automation/manager.h"
#include "automation/playback.h"
#include "automation/recording_commands.h"
#include "platform/clock.h"
#include "platform/x11/atspi_accessibility.h"
#include "platform/x11/x11_platform.h"
#include "support/gtk_fixture_app.h"
#include "support/window_manager.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pelliquart::testing {
namespace {

using namespace std::chrono_literals;
using platform::Point;

constexpr Desk every_desk[] = {Desk::ClickToFocus, Desk::FocusFollowsMouse, Desk::NoWindowManager};
constexpr Desk managed_desks[] = {Desk::ClickToFocus, Desk::FocusFollowsMouse};
// A wheel step that moves a scale's value away from its lowest, where every fixture's scale starts.
constexpr int wheel_up = -1;

MacroEvent press(double time, Point at, std::optional<WindowInfo> window,
                 std::optional<ElementInfo> element = std::nullopt) {
    MacroEvent event;
    event.time = time;
    event.type = 1;
    event.x = at.x;
    event.y = at.y;
    event.click_type = "left";
    event.click_count = 1;
    if (window) event.window = *window;
    if (element) event.element = *element;
    return event;
}
MacroEvent release(double time, Point at) {
    MacroEvent event;
    event.time = time;
    event.type = 2;
    event.x = at.x;
    event.y = at.y;
    return event;
}
MacroEvent move(double time, Point to) {
    MacroEvent event;
    event.time = time;
    event.type = 5;
    event.x = to.x;
    event.y = to.y;
    return event;
}
MacroEvent dragged(double time, Point to) {
    MacroEvent event = move(time, to);
    event.type = 6;
    return event;
}
// One wheel step at `at`, as recorded there over `window`.
MacroEvent wheel(double time, Point at, int dy, const WindowInfo& window) {
    MacroEvent event;
    event.time = time;
    event.type = 22;
    event.x = at.x;
    event.y = at.y;
    event.scroll_dy = dy;
    event.window = window;
    return event;
}
// "Hi", typed into `window`.
std::vector<MacroEvent> typing_hi(double from, const WindowInfo& window) {
    MacroEvent shifted;
    shifted.time = from;
    shifted.type = 10;
    shifted.key_code = 0x04;
    shifted.flags = Json::array({"shift"});
    shifted.window = window;
    MacroEvent plain = shifted;
    plain.time = from + 0.05;
    plain.key_code = 0x22;
    plain.flags = nullptr;
    return {shifted, plain};
}
ElementInfo button_named(const std::string& title, const std::optional<std::string>& application, Point at) {
    ElementInfo element;
    element.role = "AXButton";
    element.title = title;
    element.app_bundle_id = application;
    element.original_x = at.x;
    element.original_y = at.y;
    return element;
}

// The answer of a playback of `events` inputs with nothing left out, or with `counts` ("1 click and 5
// scrolls") not played for reasons that name each of `names` as a quoted window name.
void expect_told(const std::string& answer, std::size_t events, const std::string& counts = {},
                 const std::vector<std::string>& names = {}) {
    const std::string played = "Playing back " + std::to_string(events) + " events";
    if (counts.empty()) {
        EXPECT_EQ(answer, played);
        return;
    }
    const std::string head = played + "; " + counts + " did not play: ";
    ASSERT_TRUE(answer.starts_with(head)) << answer << "\n  expected to begin: " << head;
    const std::string reasons = answer.substr(head.size());
    for (const auto& name : names)
        EXPECT_NE(reasons.find("'" + name + "'"), std::string::npos)
            << answer << "\n  names no '" << name << "'";
}

// How many inputs of `kind` ("click", "drag", "scroll") a playback's answer counts as not played.
int not_played(const std::string& answer, const std::string& kind) {
    const auto counts = answer.find("; ");
    if (counts == std::string::npos) return 0;
    std::istringstream words(answer.substr(counts + 2, answer.find(" did not play") - counts - 2));
    std::string word;
    int number = 0;
    int found = 0;
    while (words >> word) {
        if (std::isdigit(static_cast<unsigned char>(word[0]))) {
            number = std::stoi(word);
        } else if (word.starts_with(kind)) {
            found = number;
        }
    }
    return found;
}

// A fixture application's window as it came up: the layout it told, and where its drawn area lies.
struct Started : FixtureLayout {
    std::vector<std::string> told;  // the lines before "ready"
    Extents client;

    // The words after `prefix` in the line before "ready" that begins with it.
    std::optional<std::istringstream> told_after(const std::string& prefix) const {
        for (const auto& line : told) {
            if (line.starts_with(prefix)) return std::istringstream(line.substr(prefix.size()));
        }
        return std::nullopt;
    }
    // A point on the scale's trough: `along` from its left end (0) to its right end (1).
    Point scale(double along) const {
        int left = 0;
        int y = 0;
        int right = 0;
        if (auto words = told_after("scale ")) *words >> left >> y >> right;
        return {left + (right - left) * along, double(y)};
    }
    // The middle of the area that tells presses.
    Point pad() const {
        Point centre;
        if (auto words = told_after("pad ")) *words >> centre.x >> centre.y;
        return centre;
    }
};

// The separate X client of pelliquart_cover_client: its window over a place, mapped and unmapped on
// request or at random instants, and the button input that reached it.
class CoverClient : public LineChild {
  public:
    explicit CoverClient(std::vector<std::string> options)
        : LineChild(with_program(std::move(options)), {}, true) {
        ready_ = wait_for("ready ").has_value();
    }
    bool ready() const { return ready_; }

    bool map() { return ask("map", "mapped"); }
    bool unmap() { return ask("unmap", "unmapped"); }
    bool storm() { return ask("storm", "storming"); }

    struct Counts {
        int presses = 0;
        int motions = 0;
        int releases = 0;
    };
    // Ends the storm and unmaps the window: what reached it since it started.
    std::optional<Counts> calm() {
        write_line("calm");
        const auto line = wait_for("counts ");
        if (!line) return std::nullopt;
        Counts counts;
        std::istringstream(line->substr(7)) >> counts.presses >> counts.motions >> counts.releases;
        return counts;
    }

  private:
    static std::vector<std::string> with_program(std::vector<std::string> options) {
        options.insert(options.begin(), PELLIQUART_COVER_CLIENT);
        return options;
    }
    bool ask(const std::string& request, const std::string& answer) {
        write_line(request);
        return wait_for(answer).has_value();
    }

    bool ready_ = false;
};

// One engine for a run of playbacks, with `own_pid` taken for this application's process.
class Player {
  public:
    Player(std::shared_ptr<platform::Platform> platform,
           std::shared_ptr<platform::Accessibility> accessibility, std::int32_t own_pid) {
        auto clock = std::make_shared<platform::SteadyClock>();
        auto steps = automation::smart_steps(std::move(accessibility), clock, own_pid);
        engine_ = std::make_unique<automation::Manager>(
            automation::EngineServices{std::move(platform), clock, steps.click, steps.typing, steps.scroll,
                                       steps.naming},
            nullptr);
        if (auto ready = engine_->initialize_engine(); !ready) error_ = ready.error();
    }

    // The answer's text, or the error. `at_turn`, when given, runs on the playing thread as each event's
    // turn comes, before it is due: its place in time order, from 1.
    std::string play(std::vector<MacroEvent> events, std::function<void(std::size_t)> at_turn = {}) {
        if (!error_.empty()) return error_;
        automation::PlaybackCallbacks callbacks;
        if (at_turn) callbacks.step = [&](std::size_t current, std::size_t) { at_turn(current); };
        auto played = automation::play_events(*engine_, std::move(events), nullptr, std::move(callbacks));
        return played ? played->message : played.error();
    }

  private:
    std::unique_ptr<automation::Manager> engine_;
    std::string error_;
};

class ReplayGateX11 : public ::testing::Test {
  protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        accessibility.reset();
        platform.reset();
        manager.reset();
        if (display) XCloseDisplay(display);
    }

    // Gives the display `desk`, with the platform and the accessibility opened anew on it.
    bool enter(Desk wanted) {
        accessibility.reset();
        platform.reset();
        if (!enter_desk(display, manager, wanted)) return false;
        desk = wanted;
        auto opened = platform::x11::open_x11_platform();
        if (!opened) {
            ADD_FAILURE() << opened.error();
            return false;
        }
        platform = std::move(*opened);
        auto accessible = platform::x11::open_atspi_accessibility();
        if (!accessible) {
            ADD_FAILURE() << accessible.error();
            return false;
        }
        accessibility = std::move(*accessible);
        return true;
    }

    // A fixture application `application` (its program name; its windows' class is the same with the first
    // letter in upper case) with `options`, once its window shows, with what it told before it was ready.
    std::optional<Started> start(std::optional<FixtureApp>& app, const std::string& application,
                                 std::vector<std::string> options, bool with_input = false) {
        options.insert(options.end(), {"--application", application});
        app.emplace(std::move(options), PELLIQUART_GTK_FIXTURE, with_input);
        Started started;
        for (;;) {
            const auto line = app->wait_for("");
            if (!line) return std::nullopt;
            if (!line->starts_with("ready ")) {
                started.told.push_back(*line);
                continue;
            }
            std::istringstream words(line->substr(6));
            words >> started.window >> started.entry.x >> started.entry.y >> started.button.x >>
                started.button.y;
            if (!words) return std::nullopt;
            break;
        }
        const auto at = shown(display, started.window, desk);
        if (!at) return std::nullopt;
        started.client = *at;
        // Without a window manager a toolkit gives its new window the focus itself; the user's desk lets it
        // follow the pointer again.
        if (desk == Desk::NoWindowManager) {
            XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
            XSync(display, False);
        }
        return started;
    }

    // The window as a recording kept it while it stood `moved_by` away from where it stands now.
    WindowInfo window_of(const FixtureApp& app, const Started& started, const std::string& title,
                         Point moved_by = {}) {
        std::optional<std::string> window_class;
        for (const auto& seen : accessibility->mapped_windows()) {
            if (seen.id == started.window) window_class = seen.window_class;
        }
        return {accessibility->application_id(app.pid()),
                title,
                double(started.client.x) - moved_by.x,
                double(started.client.y) - moved_by.y,
                window_class,
                "normal",
                false,
                std::nullopt};
    }

    // What `app` took (typed text, scale values, clicks, presses) before a right click by hand into its
    // window, which it marks, took effect: the server hands each client its input in order, so that this is
    // all that reached it from the playback. The click goes between its field and its button, well right
    // of the middle, where no control and no cover of these tests lies.
    std::vector<std::string> taken_before_a_mark(FixtureApp& app, const Started& started) {
        auto source = platform->create_event_source();
        EXPECT_TRUE(source) << source.error();
        if (!source) return {};
        const Point mark{started.button.x + 150, (started.entry.y + started.button.y) / 2};
        EXPECT_TRUE((*source)->post_mouse(platform::EventType::MouseMoved, mark, 1));
        EXPECT_TRUE((*source)->post_mouse(platform::EventType::RightMouseDown, mark, 1));
        EXPECT_TRUE((*source)->post_mouse(platform::EventType::RightMouseUp, mark, 1));
        std::vector<std::string> heard;
        for (;;) {
            const auto line = app.wait_for("");
            if (!line) {
                ADD_FAILURE() << "the fixture did not tell the mark";
                return heard;
            }
            if (line->starts_with("mark ")) return heard;
            for (const char* took :
                 {"text ", "value ", "clicks ", "dialog-clicks ", "pad-", "popup-press "}) {
                if (line->starts_with(took)) heard.push_back(*line);
            }
        }
    }

    // Whether `holds` comes true within 10 s.
    static bool wait_until(const std::function<bool()>& holds) {
        for (auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
            if (holds()) return true;
        }
        return holds();
    }

    std::optional<std::int32_t> pid_on_top_at(Point point) {
        const auto top = accessibility->window_taking_point(point);
        return top ? top->pid : std::nullopt;
    }

    // Runs `row` under each of `desks`, entered anew.
    void under(std::span<const Desk> desks, const std::function<void()>& row) {
        for (const Desk each : desks) {
            SCOPED_TRACE(desk_name(each));
            ASSERT_TRUE(enter(each));
            row();
        }
    }

    Display* display = nullptr;
    Desk desk = Desk::ClickToFocus;
    std::optional<WindowManager> manager;
    std::shared_ptr<platform::Platform> platform;
    std::shared_ptr<platform::Accessibility> accessibility;
};

// A click recorded on a dialog's "Apply" is not played on the "Apply" of its application's main window
// once the dialog is closed (wrong target: the same application's other window), wherever the dialog lay;
// with the dialog open, the dialog's button takes it.
TEST_F(ReplayGateX11, ADialogsApplyIsNotPressedInTheMainWindow) {
    struct Case {
        const char* name;
        bool dialog_open;
        bool over_main_apply;  // the dialog lay over the main window's "Apply" as it was recorded
    };
    const Case cases[] = {
        {"the dialog closed, recorded elsewhere on the screen", false, false},
        {"the dialog closed, recorded over the main window's Apply", false, true},
        {"the dialog open", true, false},
    };
    under(every_desk, [&] {
        for (const auto& test : cases) {
            SCOPED_TRACE(test.name);
            std::optional<FixtureApp> editor;
            std::vector<std::string> options = {"--at",   "200",     "200",  "--title",
                                                "Editor", "--label", "Apply"};
            if (test.dialog_open) options.push_back("--dialog");
            const auto main = start(editor, "editor", options);
            ASSERT_TRUE(main);
            WindowInfo dialog = window_of(*editor, *main, "Preferences");
            dialog.window_type = "dialog";
            dialog.transient = true;
            Point at{900, 600};
            if (test.over_main_apply) at = main->button;
            dialog.x = at.x - 100;
            dialog.y = at.y - 40;
            if (test.dialog_open) {
                std::optional<unsigned long> shown_dialog;
                ASSERT_TRUE(wait_until([&] {
                    for (const auto& seen : accessibility->mapped_windows()) {
                        if (seen.pid == editor->pid() && seen.title == "Preferences") shown_dialog = seen.id;
                    }
                    return shown_dialog.has_value();
                }));
                const auto placed = shown(display, *shown_dialog, desk);
                ASSERT_TRUE(placed);
                dialog.x = placed->x;
                dialog.y = placed->y;
                // The dialog holds nothing but its button.
                at = {placed->x + placed->width / 2.0, placed->y + placed->height / 2.0};
            }
            Player player(platform, accessibility, getpid());
            const auto answer = player.play(
                {press(0, at, dialog, button_named("Apply", dialog.app_id, at)), release(0.05, at)});
            if (test.dialog_open) {
                expect_told(answer, 2);
                EXPECT_EQ(editor->wait_for("dialog-clicks "), "dialog-clicks 1");
            } else {
                expect_told(answer, 2, "1 click", {"Preferences"});
            }
            EXPECT_EQ(taken_before_a_mark(*editor, *main), std::vector<std::string>{})
                << "the main window's Apply is not pressed";
        }
    });
}

// A click in a tool window that is closed, and the wheel steps after it at the same place, go nowhere:
// neither into the main window of its application, which is open, nor into another application's scale
// lying at the place now, which does not move (wrong target: another application's window).
TEST_F(ReplayGateX11, AClosedWindowsClickAndWheelStepsDoNotMoveAnotherApplicationsScale) {
    under(every_desk, [&] {
        std::optional<FixtureApp> editor;
        std::optional<FixtureApp> viewer;
        const auto editor_main = start(editor, "editor", {"--at", "700", "100", "--title", "Editor"});
        ASSERT_TRUE(editor_main);
        const auto other = start(viewer, "viewer", {"--at", "150", "300", "--title", "Viewer", "--scale"});
        ASSERT_TRUE(other);
        const Point at = other->scale(0.5);
        WindowInfo tool = window_of(*editor, *editor_main, "Tool");
        tool.window_type = "utility";
        tool.transient = true;
        tool.x = at.x - 120;
        tool.y = at.y - 60;
        std::vector<MacroEvent> events = {move(0, at), press(0.1, at, tool), release(0.15, at)};
        for (int step = 0; step < 5; ++step)
            events.push_back(wheel(0.3 + 0.05 * step, at, wheel_up, tool));
        Player player(platform, accessibility, getpid());
        expect_told(player.play(events), events.size(), "1 click and 5 scrolls", {"Tool"});
        EXPECT_EQ(taken_before_a_mark(*viewer, *other), std::vector<std::string>{})
            << "the other application's scale does not move";
    });
}

// A click into a window that moved since the recording is played into it where it is now; the pointer
// moves and wheel steps after it go with the window into it, and so does the typing after it where the
// focus follows the pointer. Another application's window lying at the old place (wrong target) takes
// nothing: its scale does not move and its field stays empty.
TEST_F(ReplayGateX11, InputAfterAClickIntoAMovedWindowGoesWithTheWindow) {
    struct Case {
        const char* name;
        bool typing;
        std::vector<Desk> desks;
    };
    const Case cases[] = {
        {"a pointer move and wheel steps", false, {std::begin(every_desk), std::end(every_desk)}},
        {"typing, a pointer move and wheel steps", true, {Desk::FocusFollowsMouse, Desk::NoWindowManager}},
    };
    constexpr double moved = 451;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        under(test.desks, [&] {
            std::optional<FixtureApp> editor;
            std::optional<FixtureApp> viewer;
            const auto target =
                start(editor, "editor", {"--at", "600", "200", "--title", "Editor", "--scale"});
            ASSERT_TRUE(target);
            // The other application's scale at the field's old place: the same layout, as much higher as
            // the scale lies below the field.
            const int higher = int(std::lround(target->scale(0.5).y - target->entry.y));
            const auto other = start(viewer, "viewer",
                                     {"--at", std::to_string(600 - int(moved)), std::to_string(200 - higher),
                                      "--title", "Viewer", "--scale"});
            ASSERT_TRUE(other);
            const Point old_place{target->entry.x - moved, target->entry.y};
            ASSERT_NEAR(other->scale(0.5).y, old_place.y, 3) << "the scale lies at the field's old place";
            ASSERT_LT(other->scale(0).x, old_place.x);
            ASSERT_GT(other->scale(1).x, old_place.x + 3);

            const WindowInfo recorded = window_of(*editor, *target, "Editor", {moved, 0});
            const Point nudged{old_place.x + 3, old_place.y};
            std::vector<MacroEvent> events = {press(0, old_place, recorded), release(0.05, old_place),
                                              move(0.2, nudged)};
            if (test.typing) {
                for (auto& typed : typing_hi(0.5, recorded))
                    events.push_back(std::move(typed));
            }
            for (int step = 0; step < 5; ++step)
                events.push_back(wheel(0.8 + 0.05 * step, nudged, wheel_up, recorded));
            Player player(platform, accessibility, getpid());
            expect_told(player.play(events), events.size());
            const std::vector<std::string> typed =
                test.typing ? std::vector<std::string>{"text H", "text Hi"} : std::vector<std::string>{};
            EXPECT_EQ(taken_before_a_mark(*editor, *target), typed) << "the moved window took the typing";
            EXPECT_EQ(taken_before_a_mark(*viewer, *other), std::vector<std::string>{})
                << "the other application's window takes nothing";
        });
    }
}

// A wheel step goes only into the window it was recorded over: where one of our own windows came over the
// place after the first step while the pointer stayed put (wrong target: our window), the later steps are
// not played, and our scale does not move.
TEST_F(ReplayGateX11, WheelStepsAreNotPlayedIntoOurWindowThatCameOverThePointer) {
    under(every_desk, [&] {
        std::optional<FixtureApp> ours;
        std::optional<FixtureApp> editor;
        // Ours first, so that the editor, mapped later, lies over it: the editor's scale's left end over
        // the right end of ours.
        const auto our_window =
            start(ours, "pelliquart", {"--at", "100", "300", "--title", "Pelliquart", "--scale"});
        ASSERT_TRUE(our_window);
        const int span = int(std::lround(our_window->scale(1).x - our_window->scale(0).x));
        const auto target =
            start(editor, "editor",
                  {"--at", std::to_string(100 + span - 10), "300", "--title", "Editor", "--scale"});
        ASSERT_TRUE(target);
        const Point at = target->scale(0);
        ASSERT_TRUE(wait_until([&] { return pid_on_top_at(at) == editor->pid(); }));

        const WindowInfo recorded = window_of(*editor, *target, "Editor");
        std::vector<MacroEvent> events = {move(0, at)};
        for (int step = 0; step < 5; ++step)
            events.push_back(wheel(0.2 + 0.2 * step, at, wheel_up, recorded));
        Player player(platform, accessibility, ours->pid());
        bool came_over = false;
        const auto answer = player.play(events, [&](std::size_t turn) {
            if (turn != 3) return;
            platform::ScreenWindow window;
            window.id = our_window->window;
            accessibility->raise_window(window);
            came_over = wait_until([&] { return pid_on_top_at(at) == ours->pid(); });
        });
        ASSERT_TRUE(came_over) << "our window came over the pointer";
        expect_told(answer, events.size(), "4 scrolls", {"Pelliquart"});
        const auto editor_took = taken_before_a_mark(*editor, *target);
        EXPECT_EQ(editor_took.size(), 1u) << "the first step moved the editor's scale";
        EXPECT_EQ(taken_before_a_mark(*ours, *our_window), std::vector<std::string>{})
            << "our scale does not move";
    });
}

// A press on the window manager's frame of the meant window (a click on its title bar, a drag of it) is
// not played: it is in no window the macro recorded, and the window does not move.
TEST_F(ReplayGateX11, APressOnTheMeantWindowsTitleBarIsNotPlayed) {
    struct Case {
        const char* name;
        bool drag;
    };
    const Case cases[] = {{"a click", false}, {"a drag", true}};
    under(managed_desks, [&] {
        for (const auto& test : cases) {
            SCOPED_TRACE(test.name);
            std::optional<FixtureApp> editor;
            const auto target = start(editor, "editor", {"--at", "300", "250", "--title", "Editor"});
            ASSERT_TRUE(target);
            const auto before = framed(display, target->window);
            ASSERT_TRUE(before);
            const Point bar = before->title_bar();
            const WindowInfo recorded = window_of(*editor, *target, "Editor");
            std::vector<MacroEvent> events = {press(0, bar, recorded)};
            if (test.drag) {
                for (int step = 1; step <= 5; ++step)
                    events.push_back(dragged(0.02 * step, {bar.x + 20 * step, bar.y + 10 * step}));
                events.push_back(release(0.15, {bar.x + 100, bar.y + 50}));
            } else {
                events.push_back(release(0.05, bar));
            }
            Player player(platform, accessibility, getpid());
            expect_told(player.play(events), events.size(), test.drag ? "1 drag" : "1 click", {"Editor"});
            EXPECT_EQ(taken_before_a_mark(*editor, *target), std::vector<std::string>{});
            const auto after = framed(display, target->window);
            ASSERT_TRUE(after);
            EXPECT_EQ(after->frame.x, before->frame.x) << "the window did not move";
            EXPECT_EQ(after->frame.y, before->frame.y) << "the window did not move";
        }
    });
}

// A drag replayed while another client maps a window placed past the window manager over its place at
// random instants (wrong target: a window mapped at the instant): that window never takes a press, a
// motion or a release of ours, and every drag not told as not played reached the area it was recorded in.
// Without a window manager: one that holds each press until it has looked at it lets it go on after the
// gate's look, and a cover storming within that instant can take it unseen (the README says so).
TEST_F(ReplayGateX11, DragsUnderAStormOfCoversReachOnlyTheirTarget) {
    constexpr int replays = 40;
    constexpr Desk without_a_window_manager[] = {Desk::NoWindowManager};
    under(without_a_window_manager, [&] {
        std::optional<FixtureApp> editor;
        const auto target = start(editor, "editor", {"--at", "300", "200", "--title", "Editor", "--pad"});
        ASSERT_TRUE(target);
        const Point pad = target->pad();
        const Point from{pad.x - 40, pad.y};
        CoverClient cover({"--rect", std::to_string(int(from.x) - 30), std::to_string(int(from.y) - 30),
                           "100", "60", "--title", "Tooltip", "--class", "Tooltip", "--seed", "20240611"});
        ASSERT_TRUE(cover.ready());
        const WindowInfo recorded = window_of(*editor, *target, "Editor");
        std::vector<MacroEvent> events = {press(0, from, recorded)};
        for (int step = 1; step <= 5; ++step)
            events.push_back(dragged(0.02 * step, {from.x + 10 * step, from.y}));
        events.push_back(release(0.12, {from.x + 50, from.y}));

        Player player(platform, accessibility, getpid());
        CoverClient::Counts seen;
        for (int replay = 1; replay <= replays; ++replay) {
            SCOPED_TRACE("replay " + std::to_string(replay));
            ASSERT_TRUE(cover.storm());
            const auto answer = player.play(events);
            const auto counts = cover.calm();
            ASSERT_TRUE(counts);
            const int missed = not_played(answer, "drag");
            ASSERT_TRUE(answer == "Playing back 7 events" || missed == 1) << answer;
            const bool untouched = counts->presses == seen.presses && counts->motions == seen.motions &&
                                   counts->releases == seen.releases;
            EXPECT_TRUE(untouched) << answer << ": the cover took " << counts->presses - seen.presses
                                   << " presses, " << counts->motions - seen.motions << " motions and "
                                   << counts->releases - seen.releases << " releases";
            seen = *counts;
            // A drag told as not played may have had its press taken by the area before its drop was
            // covered; one told as played was pressed and released there.
            const std::vector<std::string> took = taken_before_a_mark(*editor, *target);
            const auto took_one = [&](const std::string& what) {
                return std::any_of(took.begin(), took.end(),
                                   [&](const std::string& line) { return line.starts_with(what); });
            };
            const bool reached = took_one("pad-press ") && took_one("pad-release ");
            if (missed == 0) {
                EXPECT_TRUE(reached) << answer << ": a drag told as played did not reach its area";
            }
            // One failed replay tells the fault; the next desk is worth more than the rest of this one.
            if (!untouched || (missed == 0 && !reached)) break;
        }
    });
}

// A four-click macro replayed again and again while covers come and go over its button: another
// application's window kept above the others, a window mapped between a press and its release, a pop-up of
// the target's own process over a button that is no pop-up's item, and a window of another process that
// claims the target's process in _NET_WM_PID. No press reaches a cover while it is told as played, and no
// click is told as played that the button did not take.
TEST_F(ReplayGateX11, ClicksUnderCoversThatComeAndGoAreToldAsTheyWent) {
    enum class Cover { KeptAbove, MappedBeforeTheRelease, OwnPopUp, ClaimsThePid };
    struct Case {
        const char* name;
        Cover cover;
        int replays;  // one where the cover comes at set turns, not at random instants
    };
    const Case cases[] = {
        {"another application's window kept above", Cover::KeptAbove, 6},
        {"a window mapped between a press and its release", Cover::MappedBeforeTheRelease, 1},
        {"a pop-up of the target's own process", Cover::OwnPopUp, 6},
        {"another process's window that claims the target's process", Cover::ClaimsThePid, 6},
    };
    constexpr unsigned seed = 97;
    under(every_desk, [&] {
        for (const auto& test : cases) {
            SCOPED_TRACE(test.name);
            // A window manager that holds each press until it has looked at it lets it go on after the gate's
            // look: a cover that storms over the place within that instant can take it unseen (the README
            // says so). Storms run where the look and the press are one instant; a cover that comes at a turn
            // of the macro runs under every desk.
            if (desk != Desk::NoWindowManager && test.cover != Cover::MappedBeforeTheRelease) continue;
            std::optional<FixtureApp> editor;
            std::vector<std::string> options = {"--at", "300", "200", "--title", "Editor"};
            if (test.cover == Cover::OwnPopUp) options.push_back("--popup");
            const auto target = start(editor, "editor", options, test.cover == Cover::OwnPopUp);
            ASSERT_TRUE(target);
            const Point button = target->button;
            std::vector<std::string> cover_options = {"--rect",
                                                      std::to_string(int(button.x) - 50),
                                                      std::to_string(int(button.y) - 30),
                                                      "100",
                                                      "60",
                                                      "--seed",
                                                      std::to_string(seed)};
            switch (test.cover) {
                case Cover::KeptAbove:
                    cover_options.insert(cover_options.end(),
                                         {"--above", "--title", "Viewer", "--class", "Viewer"});
                    break;
                case Cover::MappedBeforeTheRelease:
                    cover_options.insert(cover_options.end(), {"--title", "Tooltip", "--class", "Tooltip"});
                    break;
                case Cover::OwnPopUp:
                    break;
                case Cover::ClaimsThePid:
                    cover_options.insert(cover_options.end(), {"--title", "Editor", "--class", "Editor",
                                                               "--pid", std::to_string(editor->pid())});
                    break;
            }
            std::optional<CoverClient> cover;
            if (test.cover != Cover::OwnPopUp) {
                cover.emplace(cover_options);
                ASSERT_TRUE(cover->ready());
            }
            const WindowInfo recorded = window_of(*editor, *target, "Editor");
            const ElementInfo count = button_named("Count", recorded.app_id, button);
            std::vector<MacroEvent> events;
            for (int click = 0; click < 4; ++click) {
                events.push_back(press(0.15 * click, button, recorded, count));
                events.push_back(release(0.15 * click + 0.05, button));
            }

            Player player(platform, accessibility, getpid());
            int cover_presses = 0;  // as the cover counted them, over every replay so far
            int clicks = 0;         // as the button counted them
            std::mt19937 random(seed);
            for (int replay = 1; replay <= test.replays; ++replay) {
                SCOPED_TRACE("replay " + std::to_string(replay));
                std::string answer;
                if (test.cover == Cover::MappedBeforeTheRelease) {
                    // Each press's turn takes the cover away, each release's turn maps it over the button.
                    answer = player.play(events, [&](std::size_t turn) {
                        if (turn % 2 == 0) {
                            EXPECT_TRUE(cover->map());
                        } else {
                            EXPECT_TRUE(cover->unmap());
                        }
                    });
                } else if (test.cover == Cover::OwnPopUp) {
                    // The pop-up shown and hidden at random instants by the target's own process.
                    std::atomic<bool> playing = true;
                    std::jthread storm([&] {
                        std::uniform_int_distribution<int> gap(5, 60);
                        bool up = false;
                        while (playing) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(gap(random)));
                            editor->write_line(up ? "hide" : "popup");
                            up = !up;
                        }
                        editor->write_line("hide");
                    });
                    answer = player.play(events);
                    playing = false;
                } else {
                    ASSERT_TRUE(cover->storm());
                    answer = player.play(events);
                }
                const int missed = not_played(answer, "click");
                ASSERT_TRUE(answer == "Playing back 8 events" || missed > 0) << answer;
                const int covered_before = cover_presses;
                const int clicked_before = clicks;
                if (cover) {
                    if (test.cover == Cover::MappedBeforeTheRelease) {
                        EXPECT_TRUE(cover->unmap());
                    }
                    const auto counts = cover->calm();
                    ASSERT_TRUE(counts);
                    cover_presses = counts->presses;
                }
                // Every click told as played reached the button; the pop-up's presses come in among them.
                for (const auto& line : taken_before_a_mark(*editor, *target)) {
                    if (line.starts_with("clicks ")) clicks = std::stoi(line.substr(7));
                    if (line.starts_with("popup-press ")) cover_presses = std::stoi(line.substr(12));
                }
                const int reached = clicks - clicked_before;
                const int into_cover = cover_presses - covered_before;
                // A window manager holds each press until it has looked at it: a cover that storms over the
                // button between the press it let go on and the release leaves the button pressed without its
                // click, though no input went astray. Without one, the press and the release are one instant
                // apart, and a cover mapped at a turn of the macro comes only between clicks.
                if (desk == Desk::NoWindowManager || test.cover == Cover::MappedBeforeTheRelease) {
                    EXPECT_GE(reached, 4 - missed)
                        << answer << ": a click told as played did not reach the button";
                }
                EXPECT_LE(into_cover, missed) << answer << ": a press told as played went into the cover";
                // One failed replay tells the fault; the next case is worth more than the rest of this one.
                if (into_cover > missed) break;
            }
        }
    });
}

}  // namespace
}  // namespace pelliquart::testing
