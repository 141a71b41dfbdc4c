#include "automation/element_search.h"

#include <algorithm>
#include <cmath>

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

ElementSearch::Match ElementSearch::match_of(const platform::ElementRef& element, const ElementInfo& query) {
    if (!query.role && !query.title) return Match::None;
    if (query.role && accessibility_.attribute(element, ElementAttribute::Role) != query.role)
        return Match::None;
    if (!query.title) return Match::Exact;
    auto text = accessibility_.attribute(element, ElementAttribute::Title);
    if (!text) text = accessibility_.attribute(element, ElementAttribute::Description);
    if (!text) return Match::None;
    if (*text == *query.title) return Match::Exact;
    if (query.title->empty() || text->find(*query.title) == std::string::npos) return Match::None;
    // Both texts are foreign: one from the recorded macro, one from whatever application is searched.
    logging::warn(accessibility_target, "Exact match failed for '{}', using fuzzy match on '{}'",
                  logging::bounded_log_text(*query.title), logging::bounded_log_text(*text));
    return Match::Contained;
}

bool ElementSearch::element_matches_query(const platform::ElementRef& element, const ElementInfo& query) {
    return match_of(element, query) != Match::None;
}

std::optional<platform::Point> ElementSearch::cached_point(const std::string& key, const ElementInfo& query) {
    std::optional<platform::Point> point;
    bool exact = true;
    {
        std::lock_guard lock(cache_mutex_);
        const auto entry = cache_.find(key);
        if (entry != cache_.end() && clock_.now() - entry->second.stored <= cache_lifetime &&
            entry->second.recorded == platform::Point{query.original_x, query.original_y}) {
            point = entry->second.point;
            exact = entry->second.exact;
        }
    }
    if (!point) return std::nullopt;
    auto element = accessibility_.element_at_point(*point);
    if (!element) return std::nullopt;
    // One of our own windows may have come over the place since.
    if (accessibility_.pid(element) == own_pid_) return std::nullopt;
    // A control whose title merely holds the recorded one (a pane's "Pane options" where its "Pane" button
    // was before the pane pushed it aside) is not the element found there by its exact title.
    const auto match = match_of(element, query);
    if (match == Match::Exact || (match == Match::Contained && !exact)) {
        logging::debug(accessibility_target, "element_cache: hit for key={}", logging::bounded_log_text(key));
        return point;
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

bool ElementSearch::search_element_tree(const platform::ElementRef& element, const ElementInfo& query,
                                        int depth, platform::Clock::TimePoint start,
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
    if (const auto match = match_of(element, query); match != Match::None) {
        if (auto candidate = candidate_of(element, query, match)) {
            const auto better = [](const Candidate& a, const Candidate& b) {
                if (a.enabled != b.enabled) return a.enabled;
                if (a.exact != b.exact) return a.exact;
                if (a.holds != b.holds) return a.holds;
                if (a.distance != b.distance) return a.distance < b.distance;
                return a.centre_distance < b.centre_distance;
            };
            if (!best || better(*candidate, *best)) best = *candidate;
            // Only a match that holds the recorded point ends the walk: a same-named neighbour a pixel or two
            // away may come earlier in the tree than the control that was clicked.
            if (best->enabled && best->exact && best->holds) return true;
        }
    }
    for (const auto& child : accessibility_.children(element)) {
        if (search_element_tree(child, query, depth + 1, start, cancel, best)) return true;
    }
    return false;
}

std::optional<platform::Point> ElementSearch::search_applications(
    std::vector<KnownApplication> applications, const ElementInfo& query, const std::string& key,
    platform::Clock::TimePoint start, const std::stop_token& cancel, std::vector<std::int32_t>& searched) {
    // The recorded application is searched first, so a same-named element of another application loses.
    if (query.app_bundle_id) {
        std::stable_partition(applications.begin(), applications.end(),
                              [&](const KnownApplication& known) { return known.id == query.app_bundle_id; });
    }
    for (const auto& known : applications) {
        if (cancel.stop_requested()) break;
        if (clock_.now() - start > search_budget) {
            logging::warn(accessibility_target, "find_element: Overall search timed out after {}s",
                          search_budget.count());
            break;
        }
        searched.push_back(known.application.pid);
        std::optional<Candidate> best;
        search_element_tree(known.application.root, query, 0, start, cancel, best);
        if (!best) continue;
        const platform::Point centre = best->centre;
        logging::info(accessibility_target, "find_element: Found matching element at ({}, {})", centre.x,
                      centre.y);
        std::lock_guard lock(cache_mutex_);
        cache_[key] = CacheEntry{clock_.now(), centre, known.application.pid,
                                 platform::Point{query.original_x, query.original_y}, best->exact};
        return centre;
    }
    return std::nullopt;
}

std::optional<platform::Point> ElementSearch::find_element(const ElementInfo& query, std::stop_token cancel) {
    if (!is_searchable(query)) {
        logging::debug(accessibility_target, "find_element: No title to search for, or a window");
        return std::nullopt;
    }
    const std::string key = element_cache_key(query);
    if (auto point = cached_point(key, query)) return point;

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

}  // namespace pelliquart::automation
