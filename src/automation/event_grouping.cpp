#include "automation/event_grouping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <tuple>

#include "automation/drag_decision.h"
#include "automation/step_text.h"
#include "log/log.h"
#include "model/debug_text.h"
#include "model/json_writer.h"

namespace pelliquart::automation {
namespace {

// 0.5 s: a longer gap between two typed characters starts a new typing step.
constexpr double typing_gap = 0.5;

constexpr std::array<std::uint32_t, 9> modifier_key_codes = {54, 55, 56, 58, 59, 60, 61, 62, 63};

bool is_modifier_key(std::optional<std::uint32_t> key_code) {
    return key_code && std::find(modifier_key_codes.begin(), modifier_key_codes.end(), *key_code) !=
                           modifier_key_codes.end();
}

bool has_name(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A step's metadata, written once as the text of the JSON object it stands for: callers add the members in
// the byte order of their keys, as a JSON value lists them; numbers and texts follow the writer's rules (a
// number that is not finite is null). The text is written into one buffer that serves every step and then
// copied to a text of its exact length, so a step's metadata takes one allocation of its own size.
class Metadata {
  public:
    explicit Metadata(std::string& buffer) : text_(buffer), writer_(text_) {
        text_.clear();
        writer_.begin_object();
    }
    JsonWriter& member(std::string_view key) {
        writer_.plain_key(key);
        return writer_;
    }
    WrittenJson written() && {
        writer_.end_object();
        return WrittenJson::from_written(std::string(text_));
    }

  private:
    std::string& text_;
    JsonWriter writer_;
};

WrittenJson scroll_metadata(std::string& buffer, std::size_t count, double total_dx, double total_dy) {
    Metadata metadata(buffer);
    metadata.member("count").number(std::uint64_t{count});
    metadata.member("totalDx").number(total_dx);
    metadata.member("totalDy").number(total_dy);
    return std::move(metadata).written();
}

// A scroll total as its step keeps it: one that is not finite is written as null, which a later scroll
// counts as 0.
double kept_total(double total) {
    return std::isfinite(total) ? total : 0.0;
}

// An open run of typing or movement: the positions of its events, which its step takes when the run closes.
// Its buffers serve the next run.
struct Run {
    std::vector<std::uint32_t> indices;
    std::string text;
    double first = 0;
    double last = 0;
    bool open() const { return !indices.empty(); }
    void clear() {
        indices.clear();
        text.clear();
        first = 0;
        last = 0;
    }
};

// An event given to a step, in the order the step takes it.
struct Placement {
    std::uint32_t step;
    std::uint32_t index;
};

class Grouper {
  public:
    Grouper(const ElementLookup& lookup, std::vector<MacroEvent>& events, double drag_threshold)
        : lookup_(lookup), events_(events), roles_(drag_roles(events, drag_threshold)) {
        // Steps are rarely more than half the events; the guess saves the moves of regrowing.
        steps_.reserve(events.size() / 2 + 1);
        placements_.reserve(events.size());
    }

    void add(std::uint32_t index);
    // The steps, and the order of their events; the events themselves stay where they were recorded.
    std::pair<std::vector<GroupedStep>, std::vector<std::uint32_t>> finish();

  private:
    GroupedStep& open_step(MacroEventGroupType type, double time) {
        GroupedStep& step = steps_.emplace_back();
        step.type = type;
        step.start_time = time;
        step.end_time = time;
        return step;
    }
    void place(std::size_t step, std::uint32_t index) {
        placements_.push_back({static_cast<std::uint32_t>(step), index});
        ++steps_[step].count;
    }
    void place_in_last(std::uint32_t index) { place(steps_.size() - 1, index); }
    void close_typing();
    void close_movement();
    void add_scroll(std::uint32_t index);
    // `pending` are the modifier changes that came before the key, which its step takes in front of it.
    void add_key_press(std::uint32_t index, const std::vector<std::string>& names,
                       std::span<const std::uint32_t> pending = {});
    void add_click(std::uint32_t index);
    void add_other(std::uint32_t index);

    // A drag's path and release, and a click's small movements, belong to the step of their press, so that
    // the step replays the whole drag (also where mouse moves are left out) or stays the click it says.
    bool takes_into_press(std::size_t index) const;

    const ElementLookup& lookup_;
    std::vector<MacroEvent>& events_;
    std::vector<DragRole> roles_;
    std::optional<std::size_t> press_step_;  // the step of the latest press that may open a drag
    Run typing_;
    Run movement_;
    std::vector<std::uint32_t> pending_;
    std::vector<GroupedStep> steps_;
    std::vector<Placement> placements_;
    // The totals of the last step when it is a scroll step, which a following scroll joins.
    double scroll_dx_ = 0;
    double scroll_dy_ = 0;
    std::string metadata_text_;
};

bool Grouper::takes_into_press(std::size_t index) const {
    const DragRole role = roles_[index];
    return press_step_ &&
           (role == DragRole::Motion || role == DragRole::Release || role == DragRole::ClickMotion);
}

void Grouper::add(std::uint32_t index) {
    const MacroEvent& event = events_[index];
    if (event.type == 11) return;
    if (takes_into_press(index)) {
        steps_[*press_step_].end_time = event.time;
        place(*press_step_, index);
        return;
    }
    if (is_drag_press(event)) press_step_.reset();
    if (event.type == 12) {
        pending_.push_back(index);
        return;
    }
    if (is_modifier_key(event.key_code)) return;

    const auto names = event.key_code ? json_string_array(event.flags) : std::vector<std::string>{};
    const bool shift = has_name(names, "shift");
    const std::optional<char> character =
        event.key_code ? keycode_to_char(*event.key_code, shift) : std::optional<char>{};
    const bool command_like =
        has_name(names, "fn") || has_name(names, "ctrl") || has_name(names, "cmd") || has_name(names, "alt");

    if (event.type == 10 && character && !command_like) {
        const double gap = event.time - typing_.last;
        // A gap that is not a number (a broken time) starts a new run as a long one does.
        if (!typing_.open() || !(gap <= typing_gap)) {
            close_movement();
            close_typing();
            typing_.first = event.time;
        }
        typing_.indices.push_back(index);
        typing_.text.push_back(*character);
        typing_.last = event.time;
        return;
    }

    close_typing();
    if (event.type == 22 || event.scroll_dx || event.scroll_dy) {
        add_scroll(index);
        return;
    }
    if (!event.click_type && event.x && event.y) {
        if (!movement_.open()) movement_.first = event.time;
        movement_.indices.push_back(index);
        movement_.last = event.time;
        return;
    }
    if (!event.click_type && event.key_code) {
        close_movement();
        add_key_press(index, names, pending_);
        pending_.clear();
        return;
    }
    if (!event.click_type) {
        close_movement();
        add_other(index);
        return;
    }
    pending_.clear();
    close_movement();
    const bool press = is_drag_press(event);
    add_click(index);
    if (press) press_step_ = steps_.size() - 1;
}

std::pair<std::vector<GroupedStep>, std::vector<std::uint32_t>> Grouper::finish() {
    close_typing();
    close_movement();
    pending_.clear();
    // Each step's events one step after the other, each step's in the order it took them: a counting sort
    // of the placements by step. A step's `first` is first its end, and walking the placements backwards
    // moves it down to its start.
    std::uint32_t end = 0;
    for (auto& step : steps_) {
        end += step.count;
        step.first = end;
    }
    std::vector<std::uint32_t> order(end);
    for (auto placement = placements_.rbegin(); placement != placements_.rend(); ++placement)
        order[--steps_[placement->step].first] = placement->index;
    return {std::move(steps_), std::move(order)};
}

void Grouper::close_typing() {
    if (!typing_.open()) return;
    if (typing_.indices.size() == 1) {
        const std::uint32_t index = typing_.indices.front();
        add_key_press(index, json_string_array(events_[index].flags));
        typing_.clear();
        return;
    }
    GroupedStep& step = open_step(MacroEventGroupType::KeystrokeSequence, typing_.first);
    step.summary = typing_summary(typing_.text);
    step.end_time = typing_.last;
    Metadata metadata(metadata_text_);
    metadata.member("text").string(typing_.text);
    step.metadata = std::move(metadata).written();
    for (const auto index : typing_.indices)
        place_in_last(index);
    typing_.clear();
}

void Grouper::close_movement() {
    if (!movement_.open()) return;
    const MacroEvent& first = events_[movement_.indices.front()];
    const MacroEvent& last = events_[movement_.indices.back()];
    GroupedStep& step = open_step(MacroEventGroupType::MouseMove, movement_.first);
    step.summary = move_summary(first.x, first.y, last.x, last.y, movement_.indices.size());
    step.end_time = movement_.last;
    Metadata metadata(metadata_text_);
    metadata.member("count").number(std::uint64_t{movement_.indices.size()});
    metadata.member("endX").number(last.x.value_or(0));
    metadata.member("endY").number(last.y.value_or(0));
    metadata.member("startX").number(first.x.value_or(0));
    metadata.member("startY").number(first.y.value_or(0));
    step.metadata = std::move(metadata).written();
    for (const auto index : movement_.indices)
        place_in_last(index);
    movement_.clear();
}

void Grouper::add_scroll(std::uint32_t index) {
    pending_.clear();
    close_movement();
    const MacroEvent& event = events_[index];
    const double dx = event.scroll_dx.value_or(0);
    const double dy = event.scroll_dy.value_or(0);
    if (!steps_.empty() && steps_.back().type == MacroEventGroupType::Scroll) {
        place_in_last(index);
        auto& step = steps_.back();
        step.end_time = event.time;
        const double total_dx = scroll_dx_ + dx;
        const double total_dy = scroll_dy_ + dy;
        step.metadata = scroll_metadata(metadata_text_, step.count, total_dx, total_dy);
        step.summary = describe_scroll(total_dx, total_dy);
        scroll_dx_ = kept_total(total_dx);
        scroll_dy_ = kept_total(total_dy);
        return;
    }
    GroupedStep& step = open_step(MacroEventGroupType::Scroll, event.time);
    step.summary = describe_scroll(dx, dy);
    step.metadata = scroll_metadata(metadata_text_, 1, dx, dy);
    scroll_dx_ = kept_total(dx);
    scroll_dy_ = kept_total(dy);
    place_in_last(index);
}

void Grouper::add_key_press(std::uint32_t index, const std::vector<std::string>& names,
                            std::span<const std::uint32_t> pending) {
    const MacroEvent& event = events_[index];
    const std::uint32_t key_code = event.key_code.value_or(0);
    const auto character = keycode_to_char(key_code, has_name(names, "shift"));
    GroupedStep& step = open_step(MacroEventGroupType::KeyPress, event.time);
    step.summary = key_press_summary(key_code, names);
    Metadata metadata(metadata_text_);
    auto& char_member = metadata.member("char");
    if (character) {
        char_member.string(std::string_view(&*character, 1));
    } else {
        char_member.null();
    }
    metadata.member("keyCode").number(key_code);
    auto& modifiers = metadata.member("modifiers");
    modifiers.begin_array();
    for (const auto& name : names)
        modifiers.string(name);
    modifiers.end_array();
    step.metadata = std::move(metadata).written();
    // The modifier changes go in front of the key, the latest first.
    for (auto modifier = pending.rbegin(); modifier != pending.rend(); ++modifier)
        place_in_last(*modifier);
    place_in_last(index);
}

void Grouper::add_click(std::uint32_t index) {
    MacroEvent& event = events_[index];
    std::optional<ElementInfo> element;
    if (event.x && event.y && lookup_) {
        element = lookup_(index, *event.x, *event.y);
        if (element) {
            element->detected_type = detect_element_action(*element);
            logging::info(grouping_target, "Captured element at ({}, {}): role={} subrole={} detected={}",
                          *event.x, *event.y, debug_optional(element->role), debug_optional(element->subrole),
                          debug_optional(element->detected_type
                                             ? std::optional<std::string>(element->detected_type->action)
                                             : std::nullopt));
        }
    }
    const std::string button = event.click_type ? *event.click_type : std::string();
    Metadata metadata(metadata_text_);
    metadata.member("button").string(button);
    if (element && element->detected_type) {
        std::string category(category_display_name(element->detected_type->category));
        std::transform(category.begin(), category.end(), category.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        metadata.member("category").string(category);
    } else if (element && element->role) {
        metadata.member("category").string(readable_role(*element->role));
    }
    auto& coordinates = metadata.member("coordinates");
    coordinates.begin_object();
    coordinates.plain_key("x");
    coordinates.number(event.x.value_or(0));
    coordinates.plain_key("y");
    coordinates.number(event.y.value_or(0));
    coordinates.end_object();
    if (element) metadata.member("element").value(element_info_to_value(*element));

    GroupedStep& step = open_step(MacroEventGroupType::MouseClick, event.time);
    step.summary = click_summary(button, event.x, event.y, element ? &*element : nullptr);
    // A press that becomes a drag replays as the drag: its step says so, not "Left click".
    if (roles_[index] == DragRole::Press) {
        for (std::size_t later = index + 1; later < events_.size(); ++later) {
            if (roles_[later] != DragRole::Release) continue;
            const MacroEvent& release = events_[later];
            step.summary =
                drag_summary(button, {event.x.value_or(0), event.y.value_or(0)},
                             {release.x.value_or(0), release.y.value_or(0)}, element ? &*element : nullptr);
            break;
        }
    }
    step.metadata = std::move(metadata).written();
    // The click carries what was found under it now, not what the event held before.
    if (element) {
        event.element = std::move(*element);
    } else {
        event.element = std::nullopt;
    }
    place_in_last(index);
}

void Grouper::add_other(std::uint32_t index) {
    const MacroEvent& event = events_[index];
    GroupedStep& step = open_step(MacroEventGroupType::Other, event.time);
    step.summary = other_summary(event.type);
    Metadata metadata(metadata_text_);
    metadata.member("eventType").number(event.type);
    step.metadata = std::move(metadata).written();
    place_in_last(index);
}

}  // namespace

std::vector<std::string> json_string_array(const Json& value) {
    std::vector<std::string> texts;
    if (!value.is_array()) return texts;
    for (const auto& element : value) {
        if (element.is_string()) texts.push_back(element.get<std::string>());
    }
    return texts;
}

GroupedEvents group_events(std::vector<MacroEvent> events, double drag_threshold,
                           const ElementLookup& lookup) {
    GroupedEvents grouped;
    {
        Grouper grouper(lookup, events, drag_threshold);
        for (std::uint32_t index = 0; index < events.size(); ++index)
            grouper.add(index);
        std::tie(grouped.steps, grouped.order) = grouper.finish();
    }
    grouped.events = std::move(events);
    return grouped;
}

}  // namespace pelliquart::automation
