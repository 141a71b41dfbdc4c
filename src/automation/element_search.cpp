#include "automation/element_search.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "automation/step_text.h"
#include "automation/window_match.h"
#include "log/log.h"
#include "log/log_line.h"
#include "model/debug_text.h"

namespace pelliquart::automation {

using platform::ElementAttribute;

std::string element_cache_key(const ElementInfo& query) {
    return query.app_bundle_id.value_or("") + ":" + query.role.value_or("") + ":" + query.title.value_or("");
}

bool is_searchable(const ElementInfo& query) {
    return query.title && !query.title->empty() && query.role != "AXWindow";
}

std::optional<platform::ScreenWindow> find_window(platform::Accessibility& accessibility,
                                                  const WindowInfo& window) {
    const auto shown = accessibility.mapped_windows();
    if (const auto* found = match_window(shown, window)) return *found;
    return std::nullopt;
}

ElementSearch::ElementSearch(platform::Accessibility& accessibility, platform::Clock& clock,
                             std::int32_t own_pid)
    : accessibility_(accessibility), clock_(clock), own_pid_(own_pid) {}

namespace {

// The roles whose elements a pop-up menu shows.
bool may_be_in_popup(const ElementInfo& query) {
    return !query.role || *query.role == "AXMenuItem";
}

}  // namespace

ElementSearch::Match ElementSearch::match_of(const platform::ElementRef& element, const ElementInfo& query) {
    if (!query.role && !query.title) return Match::None;
    if (query.role && accessibility_.attribute(element, ElementAttribute::Role) != query.role)
        return Match::None;
    if (!query.title) return Match::Exact;
    auto text = accessibility_.attribute(element, ElementAttribute::Title);
    if (!text) text = accessibility_.attribute(element, ElementAttribute::Description);
    if (!text) return Match::None;
    // Trimmed on both sides: a toolkit pads a menu item's name where it shows a shortcut beside it
    // ("Select All      "), which a recording may have kept (macros recorded before names were trimmed) or
    // left out.
    const auto wanted = trimmed_title(*query.title);
    const auto shown = trimmed_title(*text);
    if (shown == wanted) return Match::Exact;
    if (wanted.empty() || shown.find(wanted) == std::string_view::npos) return Match::None;
    // Both texts are foreign: one from the recorded macro, one from whatever application is searched.
    logging::warn(accessibility_target, "Exact match failed for '{}', using fuzzy match on '{}'",
                  logging::bounded_log_text(*query.title), logging::bounded_log_text(*text));
    return Match::Contained;
}

std::size_t ElementSearch::remembered_places() {
    std::lock_guard lock(cache_mutex_);
    return cache_.size();
}

bool ElementSearch::element_matches_query(const platform::ElementRef& element, const ElementInfo& query) {
    return match_of(element, query) != Match::None;
}

std::optional<FoundElement> ElementSearch::cached_element(const std::string& key, const ElementInfo& query) {
    std::optional<CacheEntry> entry;
    {
        std::lock_guard lock(cache_mutex_);
        const auto found = cache_.find(key);
        if (found != cache_.end() && clock_.now() - found->second.stored <= cache_lifetime &&
            found->second.recorded == platform::Point{query.original_x, query.original_y}) {
            entry = found->second;
        }
    }
    if (!entry) return std::nullopt;
    auto element = accessibility_.element_at_point(entry->point);
    if (!element) return std::nullopt;
    const auto pid = accessibility_.pid(element);
    // One of our own windows may have come over the place since, or, where the element is its application's,
    // another application's window: only the process it was found in still holds it.
    if (pid == own_pid_) return std::nullopt;
    if (query.app_bundle_id && pid != entry->pid) return std::nullopt;
    // A control whose title merely holds the recorded one (a pane's "Pane options" where its "Pane" button
    // was before the pane pushed it aside) is not the element found there by its exact title.
    const auto match = match_of(element, query);
    if (match == Match::Exact || (match == Match::Contained && !entry->exact)) {
        logging::debug(accessibility_target, "element_cache: hit for key={}", logging::bounded_log_text(key));
        return FoundElement{entry->point, entry->window};
    }
    logging::debug(accessibility_target, "element_cache: stale entry for key={}, element changed",
                   logging::bounded_log_text(key));
    return std::nullopt;
}

std::vector<ElementSearch::KnownApplication> ElementSearch::running_applications(bool fresh,
                                                                                 bool& from_cache) {
    from_cache = false;
    if (!fresh) {
        std::lock_guard lock(applications_mutex_);
        if (applications_ && clock_.now() - applications_taken_ < application_list_lifetime) {
            from_cache = true;
            return *applications_;
        }
    }
    // Taken without the lock: a slow application must not hold other searches at the lock.
    std::vector<KnownApplication> list;
    for (auto& application : accessibility_.applications()) {
        if (application.pid == own_pid_) continue;
        const bool seen = std::any_of(list.begin(), list.end(), [&](const KnownApplication& known) {
            return known.application.pid == application.pid;
        });
        if (seen) continue;
        auto id = accessibility_.application_id(application.pid);
        list.push_back({std::move(application), std::move(id)});
    }
    std::lock_guard lock(applications_mutex_);
    applications_ = list;
    applications_taken_ = clock_.now();
    return list;
}

std::optional<ElementSearch::Candidate> ElementSearch::candidate_of(const platform::ElementRef& element,
                                                                    const ElementInfo& query, Match match) {
    // An element nobody can see (of a minimised window, a hidden page) cannot be clicked.
    if (accessibility_.on_screen(element) != true) return std::nullopt;
    const auto frame = accessibility_.frame(element);
    if (!frame) return std::nullopt;
    Candidate candidate;
    candidate.element = element;
    candidate.centre = {frame->x + frame->width * 0.5, frame->y + frame->height * 0.5};
    candidate.enabled = accessibility_.enabled(element).value_or(true);
    candidate.exact = match == Match::Exact;
    const double outside_x =
        std::max({frame->x - query.original_x, query.original_x - (frame->x + frame->width), 0.0});
    const double outside_y =
        std::max({frame->y - query.original_y, query.original_y - (frame->y + frame->height), 0.0});
    candidate.distance = std::hypot(outside_x, outside_y);
    // Half-open, as pixels are: of two controls packed edge to edge, only the second holds their shared edge.
    candidate.holds = query.original_x >= frame->x && query.original_x < frame->x + frame->width &&
                      query.original_y >= frame->y && query.original_y < frame->y + frame->height;
    candidate.centre_distance =
        std::hypot(candidate.centre.x - query.original_x, candidate.centre.y - query.original_y);
    return candidate;
}

bool ElementSearch::better(const Candidate& candidate, const Candidate& than) {
    if (candidate.enabled != than.enabled) return candidate.enabled;
    if (candidate.exact != than.exact) return candidate.exact;
    if (candidate.holds != than.holds) return candidate.holds;
    if (candidate.distance != than.distance) return candidate.distance < than.distance;
    return candidate.centre_distance < than.centre_distance;
}

bool ElementSearch::unbeatable(const std::optional<Candidate>& best) {
    // Only a match that holds the recorded point ends the search: a same-named neighbour a pixel or two away
    // may come earlier in the tree than the control that was clicked, and a second instance of the
    // application may hold the control that was clicked.
    return best && best->enabled && best->exact && best->holds;
}

void ElementSearch::consider(const platform::ElementRef& element, const platform::ElementRef& top,
                             const ElementInfo& query, std::optional<Candidate>& best) {
    const auto match = match_of(element, query);
    if (match == Match::None) return;
    auto candidate = candidate_of(element, query, match);
    if (!candidate) return;
    candidate->top = top;
    if (!best || better(*candidate, *best)) best = std::move(*candidate);
}

bool ElementSearch::search_element_tree(const platform::ElementRef& element, const platform::ElementRef& top,
                                        const ElementInfo& query, int depth, platform::Clock::TimePoint start,
                                        const std::stop_token& cancel, std::optional<Candidate>& best) {
    if (depth > max_search_depth) return false;
    if (cancel.stop_requested()) return false;
    if (clock_.now() - start > search_budget) {
        if (depth == 0) {
            logging::warn(accessibility_target, "search_element_tree: Timed out after {}s",
                          search_budget.count());
        }
        return false;
    }
    const auto& own_top = depth == 1 ? element : top;
    consider(element, own_top, query, best);
    if (unbeatable(best)) return true;
    for (const auto& child : accessibility_.children(element)) {
        if (search_element_tree(child, own_top, query, depth + 1, start, cancel, best)) return true;
    }
    return false;
}

FoundElement ElementSearch::found_element(const Candidate& candidate,
                                          const std::optional<std::string>& application) {
    auto window = accessibility_.window_showing(candidate.top ? candidate.top : candidate.element);
    if (window && !window->application) window->application = application;
    return FoundElement{candidate.centre, std::move(window)};
}

std::optional<FoundElement> ElementSearch::search_applications(
    std::vector<KnownApplication> applications, const ElementInfo& query, const std::string& key,
    platform::Clock::TimePoint start, const std::stop_token& cancel, std::vector<std::int32_t>& searched) {
    // An element of its application is that application's: a same-named control of another one is not it.
    if (query.app_bundle_id) {
        std::erase_if(applications,
                      [&](const KnownApplication& known) { return known.id != query.app_bundle_id; });
    }
    // With its application known, every process of it is searched and the best match of them all taken: of
    // two instances, the one whose control holds the recorded point. Without, the first application that
    // has a match gives it.
    const bool across_processes = query.app_bundle_id.has_value();
    std::optional<Candidate> best;
    const KnownApplication* best_in = nullptr;
    for (const auto& known : applications) {
        if (cancel.stop_requested()) break;
        if (clock_.now() - start > search_budget) {
            logging::warn(accessibility_target, "find_element: Overall search timed out after {}s",
                          search_budget.count());
            break;
        }
        searched.push_back(known.application.pid);
        std::optional<Candidate> own;
        // A pop-up menu (a context menu above all) may not lie below any of the application's windows, and
        // where it does, it comes after them all.
        if (may_be_in_popup(query)) {
            for (const auto& item : accessibility_.popup_menu_items(known.application.pid)) {
                consider(item, nullptr, query, own);
                if (unbeatable(own)) break;
            }
        }
        if (!unbeatable(own))
            search_element_tree(known.application.root, nullptr, query, 0, start, cancel, own);
        if (own && (!best || better(*own, *best))) {
            best = std::move(own);
            best_in = &known;
        }
        if (best && (!across_processes || unbeatable(best))) break;
    }
    if (!best) return std::nullopt;
    auto found = found_element(*best, best_in->id);
    logging::info(accessibility_target, "find_element: Found matching element at ({}, {})", found.point.x,
                  found.point.y);
    std::lock_guard lock(cache_mutex_);
    // An entry too old to be used is only memory: a title that changes each time (a counter, a clock, a
    // document's name) would otherwise add one for every search.
    const auto now = clock_.now();
    std::erase_if(cache_, [&](const auto& entry) { return now - entry.second.stored > cache_lifetime; });
    cache_[key] = CacheEntry{now,
                             found.point,
                             found.window,
                             best_in->application.pid,
                             platform::Point{query.original_x, query.original_y},
                             best->exact};
    return found;
}

std::optional<FoundElement> ElementSearch::locate_element(const ElementInfo& query, std::stop_token cancel) {
    if (!is_searchable(query)) {
        logging::debug(accessibility_target, "find_element: No title to search for, or a window");
        return std::nullopt;
    }
    const std::string key = element_cache_key(query);
    if (auto cached = cached_element(key, query)) return cached;

    bool from_cache = false;
    auto applications = running_applications(false, from_cache);
    const auto start = clock_.now();
    logging::debug(accessibility_target, "find_element: Searching for role={} title={} in {} apps",
                   debug_optional(query.role), debug_optional(query.title), applications.size());
    std::vector<std::int32_t> searched;
    if (auto found = search_applications(applications, query, key, start, cancel, searched)) return found;
    // An application started since the list was taken (the one being played into, as a rule) is not in a
    // remembered list: before giving up, the applications not yet searched get their turn.
    if (from_cache && !cancel.stop_requested()) {
        applications = running_applications(true, from_cache);
        std::erase_if(applications, [&](const KnownApplication& known) {
            return std::find(searched.begin(), searched.end(), known.application.pid) != searched.end();
        });
        if (auto found = search_applications(applications, query, key, start, cancel, searched)) return found;
    }
    logging::debug(accessibility_target, "find_element: No matching element found");
    return std::nullopt;
}

std::optional<platform::Point> ElementSearch::find_element(const ElementInfo& query, std::stop_token cancel) {
    auto found = locate_element(query, std::move(cancel));
    if (!found) return std::nullopt;
    return found->point;
}

}  // namespace pelliquart::automation
