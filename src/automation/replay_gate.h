// The one place where a playback posts input. Every press, release, pointer move, drag, key and wheel step
// goes out through it, a press and a wheel step only into the window they were placed in, checked by the
// event source at the instant of the post: a window that comes over the place between the last look and the
// press takes nothing. It never decides where an input belongs; the smart-action step does that.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "automation/element_click.h"
#include "platform/platform.h"

namespace pelliquart::automation {

class ReplayGate {
  public:
    // `naming` tells which window took an input meant for another; empty: such a window goes unnamed.
    ReplayGate(platform::EventSource& source, WindowNaming naming = {});
    // A drag still held when the playback ends early is released where the pointer is.
    ~ReplayGate();
    ReplayGate(const ReplayGate&) = delete;
    ReplayGate& operator=(const ReplayGate&) = delete;

    // A click of `clicks` presses and releases at its place: each press only where its window takes the
    // place. Why the click did not play ("'Gamma' was covered by 'Tooltip' as it was pressed"), or nothing
    // when it did. A press that was not posted ends the click; a release always goes out (no button stays
    // held), and a release that its window no longer took makes the click one that did not play.
    std::expected<std::optional<std::string>, std::string> click(const ClickPlace& place, bool right,
                                                                 std::uint32_t clicks,
                                                                 const std::optional<std::string>& subject,
                                                                 PlaybackControl& control);

    // A drag's press, as a click's; why it was not posted, or nothing when the button is now held.
    std::optional<std::string> press_drag(const ClickPlace& place, platform::MouseButton button,
                                          const std::optional<std::string>& subject);
    // The held button's path and its release; nothing when no drag holds it.
    void drag_to(platform::Point point);
    void release_drag(platform::Point point);
    bool dragging() const { return held_.has_value(); }

    // A pointer move: it presses nothing, so it goes wherever it was placed.
    void move(platform::Point point);

    // One key down and up with the modifiers of `mask`; the key's own check was made before.
    std::expected<void, std::string> key(std::uint16_t key_code, std::uint64_t mask);

    // Wheel steps at the pointer, only into `window` where one is given. Why they were not posted, or
    // nothing.
    std::optional<std::string> scroll(std::int32_t dy, std::int32_t dx,
                                      const std::optional<platform::ScreenWindow>& window);

  private:
    // The window that took an input at `point` meant for another, as its user would name it.
    std::optional<std::string> name_of(std::uint64_t window, platform::Point point) const;

    platform::EventSource& source_;
    WindowNaming naming_;
    std::optional<platform::MouseButton> held_;  // a drag's button, from its press until its release
};

}  // namespace pelliquart::automation
