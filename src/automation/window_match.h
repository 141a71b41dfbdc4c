// Finding a recorded window again among the windows shown now. An application's window keeps its class but
// not always its title: an editor marks a modified document ("*Untitled 1 - Editor"), and a second window of
// the same document gets a counter ("Doc (2)").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/macro_event.h"
#include "platform/accessibility.h"
#include "platform/window_titles.h"

namespace pelliquart::automation {

// The one title policy, as platform/window_titles.h gives it.
using platform::plain_title;

// Of `shown` (the topmost first), the window of the recorded application that is the recorded window: the one
// of the same title, else the one whose title matches once marks and counters are set aside, else, where its
// title changed wholly, the application's only document window (a top-level window of type "normal", not
// transient for another) when the recorded one was such a window, of the same role where one was recorded
// and class. Nothing where none is, where two are equally likely, or where the recorded window's kind is not
// known: toolkits give all of an application's windows one class, and a dialog's click must not go into the
// main window, nor the reverse, nor into another dialog: a dialog is found by its title alone.
const platform::ScreenWindow* match_window(const std::vector<platform::ScreenWindow>& shown,
                                           const WindowInfo& window);

}  // namespace pelliquart::automation
