// Where a recorded element is now: searches the accessibility trees of the running applications for an
// element of the recorded role and title and answers the centre of its frame. Remembers where each element
// was last found (trusted for 30 s after one check at that point) and the application list (for 5 s). A
// search keeps to its own time budget and ends early when its caller gives up on it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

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

    // The centre of a matching element that a user can see (showing, in a mapped window) in the first
    // application that has one, the recorded application's first. An enabled one with the exact title whose
    // frame holds the point where the recorded one was clicked (`original_x`, `original_y`, which the caller
    // moves with its window) ends the search; short of that, an enabled one before a disabled one, an exact
    // title before a contained one, one that holds the point before one that does not, then the one nearest
    // the recorded position: of several same-named controls, the one that was clicked. Nothing when none is
    // found within the budget or `cancel` is requested. Safe to call from several threads at once.
    std::optional<platform::Point> find_element(const ElementInfo& query, std::stop_token cancel = {});

    bool element_matches_query(const platform::ElementRef& element, const ElementInfo& query);

  private:
    struct CacheEntry {
        platform::Clock::TimePoint stored;
        platform::Point point;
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

    std::optional<platform::Point> cached_point(const std::string& key, const ElementInfo& query);
    // The list of at most a few seconds ago; `fresh` takes it anew.
    std::vector<KnownApplication> running_applications(bool fresh, bool& from_cache);
    std::optional<platform::Point> search_applications(std::vector<KnownApplication> applications,
                                                       const ElementInfo& query, const std::string& key,
                                                       platform::Clock::TimePoint start,
                                                       const std::stop_token& cancel,
                                                       std::vector<std::int32_t>& searched);
    enum class Match { None, Contained, Exact };
    Match match_of(const platform::ElementRef& element, const ElementInfo& query);

    struct Candidate {
        platform::Point centre;
        bool enabled = true;
        bool exact = true;
        bool holds = false;            // the recorded point lies inside the element's frame
        double distance = 0.0;         // from the recorded point to the element's frame, 0 inside it
        double centre_distance = 0.0;  // from the recorded point to the frame's centre
    };
    // Depth-first, parent before children, from `element`: keeps in `best` the best match that shows and has
    // a frame. True once no later match can beat the best (an enabled exact match whose frame holds the
    // recorded point), which ends the walk.
    bool search_element_tree(const platform::ElementRef& element, const ElementInfo& query, int depth,
                             platform::Clock::TimePoint start, const std::stop_token& cancel,
                             std::optional<Candidate>& best);
    std::optional<Candidate> candidate_of(const platform::ElementRef& element, const ElementInfo& query,
                                          Match match);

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
