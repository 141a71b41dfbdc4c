// The scriptable fake platform of the tests.
#include "support/fake_platform.h"

namespace pelliquart::testing {

using platform::CapturedEvent;
using platform::EventType;
using platform::KeyDirection;
using platform::Point;

namespace {
// With "mouse" this gives "fake mouse failure", the form that FakeFailures promises.
std::string failure_text(const char* service) {
    return std::string("fake ") + service + " failure";
}
}  // namespace

// Each post builds a PostedEvent and leaves failing, stamping and recording to the owning
// FakePlatform; it holds a reference, so the platform must outlive the source.
class FakeEventSource final : public platform::EventSource {
  public:
    explicit FakeEventSource(FakePlatform& owner) : owner_(owner) {}

    // The fake pointer moves only when the post succeeds, so a failed post, or one after
    // close_input, leaves pointer_location where it was.
    std::expected<void, std::string> post_mouse(EventType type, Point point, std::uint32_t button) override {
        PostedEvent event;
        event.kind = PostedEvent::Kind::Mouse;
        event.mouse_type = type;
        event.point = point;
        event.button = button;
        auto posted = owner_.record_post(event, owner_.failures().mouse, "mouse");
        if (posted) owner_.set_pointer(point);
        return posted;
    }

    std::expected<void, std::string> post_key(std::uint16_t key_code, KeyDirection direction,
                                              std::uint64_t modifier_flags) override {
        PostedEvent event;
        event.kind = PostedEvent::Kind::Key;
        event.key_code = key_code;
        event.direction = direction;
        event.flags = modifier_flags;
        // Down and up have separate switches, so a test can fail only releases, for example; key
        // posts never move the pointer.
        const auto failures = owner_.failures();
        if (direction == KeyDirection::Down) return owner_.record_post(event, failures.key_down, "key down");
        return owner_.record_post(event, failures.key_up, "key up");
    }

    // A plain scroll leaves the pointer where it is.
    std::expected<void, std::string> post_scroll(std::int32_t dy, std::int32_t dx) override {
        PostedEvent event;
        event.kind = PostedEvent::Kind::Scroll;
        event.scroll_dy = dy;
        event.scroll_dx = dx;
        return owner_.record_post(event, owner_.failures().scroll, "scroll");
    }

    // Answers with what set_pointer, or the last mouse post that went out, left.
    std::expected<Point, std::string> pointer_location() override {
        if (owner_.failures().pointer_location) return std::unexpected(failure_text("pointer location"));
        return owner_.pointer();
    }

    // Only presses can be withheld: a release or move goes out even when the target does not take
    // the point, and the pointer moves only when the event went out.
    std::expected<platform::Arrival, std::string> post_button_into(
        EventType type, Point point, std::uint32_t button, const platform::InputTarget& target) override {
        const bool press = type == EventType::LeftMouseDown || type == EventType::RightMouseDown ||
                           type == EventType::OtherMouseDown;
        CheckedPost checked;
        checked.event.kind = PostedEvent::Kind::Mouse;
        checked.event.mouse_type = type;
        checked.event.point = point;
        checked.event.button = button;
        checked.target = target;
        checked.at = point;
        auto arrival = owner_.record_checked_post(checked, press, owner_.failures().mouse, "mouse");
        if (arrival && arrival->posted) owner_.set_pointer(point);
        return arrival;
    }

    // The point checked is the current pointer, since a scroll has no point of its own; a scroll
    // is always withholdable and never moves the pointer.
    std::expected<platform::Arrival, std::string> post_scroll_into(
        std::int32_t dy, std::int32_t dx, const platform::InputTarget& target) override {
        CheckedPost checked;
        checked.event.kind = PostedEvent::Kind::Scroll;
        checked.event.scroll_dy = dy;
        checked.event.scroll_dx = dx;
        checked.target = target;
        checked.at = owner_.pointer();
        return owner_.record_checked_post(checked, true, owner_.failures().scroll, "scroll");
    }

  private:
    FakePlatform& owner_;
};

// Each dispatch consumes exactly one scripted slice, in the order they were scripted.
class FakeCapture final : public platform::InputCapture {
  public:
    explicit FakeCapture(FakePlatform& owner) : owner_(owner) {}

    std::expected<std::size_t, std::string> dispatch(std::chrono::milliseconds timeout,
                                                     const Sink& sink) override {
        auto slice = owner_.next_capture_slice();
        if (!slice) {
            // An empty script waits out the timeout on the shared clock and reports no events; an
            // empty scripted slice, by contrast, returns 0 at once without waiting.
            owner_.clock_.sleep_for(timeout);
            return 0;
        }
        // The interruption has already been taken off the script, so a capture opened again gets
        // the slices queued after it.
        if (!*slice) return std::unexpected(slice->error());
        for (const auto& event : **slice)
            sink(event);
        // A slice of three events calls the sink three times and returns 3.
        return (*slice)->size();
    }

  private:
    FakePlatform& owner_;
};

void FakePlatform::set_trusted(bool trusted) {
    std::lock_guard lock(mutex_);
    trusted_ = trusted;
}

void FakePlatform::set_screen_capture(bool allowed) {
    std::lock_guard lock(mutex_);
    screen_capture_ = allowed;
}

// Replaces the whole set, so a test that adds one switch must pass the others again.
void FakePlatform::set_failures(const FakeFailures& failures) {
    std::lock_guard lock(mutex_);
    failures_ = failures;
}

// Called by tests and by FakeEventSource after each successful mouse post.
void FakePlatform::set_pointer(Point point) {
    std::lock_guard lock(mutex_);
    pointer_ = point;
}

void FakePlatform::set_display_bounds(platform::Rect bounds) {
    std::lock_guard lock(mutex_);
    display_bounds_ = bounds;
}

void FakePlatform::set_drag_threshold(double threshold) {
    std::lock_guard lock(mutex_);
    drag_threshold_ = threshold;
}

void FakePlatform::set_window_owners(std::vector<platform::WindowOwner> owners) {
    std::lock_guard lock(mutex_);
    window_owners_ = std::move(owners);
}

void FakePlatform::set_processes(std::vector<platform::ProcessEntry> processes) {
    std::lock_guard lock(mutex_);
    processes_ = std::move(processes);
}

void FakePlatform::set_executable_path(std::string path) {
    std::lock_guard lock(mutex_);
    executable_path_ = std::move(path);
}

void FakePlatform::set_tool_exit_code(int code) {
    std::lock_guard lock(mutex_);
    tool_exit_code_ = code;
}

void FakePlatform::script_capture(std::vector<CapturedEvent> slice) {
    std::lock_guard lock(mutex_);
    capture_script_.push_back(std::move(slice));
}

std::vector<PostedEvent> FakePlatform::posted() const {
    std::lock_guard lock(mutex_);
    return posted_;
}

std::vector<CheckedPost> FakePlatform::checked_posts() const {
    std::lock_guard lock(mutex_);
    return checked_posts_;
}

void FakePlatform::set_point_taker(std::function<std::optional<platform::PointTaker>(Point)> taker) {
    std::lock_guard lock(mutex_);
    point_taker_ = std::move(taker);
}

// Id to reason for each assertion created and not yet released.
std::map<std::uint32_t, std::string> FakePlatform::active_power_assertions() const {
    std::lock_guard lock(mutex_);
    return power_assertions_;
}

std::vector<std::vector<std::string>> FakePlatform::tool_runs() const {
    std::lock_guard lock(mutex_);
    return tool_runs_;
}

std::vector<std::string> FakePlatform::revealed_paths() const {
    std::lock_guard lock(mutex_);
    return revealed_paths_;
}

// Counts is_input_trusted calls only; prompts are counted apart.
int FakePlatform::trust_queries() const {
    std::lock_guard lock(mutex_);
    return trust_queries_;
}

int FakePlatform::trust_prompts() const {
    std::lock_guard lock(mutex_);
    return trust_prompts_;
}

// A copy, so callers can read the switches without holding the lock while they record.
FakeFailures FakePlatform::failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

Point FakePlatform::pointer() const {
    std::lock_guard lock(mutex_);
    return pointer_;
}

// The failure switch is checked before closed input, so with both the switch's text wins; a failed
// or rejected post is not recorded.
std::expected<void, std::string> FakePlatform::record_post(PostedEvent event, bool failure,
                                                           const char* service) {
    if (failure) return std::unexpected(failure_text(service));
    event.at = clock_.now();
    std::lock_guard lock(mutex_);
    if (input_closed_) return std::unexpected(std::string("fake input closed"));
    posted_.push_back(event);
    return {};
}

std::expected<platform::Arrival, std::string> FakePlatform::record_checked_post(CheckedPost checked,
                                                                                bool withholdable,
                                                                                bool failure,
                                                                                const char* service) {
    if (failure) return std::unexpected(failure_text(service));
    // Copied under the lock, then called outside it.
    std::function<std::optional<platform::PointTaker>(Point)> taker;
    {
        std::lock_guard lock(mutex_);
        taker = point_taker_;
    }
    // Asked without the lock, so that a script may look at the fake.
    checked.arrival =
        taker ? platform::arrival_at(taker(checked.at), checked.target) : platform::Arrival{.reached = true};
    // A release over a window that is not the target gives reached false but posted true, because
    // releases are not withholdable; a press there gives posted false.
    checked.arrival.posted = !withholdable || checked.arrival.reached;
    checked.event.at = clock_.now();
    std::lock_guard lock(mutex_);
    // Closed input returns before anything is recorded, in either list.
    if (input_closed_) return std::unexpected(std::string("fake input closed"));
    // Every checked post is kept, but only those that went out join the posted events.
    if (checked.arrival.posted) posted_.push_back(checked.event);
    checked_posts_.push_back(checked);
    return checked.arrival;
}

// Queued among the slices in order, so it strikes only after the slices scripted before it.
void FakePlatform::script_capture_interruption() {
    std::lock_guard lock(mutex_);
    capture_script_.push_back(std::unexpected(std::string("fake capture interruption")));
}

// Counts only opens that passed the failure check.
int FakePlatform::captures_opened() const {
    std::lock_guard lock(mutex_);
    return captures_opened_;
}

std::optional<std::expected<std::vector<CapturedEvent>, std::string>> FakePlatform::next_capture_slice() {
    std::lock_guard lock(mutex_);
    if (capture_script_.empty()) return std::nullopt;
    auto slice = std::move(capture_script_.front());
    capture_script_.pop_front();
    return slice;
}

// The failure switch wins over closed input; a source created before close_input fails each later
// post in record_post.
std::expected<std::unique_ptr<platform::EventSource>, std::string> FakePlatform::create_event_source() {
    if (failures().event_source) return std::unexpected(failure_text("event source"));
    if (input_closed()) return std::unexpected(std::string("fake input closed"));
    return std::make_unique<FakeEventSource>(*this);
}

// Unlike create_event_source, this does not look at input_closed.
std::expected<std::unique_ptr<platform::InputCapture>, std::string> FakePlatform::open_capture() {
    if (failures().capture) return std::unexpected(failure_text("capture"));
    {
        std::lock_guard lock(mutex_);
        ++captures_opened_;
    }
    return std::make_unique<FakeCapture>(*this);
}

// One way: nothing here sets input_closed_ back to false.
void FakePlatform::close_input() {
    std::lock_guard lock(mutex_);
    input_closed_ = true;
}

bool FakePlatform::input_closed() const {
    std::lock_guard lock(mutex_);
    return input_closed_;
}

void FakePlatform::on_raise_thread_priority(
    std::function<std::unique_ptr<platform::RaisedThreadPriority>()> raise) {
    std::lock_guard lock(mutex_);
    raise_ = std::move(raise);
}

// The function runs on the asking thread without the lock held; with none set, the answer is
// nullptr.
std::unique_ptr<platform::RaisedThreadPriority> FakePlatform::raise_thread_priority() {
    std::function<std::unique_ptr<platform::RaisedThreadPriority>()> raise;
    {
        std::lock_guard lock(mutex_);
        raise = raise_;
    }
    return raise ? raise() : nullptr;
}

bool FakePlatform::is_input_trusted() {
    std::lock_guard lock(mutex_);
    ++trust_queries_;
    return trusted_;
}

// Counts the prompt but answers the same flag as the query; prompting does not change trust.
bool FakePlatform::prompt_input_trust() {
    std::lock_guard lock(mutex_);
    ++trust_prompts_;
    return trusted_;
}

// Neither counted nor subject to a failure switch.
bool FakePlatform::probe_screen_capture() {
    std::lock_guard lock(mutex_);
    return screen_capture_;
}

std::expected<platform::Rect, std::string> FakePlatform::main_display_bounds() {
    std::lock_guard lock(mutex_);
    if (failures_.display_bounds) return std::unexpected(failure_text("display bounds"));
    return display_bounds_;
}

double FakePlatform::drag_threshold() {
    std::lock_guard lock(mutex_);
    return drag_threshold_;
}

std::expected<std::vector<platform::WindowOwner>, std::string> FakePlatform::window_owners() {
    std::lock_guard lock(mutex_);
    if (failures_.window_owners) return std::unexpected(failure_text("window owners"));
    return window_owners_;
}

std::expected<std::vector<platform::ProcessEntry>, std::string> FakePlatform::running_processes() {
    std::lock_guard lock(mutex_);
    if (failures_.processes) return std::unexpected(failure_text("processes"));
    return processes_;
}

// Ids start at 1 and grow by one, never reused after a release; a failed create uses up no id.
std::expected<std::uint32_t, std::string> FakePlatform::create_power_assertion(std::string_view reason) {
    std::lock_guard lock(mutex_);
    if (failures_.power_create) return std::unexpected(failure_text("power assertion"));
    const std::uint32_t id = next_power_id_++;
    power_assertions_[id] = std::string(reason);
    return id;
}

// The failure switch is checked before the lookup; an unknown or already released id 7 fails with
// "No power assertion with id 7".
std::expected<void, std::string> FakePlatform::release_power_assertion(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    if (failures_.power_release) return std::unexpected(failure_text("power release"));
    if (power_assertions_.erase(id) == 0)
        return std::unexpected("No power assertion with id " + std::to_string(id));
    return {};
}

// Has no failure switch and records even unknown ids, so releasing 3 twice leaves 3, 3 in
// released_without_waiting.
void FakePlatform::release_power_assertion_without_waiting(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    power_assertions_.erase(id);
    released_without_waiting_.push_back(id);
}

std::vector<std::uint32_t> FakePlatform::released_without_waiting() const {
    std::lock_guard lock(mutex_);
    return released_without_waiting_;
}

std::expected<std::string, std::string> FakePlatform::executable_path() {
    std::lock_guard lock(mutex_);
    if (failures_.executable_path) return std::unexpected(failure_text("executable path"));
    return executable_path_;
}

// Shares the tools switch with run_tool.
std::expected<void, std::string> FakePlatform::reveal_in_file_manager(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (failures_.tools) return std::unexpected(failure_text("tool"));
    revealed_paths_.push_back(path);
    return {};
}

// Records argv only when not failing, and answers every run with the same configured exit code.
std::expected<platform::ToolExit, std::string> FakePlatform::run_tool(const std::vector<std::string>& argv) {
    std::lock_guard lock(mutex_);
    if (failures_.tools) return std::unexpected(failure_text("tool"));
    tool_runs_.push_back(argv);
    return platform::ToolExit{tool_exit_code_};
}

}  // namespace pelliquart::testing
