// Where a recorded element is now: searches the accessibility trees of the recorded application (of every
// application for an element recorded without one) for an element of the recorded role and title and
// answers the centre of its frame and the window that shows it. Remembers where each element was last found
// (trusted for 30 s after one check at that point) and the application list (for 5 s). A search keeps to its
// own time budget and ends early when its caller gives up on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "automation/element_click.h"
#include "model/macro_event.h"
#include "platform/accessibility.h"
#include "platform/clock.h"

namespace pelliquart::automation {

inline constexpr std::string_view accessibility_target = "pelliquart_lib::automation::accessibility";

inline constexpr std::chrono::seconds search_budget{5};
inline constexpr int max_search_depth = 15;
inline constexpr std::chrono::seconds cache_lifetime{30};
inline constexpr std::chrono::seconds application_list_lifetime{5};

// appBundleId:role:title, an absent member giving an empty text.
std::string element_cache_key(const ElementInfo& query);

// Whether a recorded element can be searched for: only by a non-empty title, since a role alone or an empty
// title matches unrelated elements; and never a window (a frame, a dialog, a docked pane), whose centre is
// not where a click on it went: the click met no control there, and the same place inside its window is what
// it was. A pane that a click opens over its own button is such a window, named like the button.
bool is_searchable(const ElementInfo& query);

// The recorded window now: the mapped window that match_window takes for it. Nothing when none shows.
std::optional<platform::ScreenWindow> find_window(platform::Accessibility& accessibility,
                                                  const WindowInfo& window);

class ElementSearch {
  public:
    // `own_pid`: this application's process, whose elements are never found: a macro must not click the
    // application that plays it.
    ElementSearch(platform::Accessibility& accessibility, platform::Clock& clock, std::int32_t own_pid);

    // A matching element that a user can see (showing, in a mapped window or a pop-up menu): the centre of
    // its frame, and the top-level window that shows it where that can be told. An element recorded with its
    // application is searched for in that application's processes only, every one of them: a same-named
    // control of another application is never the recorded one, also not while the recorded application is
    // not running. One recorded without an application is taken from the first application that has one.
    // An enabled one with the exact title whose frame holds the point where the recorded one was clicked
    // (`original_x`, `original_y`, which the caller moves with its window) ends the search; short of that,
    // an enabled one before a disabled one, an exact title before a contained one, one that holds the point
    // before one that does not, then the one nearest the recorded position: of several same-named controls,
    // the one that was clicked. Titles are compared trimmed, as a recording keeps them (trimmed_title). A
    // menu item is looked for in the pop-up menus shown first. Nothing when none is found within the budget
    // or `cancel` is requested. Safe to call from several threads at once.
    std::optional<FoundElement> locate_element(const ElementInfo& query, std::stop_token cancel = {});
    // Where locate_element found the element: the centre of its frame.
    std::optional<platform::Point> find_element(const ElementInfo& query, std::stop_token cancel = {});

    bool element_matches_query(const platform::ElementRef& element, const ElementInfo& query);

    // How many found places are remembered for later searches: only those young enough to be used.
    std::size_t remembered_places();

  private:
    struct CacheEntry {
        platform::Clock::TimePoint stored;
        platform::Point point;
        std::optional<platform::ScreenWindow> window;
        std::int32_t pid = 0;
        // Where the element it was found for was recorded: of several same-named controls, each is its own.
        platform::Point recorded;
        // Found by its exact title: then only an exact match at the point is still that element.
        bool exact = true;
    };
    struct KnownApplication {
        platform::AccessibleApplication application;
        std::optional<std::string> id;
    };

    std::optional<FoundElement> cached_element(const std::string& key, const ElementInfo& query);
    // The list of at most a few seconds ago; `fresh` takes it anew.
    std::vector<KnownApplication> running_applications(bool fresh, bool& from_cache);
    std::optional<FoundElement> search_applications(std::vector<KnownApplication> applications,
                                                    const ElementInfo& query, const std::string& key,
                                                    platform::Clock::TimePoint start,
                                                    const std::stop_token& cancel,
                                                    std::vector<std::int32_t>& searched);
    enum class Match { None, Contained, Exact };
    Match match_of(const platform::ElementRef& element, const ElementInfo& query);

    struct Candidate {
        platform::ElementRef element;
        // Its top-level element (the one just below its application), whose window shows it.
        platform::ElementRef top;
        platform::Point centre;
        bool enabled = true;
        bool exact = true;
        bool holds = false;            // the recorded point lies inside the element's frame
        double distance = 0.0;         // from the recorded point to the element's frame, 0 inside it
        double centre_distance = 0.0;  // from the recorded point to the frame's centre
    };
    static bool better(const Candidate& candidate, const Candidate& than);
    // True once no later match can beat `best`: an enabled exact match whose frame holds the recorded point.
    static bool unbeatable(const std::optional<Candidate>& best);
    // Keeps `element` in `best` when it is a match that shows, has a frame and beats it; `top` is its
    // top-level element.
    void consider(const platform::ElementRef& element, const platform::ElementRef& top,
                  const ElementInfo& query, std::optional<Candidate>& best);
    // Depth-first, parent before children, from `element` (below `top`, or a top-level element itself at
    // depth 1): keeps in `best` the best match. True once no later match can beat it, which ends the walk.
    bool search_element_tree(const platform::ElementRef& element, const platform::ElementRef& top,
                             const ElementInfo& query, int depth, platform::Clock::TimePoint start,
                             const std::stop_token& cancel, std::optional<Candidate>& best);
    std::optional<Candidate> candidate_of(const platform::ElementRef& element, const ElementInfo& query,
                                          Match match);
    // The found element with the window that shows it; `application`: its application's id.
    FoundElement found_element(const Candidate& candidate, const std::optional<std::string>& application);

    platform::Accessibility& accessibility_;
    platform::Clock& clock_;
    std::int32_t own_pid_;
    std::mutex cache_mutex_;
    std::map<std::string, CacheEntry> cache_;
    std::mutex applications_mutex_;
    std::optional<std::vector<KnownApplication>> applications_;
    platform::Clock::TimePoint applications_taken_{};
};

}  // namespace pelliquart::automation
