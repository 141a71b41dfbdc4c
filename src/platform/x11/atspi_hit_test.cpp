#include "platform/x11/private/atspi_hit_test.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/window_titles.h"
#include "platform/x11/private/atspi_menu_items.h"

namespace pelliquart::platform::x11::atspi {
namespace {

// Children looked at when an element does not answer a hit test itself; larger lists are data views whose
// rows answer hit tests on their own.
constexpr int max_children_scanned = 512;

// How many children and held elements of one element a trail keeps to ask ahead: a larger fan is a data
// view, which a click elsewhere in the window would pay for in vain.
constexpr std::size_t max_fan_kept = 128;

// What a lookup asks of an application's window to tell whether it holds the point: none of it depends on
// the point, so it may be asked before the window is known to be the one.
struct WindowCalls {
    std::size_t on_screen;
    std::size_t in_window;
    std::size_t states;
    std::size_t name;
};

struct WindowAnswers {
    std::optional<Extents> on_screen;
    std::optional<Extents> in_window;
    std::optional<std::array<std::uint32_t, 2>> states;
    std::optional<std::string> name;
};

WindowCalls add_window_calls(CallBatch& batch, const ObjectRef& window) {
    return {batch.add(window, component_interface, "GetExtents", g_variant_new("(u)", screen_coordinates),
                      "((iiii))"),
            batch.add(window, component_interface, "GetExtents", g_variant_new("(u)", window_coordinates),
                      "((iiii))"),
            batch.add(window, accessible_interface, "GetState", nullptr, "(au)"),
            add_property(batch, window, "Name")};
}

WindowAnswers take_window_answers(CallBatch& batch, const WindowCalls& calls) {
    WindowAnswers answers{extents_from(batch.take(calls.on_screen)),
                          extents_from(batch.take(calls.in_window)), states_from(batch.take(calls.states)),
                          std::nullopt};
    if (GVariant* value = property_from(batch.take(calls.name))) {
        answers.name = non_empty_text(value);
        g_variant_unref(value);
    }
    return answers;
}

// An application's windows as one call listed them, with what was asked of some of them meanwhile.
struct AppWindows {
    ObjectRef app;
    std::vector<ObjectRef> windows;
    std::vector<std::pair<ObjectRef, WindowAnswers>> answered;
};

// What an element is at the point: whether it shows with its extents holding it, and, where asked, its
// role.
struct Seen {
    bool shows = false;
    bool role_asked = false;
    std::optional<std::uint32_t> role;
};

struct LookCalls {
    std::size_t extents;
    std::size_t states;
    std::optional<std::size_t> role;
};

// What tells how an element is seen at a point, in the coordinates of `placement`; with `deeper`, its role
// too.
LookCalls add_look(CallBatch& batch, const ObjectRef& element, const Placement& placement, bool deeper) {
    LookCalls calls{batch.add(element, component_interface, "GetExtents",
                              g_variant_new("(u)", placement.coordinates), "((iiii))"),
                    batch.add(element, accessible_interface, "GetState", nullptr, "(au)"), std::nullopt};
    if (deeper) calls.role = batch.add(element, accessible_interface, "GetRole", nullptr, "(u)");
    return calls;
}

Seen take_look(CallBatch& batch, const LookCalls& calls, Point point, const Placement& placement) {
    const auto extents = extents_from(batch.take(calls.extents));
    const auto states = states_from(batch.take(calls.states));
    Seen seen;
    seen.shows = extents && contains(*extents, point) && states &&
                 (has_state(*states, ATSPI_STATE_SHOWING) ||
                  (shows_without_showing_state(placement) && has_state(*states, ATSPI_STATE_VISIBLE)));
    if (calls.role) {
        seen.role_asked = true;
        seen.role = role_from(batch.take(*calls.role));
    }
    return seen;
}

GVariant* hit_test_arguments(Point point, const Placement& placement) {
    return g_variant_new("(iiu)", static_cast<gint32>(point.x), static_cast<gint32>(point.y),
                         placement.coordinates);
}

// The element a GetAccessibleAtPoint reply names, which it unrefs; nothing when it names `object` itself.
std::optional<ObjectRef> hit_from(const ObjectRef& object, GVariant* reply) {
    if (!reply) return std::nullopt;
    GVariant* reference = g_variant_get_child_value(reply, 0);
    auto hit = object_from(reference);
    g_variant_unref(reference);
    g_variant_unref(reply);
    if (hit && *hit == object) return std::nullopt;
    return hit;
}

// The children a GetChildren reply lists (asked one by one where it failed), at most max_children_scanned.
std::vector<ObjectRef> first_children(const ObjectRef& object, GVariant* reply) {
    auto list = children_of(object, reply);
    if (list.size() > std::size_t(max_children_scanned)) list.resize(std::size_t(max_children_scanned));
    return list;
}

// How deeply an element of a trail is read ahead: whole only where the trail ended, as a click again where
// the last one went mostly ends there again; the others are passed on the way to it, and their description,
// identifier and child count would be asked in vain.
ReadingDepth trail_depth(const ObjectRef& object, const std::vector<ObjectRef>& path) {
    return object == path.back() ? ReadingDepth::Whole : ReadingDepth::Lineage;
}

// What was asked ahead of a lookup at its point along the last trail: how the trail's windows answered, the
// hit tests and readings of its path, lists of children, how elements were seen there, and the readings of
// notebook pages.
struct AskedAhead {
    Placement placement;  // the trail's, in whose coordinates all of it was asked
    std::vector<std::pair<ObjectRef, WindowAnswers>> windows;
    std::vector<std::pair<ObjectRef, Reading>> path;
    std::vector<std::pair<ObjectRef, std::vector<ObjectRef>>> lists;
    std::vector<std::pair<ObjectRef, Seen>> seen;
    std::vector<std::pair<ObjectRef, Reading>> pages;

    // Whether it was asked where the lookup goes: the path begins at the window the point lies in, and the
    // window's elements give their positions as they did.
    bool holds_for(const ObjectRef& window, const Placement& window_placement) const {
        return !path.empty() && path.front().first == window && placement == window_placement;
    }
    const std::vector<ObjectRef>* list_of(const ObjectRef& object) const {
        for (const auto& [known, list] : lists) {
            if (known == object) return &list;
        }
        return nullptr;
    }
    const Seen* seen_of(const ObjectRef& object, bool deeper) const {
        for (const auto& [known, each] : seen) {
            if (known == object && (each.role_asked || !deeper)) return &each;
        }
        return nullptr;
    }
};

// What a lookup at a point asks of the last trail, in the first round of the lookup: the trail's windows,
// the hit tests of its path with their readings, and its fans (their lists, how their children and held
// elements are seen, and their pages' lists and readings).
class LookAhead {
  public:
    LookAhead(CallBatch& batch, Trail trail, Point point)
        : trail_(std::move(trail)), within_(trail_.placement.within(point)) {
        for (const auto& window : trail_.windows)
            windows_.push_back(add_window_calls(batch, window));
        for (const auto& object : trail_.path) {
            path_.push_back({batch.add(object, component_interface, "GetAccessibleAtPoint",
                                       hit_test_arguments(within_, trail_.placement), "((so))"),
                             add_reading(batch, object, trail_depth(object, trail_.path))});
        }
        for (const auto& fan : trail_.fanned) {
            FanCalls& calls = fans_.emplace_back(FanCalls{add_children(batch, fan.object), {}, {}, {}});
            for (const auto& child : fan.children)
                calls.children_seen.push_back(add_look(batch, child, trail_.placement, true));
            for (const auto& page : fan.pages)
                calls.pages.push_back(
                    {add_children(batch, page), add_reading(batch, page, ReadingDepth::Lineage)});
            for (const auto& held : fan.held)
                calls.held_seen.push_back(add_look(batch, held, trail_.placement, false));
        }
    }

    // The application the trail went in.
    const ObjectRef& app() const { return trail_.app; }

    // The answers, once `batch` has them.
    AskedAhead take(CallBatch& batch) const {
        AskedAhead ahead;
        ahead.placement = trail_.placement;
        for (std::size_t index = 0; index < trail_.windows.size(); ++index)
            ahead.windows.emplace_back(trail_.windows[index], take_window_answers(batch, windows_[index]));
        for (std::size_t index = 0; index < trail_.path.size(); ++index) {
            Reading reading = take_reading(batch, path_[index].reading);
            reading.hit_asked = true;
            reading.hit = hit_from(trail_.path[index], batch.take(path_[index].hit));
            ahead.path.emplace_back(trail_.path[index], std::move(reading));
        }
        for (std::size_t index = 0; index < trail_.fanned.size(); ++index) {
            const Fanned& fan = trail_.fanned[index];
            const FanCalls& calls = fans_[index];
            const auto listed = [&](const ObjectRef& object, std::size_t call) {
                if (GVariant* reply = batch.take(call))
                    ahead.lists.emplace_back(object, first_children(object, reply));
            };
            listed(fan.object, calls.children);
            for (std::size_t child = 0; child < fan.children.size(); ++child) {
                ahead.seen.emplace_back(fan.children[child], take_look(batch, calls.children_seen[child],
                                                                       within_, trail_.placement));
            }
            for (std::size_t page = 0; page < fan.pages.size(); ++page) {
                listed(fan.pages[page], calls.pages[page].children);
                ahead.pages.emplace_back(fan.pages[page], take_reading(batch, calls.pages[page].reading));
            }
            for (std::size_t held = 0; held < fan.held.size(); ++held) {
                ahead.seen.emplace_back(fan.held[held],
                                        take_look(batch, calls.held_seen[held], within_, trail_.placement));
            }
        }
        return ahead;
    }

  private:
    struct HitCalls {
        std::size_t hit;
        ReadingCalls reading;
    };
    struct PageCalls {
        std::size_t children;
        ReadingCalls reading;
    };
    struct FanCalls {
        std::size_t children;
        std::vector<LookCalls> children_seen;
        std::vector<PageCalls> pages;
        std::vector<LookCalls> held_seen;
    };

    Trail trail_;
    Point within_;  // the point in the trail's coordinates
    std::vector<WindowCalls> windows_;
    std::vector<HitCalls> path_;
    std::vector<FanCalls> fans_;
};

// What a descent was asked ahead, and where it goes as it goes.
struct Descent {
    AskedAhead ahead;
    std::vector<ObjectRef> path;
    std::vector<Fanned> fanned;
};

// An application's window and how its elements give their positions.
struct PlacedWindow {
    ObjectRef window;
    Placement placement;
    ObjectRef app;                       // the application that lists it
    std::vector<ObjectRef> app_windows;  // and the windows that application lists
};

// A window that an application lists, and what it answered of where it shows.
struct ListedWindow {
    ObjectRef window;
    std::size_t app;  // its application's place among those asked
    std::optional<WindowAnswers> answers;
};

// The application's window (any application's when the owner is unknown) that the X window on top at the
// point shows. A window whose elements answer screen positions is known by its frame holding the point; one
// that answers positions relative to itself by its size and title. Menus and pop-ups are windows of their own
// over the window they came from: of several, the smallest. A window that is not showing, or minimised, never
// counts. `known`: windows of some of the applications, asked for during this lookup.
std::optional<PlacedWindow> window_at(Point point, const ClientWindow& top, std::optional<std::int32_t> owner,
                                      Readings* readings, const std::vector<ObjectRef>& all_apps,
                                      const std::vector<AppWindows>& known) {
    std::vector<ObjectRef> apps;
    for (const auto& app : all_apps) {
        if (!owner || pid_of(app) == owner) apps.push_back(app);
    }
    std::vector<ListedWindow> windows;
    {
        CallBatch batch;
        std::vector<std::optional<std::size_t>> lists;  // each application's GetChildren, where not known
        for (const auto& app : apps) {
            const bool asked = std::any_of(known.begin(), known.end(),
                                           [&](const AppWindows& windows) { return windows.app == app; });
            lists.push_back(asked ? std::nullopt : std::optional(add_children(batch, app)));
        }
        // The owner's application element is the top of whatever its windows hold.
        std::optional<ReadingCalls> app_reading;
        if (readings && owner && apps.size() == 1 && !readings->find(apps.front())) {
            app_reading = add_reading(batch, apps.front(), ReadingDepth::Lineage);
        }
        for (std::size_t index = 0; index < apps.size(); ++index) {
            if (!lists[index]) {
                for (const auto& asked : known) {
                    if (asked.app != apps[index]) continue;
                    for (const auto& window : asked.windows) {
                        const auto answered =
                            std::find_if(asked.answered.begin(), asked.answered.end(),
                                         [&](const auto& each) { return each.first == window; });
                        windows.push_back({window, index,
                                           answered == asked.answered.end()
                                               ? std::nullopt
                                               : std::optional(answered->second)});
                    }
                }
                continue;
            }
            for (auto& window : children_of(apps[index], batch.take(*lists[index])))
                windows.push_back({std::move(window), index, std::nullopt});
        }
        if (app_reading) readings->put(apps.front(), take_reading(batch, *app_reading));
    }
    {
        // Only what was not asked ahead.
        CallBatch batch;
        std::vector<std::pair<ListedWindow*, WindowCalls>> asked;
        for (auto& listed : windows) {
            if (!listed.answers) asked.emplace_back(&listed, add_window_calls(batch, listed.window));
        }
        for (const auto& [listed, calls] : asked)
            listed->answers = take_window_answers(batch, calls);
    }
    std::optional<PlacedWindow> best;
    std::pair<TitleMatch, std::size_t> best_titled{TitleMatch::Unrelated, 0};
    double best_area = 0;
    for (const auto& listed : windows) {
        const auto& [on_screen, in_window, states, name] = *listed.answers;
        if (!on_screen || !states || !has_state(*states, ATSPI_STATE_SHOWING) ||
            has_state(*states, ATSPI_STATE_ICONIFIED))
            continue;
        std::optional<Placement> placement;
        if (top.popup) {
            // A pop-up's own window is not among the application's: the window under it, in screen
            // positions, holds what it shows.
            if (contains(*on_screen, point)) placement = Placement{};
        } else if (in_window) {
            placement = placement_in(top, *on_screen, *in_window);
        }
        if (!placement) continue;
        const Extents& extents = placement->coordinates == screen_coordinates ? *on_screen : *in_window;
        if (!contains(extents, placement->within(point))) continue;
        // How well its name names the X window: a toolkit may append the application's name to it, and of
        // two names that both begin the title, the longer says more.
        const auto match = name && !top.title.empty() ? match_title(*name, top.title) : TitleMatch::Unrelated;
        const std::pair titled{match, match == TitleMatch::Unrelated ? 0 : name->size()};
        // Without its owner known, only a window that says it is this one counts.
        if (!owner && match != TitleMatch::Exact) continue;
        const double area = double(extents.width) * extents.height;
        if (!best || titled > best_titled || (titled == best_titled && area < best_area)) {
            std::vector<ObjectRef> siblings;
            for (const auto& other : windows) {
                if (other.app == listed.app) siblings.push_back(other.window);
            }
            best = PlacedWindow{listed.window, *placement, apps[listed.app], std::move(siblings)};
            best_titled = titled;
            best_area = area;
        }
    }
    return best;
}

// The elements of the last description's descent from the window down (`trail`) are asked their hit tests
// at `point`, and read, all in one round: clicks land again and again in one window, on or beside the same
// controls, and a descent level by level would pay a round trip per level. Each answer is the element's own
// at this point, so a descent that leaves the trail takes none of it for the path it goes on, and goes on
// level by level from where it left.
void ask_along_trail(const std::vector<ObjectRef>& trail, Point point, const Placement& placement,
                     Readings& readings) {
    if (trail.empty()) return;
    struct Asked {
        const ObjectRef* object;
        std::size_t hit;
        ReadingCalls reading;
    };
    std::vector<Asked> asked;
    CallBatch batch;
    for (const auto& object : trail) {
        if (readings.find(object)) continue;
        asked.push_back({&object,
                         batch.add(object, component_interface, "GetAccessibleAtPoint",
                                   hit_test_arguments(point, placement), "((so))"),
                         add_reading(batch, object, trail_depth(object, trail))});
    }
    for (const auto& each : asked) {
        auto hit = hit_from(*each.object, batch.take(each.hit));
        Reading reading = take_reading(batch, each.reading);
        reading.hit_asked = true;
        reading.hit = std::move(hit);
        readings.put(*each.object, std::move(reading));
    }
}

// Each element as seen at `point` (in the coordinates of `placement`), all asked in one round but for those
// `ahead` saw already; with `deeper`, their roles too.
std::vector<Seen> look_at(const std::vector<ObjectRef>& elements, Point point, const Placement& placement,
                          bool deeper, const AskedAhead* ahead = nullptr) {
    std::vector<Seen> seen(elements.size());
    if (elements.empty()) return seen;
    CallBatch batch;
    std::vector<std::optional<LookCalls>> calls;
    for (std::size_t index = 0; index < elements.size(); ++index) {
        const Seen* known = ahead ? ahead->seen_of(elements[index], deeper) : nullptr;
        if (known) seen[index] = *known;
        calls.push_back(known ? std::nullopt
                              : std::optional(add_look(batch, elements[index], placement, deeper)));
    }
    for (std::size_t index = 0; index < elements.size(); ++index) {
        if (calls[index]) seen[index] = take_look(batch, *calls[index], point, placement);
    }
    return seen;
}

// The last showing child whose extents hold the point: later children are drawn over earlier ones. `point`
// is in the coordinates of `placement`. `known_count`: the child count read with the element, if it was. In a
// large window this runs at several levels of one click, so each question goes to all the children at once:
// a call per child in turn would cost a round trip each.
std::optional<ObjectRef> child_by_extents(const ObjectRef& object, Point point, const Placement& placement,
                                          std::optional<int> known_count, Readings* readings,
                                          Descent* descent) {
    if (known_count && *known_count <= 0) return std::nullopt;
    const AskedAhead* ahead = descent ? &descent->ahead : nullptr;
    Fanned fan{object, {}, {}, {}};
    // Kept for the next description where it is small enough to ask ahead.
    const auto keep = [&](std::optional<ObjectRef> found) {
        if (descent && fan.children.size() + fan.held.size() <= max_fan_kept)
            descent->fanned.push_back(std::move(fan));
        return found;
    };
    if (const auto* list = ahead ? ahead->list_of(object) : nullptr) {
        fan.children = *list;
    } else {
        CallBatch batch;
        const auto listed = add_children(batch, object);
        fan.children = first_children(object, batch.take(listed));
    }
    const auto& children = fan.children;
    const auto seen = look_at(children, point, placement, true, ahead);
    for (std::size_t index = children.size(); index-- > 0;) {
        if (seen[index].shows) return keep(children[index]);
    }
    // A notebook's page answers for its tab, whose place it gives, while what the page holds lies below the
    // tabs: the page's own children decide, the last first. The pages that are not chosen hold nothing
    // showing. Only pages are asked for their children, all in one round: the other children's lists are
    // never looked at.
    std::vector<std::size_t> pages;
    for (std::size_t index = children.size(); index-- > 0;) {
        if (seen[index].role == ATSPI_ROLE_PAGE_TAB) pages.push_back(index);
    }
    if (pages.empty()) return keep(std::nullopt);
    // The chosen page is the parent of what the click lands in, which the description climbs through next:
    // each page's name and parent are asked with its children rather than in a round of their own.
    std::vector<ObjectRef> held;
    {
        CallBatch batch;
        struct PageCalls {
            std::size_t children;
            std::optional<std::pair<std::size_t, std::size_t>> name_and_parent;
        };
        std::vector<std::optional<PageCalls>> lists;
        for (const auto index : pages) {
            const ObjectRef& page = children[index];
            fan.pages.push_back(page);
            if (ahead && ahead->list_of(page)) {
                lists.push_back(std::nullopt);
                continue;
            }
            auto& added = lists.emplace_back(PageCalls{add_children(batch, page), std::nullopt});
            if (readings && !readings->find(page))
                added->name_and_parent = {add_property(batch, page, "Name"),
                                          add_property(batch, page, "Parent")};
        }
        for (std::size_t page = 0; page < pages.size(); ++page) {
            const ObjectRef& object = children[pages[page]];
            if (!lists[page]) {
                const auto& listed = *ahead->list_of(object);
                held.insert(held.end(), listed.rbegin(), listed.rend());
                continue;
            }
            const auto listed = first_children(object, batch.take(lists[page]->children));
            held.insert(held.end(), listed.rbegin(), listed.rend());
            if (!lists[page]->name_and_parent) continue;
            const auto [name, parent] = *lists[page]->name_and_parent;
            readings->put(object,
                          lineage_reading(seen[pages[page]].role, batch.take(name), batch.take(parent)));
        }
    }
    const auto held_seen = look_at(held, point, placement, false, ahead);
    fan.held = held;
    for (std::size_t index = 0; index < held.size(); ++index) {
        if (held_seen[index].shows) return keep(held[index]);
    }
    return keep(std::nullopt);
}

// Where an element does not answer the hit test (web views stop early, GTK 4 answers nothing for a widget it
// has not put on the bus yet), its children's extents decide. With `readings`, each element is read in the
// same batch as its hit test, the last description's path from `current` down (`trail`) asked first.
// `descent`: where given, what was asked ahead of it, and where it goes is kept in it.
ObjectRef descend(ObjectRef current, Point screen_point, const Placement& placement, Readings* readings,
                  const std::vector<ObjectRef>& trail, Descent* descent) {
    const Point point = placement.within(screen_point);
    const auto unanswered_before = unanswered_calls();
    if (readings) ask_along_trail(trail, point, placement, *readings);
    // A description ends at the first call left unanswered (see HitTest::locate).
    for (int depth = 0; depth < max_descent && !(readings && unanswered_calls() != unanswered_before);
         ++depth) {
        if (descent) descent->path.push_back(current);
        std::optional<ObjectRef> next;
        std::optional<int> child_count;
        const Reading* known = readings ? readings->find(current) : nullptr;
        if (known && known->hit_asked) {
            next = known->hit;
            child_count = known->child_count;
        } else if (readings && !known) {
            CallBatch batch;
            const auto hit = batch.add(current, component_interface, "GetAccessibleAtPoint",
                                       hit_test_arguments(point, placement), "((so))");
            const auto calls = add_reading(batch, current);
            next = hit_from(current, batch.take(hit));
            const Reading& reading = readings->put(current, take_reading(batch, calls));
            child_count = reading.child_count;
        } else {
            next = hit_from(current, call(current, component_interface, "GetAccessibleAtPoint",
                                          hit_test_arguments(point, placement), "((so))"));
        }
        if (!next) next = child_by_extents(current, point, placement, child_count, readings, descent);
        if (!next) break;
        current = std::move(*next);
    }
    return current;
}

bool is_inner_part(std::uint32_t role) {
    return role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_STATIC || role == ATSPI_ROLE_IMAGE ||
           role == ATSPI_ROLE_ICON || role == ATSPI_ROLE_FILLER || role == ATSPI_ROLE_PANEL;
}

bool is_control(std::uint32_t role) {
    switch (role) {
        case ATSPI_ROLE_PUSH_BUTTON:
        case ATSPI_ROLE_TOGGLE_BUTTON:
        case ATSPI_ROLE_CHECK_BOX:
        case ATSPI_ROLE_RADIO_BUTTON:
        case ATSPI_ROLE_MENU_ITEM:
        case ATSPI_ROLE_CHECK_MENU_ITEM:
        case ATSPI_ROLE_RADIO_MENU_ITEM:
        case ATSPI_ROLE_LINK:
        case ATSPI_ROLE_COMBO_BOX:
        case ATSPI_ROLE_PAGE_TAB:
        case ATSPI_ROLE_PUSH_BUTTON_MENU:
        // Qt puts a text area's viewport on the bus as a filler inside it.
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_PASSWORD_TEXT:
            return true;
        default:
            return false;
    }
}

// A user acts on a control, not on the text, the picture or the pane inside it (GTK 4 puts a button's label
// on the bus as an element of its own): the control such a part lies in, up to two levels up, stands for it.
ObjectRef control_around(ObjectRef element, Readings* readings) {
    const auto role_here = [&](const ObjectRef& object) -> std::optional<std::uint32_t> {
        return readings ? readings->of(object).role : role_of(object);
    };
    const auto parent_here = [&](const ObjectRef& object) -> std::optional<ObjectRef> {
        return readings ? readings->of(object).parent : parent_of(object);
    };
    const auto role = role_here(element);
    if (!role || !is_inner_part(*role)) return element;
    std::optional<ObjectRef> above = parent_here(element);
    for (int level = 0; level < 2 && above && !desktop_names().contains(*above); ++level) {
        const auto above_role = role_here(*above);
        if (above_role && is_control(*above_role)) return *above;
        above = parent_here(*above);
    }
    return element;
}

}  // namespace

std::optional<Placement> placement_in(const ClientWindow& client, const Extents& on_screen,
                                      const Extents& in_window) {
    if (on_screen.x != in_window.x || on_screen.y != in_window.y) return Placement{};
    if (in_window.width > client.client.width || in_window.height > client.client.height) return std::nullopt;
    // In 64 bits: the border and the extents are whatever other clients say.
    const auto drawn = client.inside_border();
    const double left = drawn ? std::int64_t(drawn->x) - client.client.x
                              : (std::int64_t(client.client.width) - in_window.width) / 2;
    const double top = drawn ? std::int64_t(drawn->y) - client.client.y
                             : (std::int64_t(client.client.height) - in_window.height) / 2;
    return Placement{
        window_coordinates,
        {double(client.client.x) + left - in_window.x, double(client.client.y) + top - in_window.y}};
}

std::optional<ObjectRef> HitTest::locate(Point point, Readings* readings) {
    const auto unanswered_before = unanswered_calls();
    const auto went_unanswered = [&] { return readings && unanswered_calls() != unanswered_before; };
    std::vector<ObjectRef> apps;
    std::vector<AppWindows> known;
    std::optional<ClientWindow> top;
    std::optional<AskedAhead> ahead;
    {
        // The list of applications is asked while the X server tells whose window is on top; the
        // connections already known to belong to that process are asked for their windows (and their own
        // element) in the same round, and their answers count where the list confirms them.
        CallBatch first;
        const auto listed = add_children(first, desktop);
        top = stack_.top_window_at(point);
        struct Guess {
            ObjectRef app;
            std::size_t windows;
            std::optional<ReadingCalls> reading;
        };
        std::vector<Guess> guesses;
        std::vector<ObjectRef> guessed;
        if (top && top->pid && !top->popup) {
            for (auto& name : process_by_connection().names_of(*top->pid)) {
                ObjectRef app{std::move(name), application_path};
                const auto windows = add_children(first, app);
                std::optional<ReadingCalls> reading;
                if (readings) reading = add_reading(first, app, ReadingDepth::Lineage);
                guessed.push_back(app);
                guesses.push_back({std::move(app), windows, reading});
            }
        }
        // Where the last description went, if in one of these applications: its windows and its path are
        // asked in this round too.
        std::optional<LookAhead> look_ahead;
        if (readings) {
            if (auto trail = trail_in(guessed)) look_ahead.emplace(first, std::move(*trail), point);
        }
        apps = children_of(desktop, first.take(listed));
        // Over the bare desktop nothing is there, whatever windows that are not shown would say, and on a
        // window manager's frame no application's element is.
        if (!top || top->on_frame) return std::nullopt;
        // A menu that drops down from a menu bar or a button is a window of its own that the application
        // does not list among its windows: the window under it would answer for the menu's items.
        if (top->popup && top->pid) {
            if (auto item = menu_item_at(point, *top->pid, apps)) return item;
        }
        if (look_ahead) ahead = look_ahead->take(first);
        for (const auto& guess : guesses) {
            if (std::find(apps.begin(), apps.end(), guess.app) == apps.end()) continue;
            GVariant* reply = first.take(guess.windows);
            if (!reply) continue;  // asked again, one by one
            known.push_back({guess.app, children_from(reply), {}});
            g_variant_unref(reply);
            if (guess.reading) readings->put(guess.app, take_reading(first, *guess.reading));
            if (look_ahead && guess.app == look_ahead->app()) known.back().answered = ahead->windows;
        }
    }
    if (went_unanswered()) return std::nullopt;
    auto window = window_at(point, *top, top->pid, readings, apps, known);
    if (went_unanswered()) return std::nullopt;
    // An application whose windows name another process (a sandbox, a helper) is still found, by the
    // window's title and place.
    if (!window && top->pid) window = window_at(point, *top, std::nullopt, readings, apps, known);
    if (!window) return std::nullopt;
    Descent descent;
    // The path asked ahead was asked at this point only where the window and its placement are the same.
    if (ahead && ahead->holds_for(window->window, window->placement)) {
        for (auto& [object, reading] : ahead->path) {
            if (!readings->find(object)) readings->put(object, std::move(reading));
        }
        for (auto& [object, reading] : ahead->pages) {
            if (!readings->find(object)) readings->put(object, std::move(reading));
        }
        descent.ahead = std::move(*ahead);
    }
    const auto trail = readings ? trail_path_from(window->window) : std::vector<ObjectRef>{};
    auto found =
        descend(window->window, point, window->placement, readings, trail, readings ? &descent : nullptr);
    if (readings) {
        std::lock_guard lock(trail_mutex_);
        trail_ = Trail{std::move(window->app), std::move(window->app_windows), window->placement,
                       std::move(descent.path), std::move(descent.fanned)};
    }
    return control_around(std::move(found), readings);
}

std::optional<Trail> HitTest::trail_in(const std::vector<ObjectRef>& apps) {
    std::lock_guard lock(trail_mutex_);
    if (!trail_ || std::find(apps.begin(), apps.end(), trail_->app) == apps.end()) return std::nullopt;
    return trail_;
}

std::vector<ObjectRef> HitTest::trail_path_from(const ObjectRef& from) {
    std::lock_guard lock(trail_mutex_);
    if (!trail_) return {};
    const auto start = std::find(trail_->path.begin(), trail_->path.end(), from);
    return {start, trail_->path.end()};
}

}  // namespace pelliquart::platform::x11::atspi
