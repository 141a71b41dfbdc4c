#include "automation/event_grouping.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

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

// The events of an open run stay in the recorded list until the run closes: its step then takes them into a
// list of exactly their number, so no list grows event by event, and the run's own buffers serve the next
// run.
struct Run {
    std::vector<std::uint64_t> indices;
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

struct Pending {
    MacroEvent* event;
    std::size_t index;
};

class Grouper {
  public:
    Grouper(const ElementLookup& lookup, std::vector<MacroEvent>& events, double drag_threshold)
        : lookup_(lookup), events_(events), roles_(drag_roles(events, drag_threshold)) {
        // Steps are rarely more than half the events; the guess saves the moves of regrowing.
        result_.reserve(events.size() / 2 + 1);
    }

    // Takes what it keeps from `event`; an event left pending stays in place until a key press takes it.
    void add(MacroEvent& event, std::size_t index);
    std::vector<MacroEventGroup> finish();

  private:
    // Written in place: one of these per step, for tens of thousands of steps.
    std::string next_id() {
        std::array<char, 24> text{'g', 'r', 'p', '-'};
        const auto written = std::to_chars(text.data() + 4, text.data() + text.size(), counter_++);
        return std::string(text.data(), written.ptr);
    }
    void close_typing();
    void close_movement();
    void add_scroll(MacroEvent& event, std::size_t index);
    // `room` is how many more events the step will take in front of this one.
    MacroEventGroup key_press(MacroEvent& event, std::size_t index, const std::vector<std::string>& names,
                              std::size_t room = 0);
    std::vector<MacroEvent> take_events(const std::vector<std::uint64_t>& indices);
    void add_click(MacroEvent& event, std::size_t index);
    void add_other(MacroEvent& event, std::size_t index);

    // A drag's path and release, and a click's small movements, belong to the step of their press, so that
    // the step replays the whole drag (also where mouse moves are left out) or stays the click it says.
    bool takes_into_press(std::size_t index) const;

    const ElementLookup& lookup_;
    std::vector<MacroEvent>& events_;
    std::vector<DragRole> roles_;
    std::optional<std::size_t> press_step_;  // the step of the latest press that may open a drag
    Run typing_;
    Run movement_;
    std::vector<Pending> pending_;
    std::vector<MacroEventGroup> result_;
    // The totals of the last step of `result_` when it is a scroll step, which a following scroll joins.
    double scroll_dx_ = 0;
    double scroll_dy_ = 0;
    std::string metadata_text_;
    std::size_t counter_ = 0;
};

bool Grouper::takes_into_press(std::size_t index) const {
    const DragRole role = roles_[index];
    return press_step_ &&
           (role == DragRole::Motion || role == DragRole::Release || role == DragRole::ClickMotion);
}

void Grouper::add(MacroEvent& event, std::size_t index) {
    if (event.type == 11) return;
    if (takes_into_press(index)) {
        auto& group = result_[*press_step_];
        group.end_time = event.time;
        group.events.push_back(std::move(event));
        group.event_indices.push_back(index);
        return;
    }
    if (is_drag_press(event)) press_step_.reset();
    if (event.type == 12) {
        pending_.push_back({&event, index});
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
        add_scroll(event, index);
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
        auto group = key_press(event, index, names, pending_.size());
        for (const auto& pending : pending_) {
            group.events.insert(group.events.begin(), std::move(*pending.event));
            group.event_indices.insert(group.event_indices.begin(), pending.index);
        }
        pending_.clear();
        result_.push_back(std::move(group));
        return;
    }
    if (!event.click_type) {
        close_movement();
        add_other(event, index);
        return;
    }
    pending_.clear();
    close_movement();
    const bool press = is_drag_press(event);
    add_click(event, index);
    if (press) press_step_ = result_.size() - 1;
}

std::vector<MacroEventGroup> Grouper::finish() {
    close_typing();
    close_movement();
    pending_.clear();
    return std::move(result_);
}

void Grouper::close_typing() {
    if (!typing_.open()) return;
    if (typing_.indices.size() == 1) {
        const std::size_t index = typing_.indices.front();
        const auto names = json_string_array(events_[index].flags);
        result_.push_back(key_press(events_[index], index, names));
        typing_.clear();
        return;
    }
    MacroEventGroup group;
    group.id = next_id();
    group.type = MacroEventGroupType::KeystrokeSequence;
    group.summary = typing_summary(typing_.text);
    group.start_time = typing_.first;
    group.end_time = typing_.last;
    Metadata metadata(metadata_text_);
    metadata.member("text").string(typing_.text);
    group.metadata = std::move(metadata).written();
    group.events = take_events(typing_.indices);
    group.event_indices = typing_.indices;
    result_.push_back(std::move(group));
    typing_.clear();
}

void Grouper::close_movement() {
    if (!movement_.open()) return;
    const MacroEvent& first = events_[movement_.indices.front()];
    const MacroEvent& last = events_[movement_.indices.back()];
    MacroEventGroup group;
    group.id = next_id();
    group.type = MacroEventGroupType::MouseMove;
    group.summary = move_summary(first.x, first.y, last.x, last.y, movement_.indices.size());
    group.start_time = movement_.first;
    group.end_time = movement_.last;
    Metadata metadata(metadata_text_);
    metadata.member("count").number(std::uint64_t{movement_.indices.size()});
    metadata.member("endX").number(last.x.value_or(0));
    metadata.member("endY").number(last.y.value_or(0));
    metadata.member("startX").number(first.x.value_or(0));
    metadata.member("startY").number(first.y.value_or(0));
    group.metadata = std::move(metadata).written();
    group.events = take_events(movement_.indices);
    group.event_indices = movement_.indices;
    result_.push_back(std::move(group));
    movement_.clear();
}

void Grouper::add_scroll(MacroEvent& event, std::size_t index) {
    pending_.clear();
    close_movement();
    const double dx = event.scroll_dx.value_or(0);
    const double dy = event.scroll_dy.value_or(0);
    if (!result_.empty() && result_.back().type == MacroEventGroupType::Scroll) {
        auto& group = result_.back();
        group.end_time = event.time;
        group.events.push_back(std::move(event));
        group.event_indices.push_back(index);
        const double total_dx = scroll_dx_ + dx;
        const double total_dy = scroll_dy_ + dy;
        group.metadata = scroll_metadata(metadata_text_, group.events.size(), total_dx, total_dy);
        group.summary = describe_scroll(total_dx, total_dy);
        scroll_dx_ = kept_total(total_dx);
        scroll_dy_ = kept_total(total_dy);
        return;
    }
    MacroEventGroup group;
    group.id = next_id();
    group.type = MacroEventGroupType::Scroll;
    group.summary = describe_scroll(dx, dy);
    group.start_time = event.time;
    group.end_time = event.time;
    group.metadata = scroll_metadata(metadata_text_, 1, dx, dy);
    scroll_dx_ = kept_total(dx);
    scroll_dy_ = kept_total(dy);
    group.events.push_back(std::move(event));
    group.event_indices.push_back(index);
    result_.push_back(std::move(group));
}

std::vector<MacroEvent> Grouper::take_events(const std::vector<std::uint64_t>& indices) {
    std::vector<MacroEvent> taken;
    taken.reserve(indices.size());
    for (const auto index : indices)
        taken.push_back(std::move(events_[index]));
    return taken;
}

MacroEventGroup Grouper::key_press(MacroEvent& event, std::size_t index,
                                   const std::vector<std::string>& names, std::size_t room) {
    const std::uint32_t key_code = event.key_code.value_or(0);
    const auto character = keycode_to_char(key_code, has_name(names, "shift"));
    MacroEventGroup group;
    group.id = next_id();
    group.type = MacroEventGroupType::KeyPress;
    group.summary = key_press_summary(key_code, names);
    group.start_time = event.time;
    group.end_time = event.time;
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
    group.metadata = std::move(metadata).written();
    group.events.reserve(room + 1);
    group.events.push_back(std::move(event));
    group.event_indices.reserve(room + 1);
    group.event_indices.push_back(index);
    return group;
}

void Grouper::add_click(MacroEvent& event, std::size_t index) {
    MacroEventGroup group;
    group.id = next_id();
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

    group.type = MacroEventGroupType::MouseClick;
    group.summary = click_summary(button, event.x, event.y, element ? &*element : nullptr);
    group.start_time = event.time;
    group.end_time = event.time;
    MacroEvent copy = std::move(event);
    if (element) {
        copy.element = *element;
    } else {
        copy.element = std::nullopt;
    }
    group.events.push_back(std::move(copy));
    group.event_indices.push_back(index);
    group.metadata = std::move(metadata).written();
    result_.push_back(std::move(group));
}

void Grouper::add_other(MacroEvent& event, std::size_t index) {
    MacroEventGroup group;
    group.id = next_id();
    group.type = MacroEventGroupType::Other;
    group.summary = other_summary(event.type);
    group.start_time = event.time;
    group.end_time = event.time;
    Metadata metadata(metadata_text_);
    metadata.member("eventType").number(event.type);
    group.metadata = std::move(metadata).written();
    group.events.push_back(std::move(event));
    group.event_indices.push_back(index);
    result_.push_back(std::move(group));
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

std::vector<MacroEventGroup> group_events(std::vector<MacroEvent> events, double drag_threshold,
                                          const ElementLookup& lookup) {
    Grouper grouper(lookup, events, drag_threshold);
    for (std::size_t index = 0; index < events.size(); ++index)
        grouper.add(events[index], index);
    return grouper.finish();
}

std::vector<MacroEvent> flatten_steps(std::vector<MacroEventGroup>& groups) {
    std::size_t count = 0;
    for (const auto& group : groups)
        count += group.events.size();
    std::vector<MacroEvent> events;
    events.reserve(count);
    for (auto& group : groups) {
        for (std::size_t position = 0; position < group.events.size(); ++position) {
            if (position < group.event_indices.size()) group.event_indices[position] = events.size();
            events.push_back(group.events[position]);
        }
    }
    return events;
}

}  // namespace pelliquart::automation
