// Finding a recorded window again among the windows shown now. An application's window keeps its class but
// not always its title: an editor marks a modified document ("*Untitled 1 - Editor"), and a second window of
// the same document gets a counter ("Doc (2)").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/macro_event.h"
#include "platform/accessibility.h"

namespace pelliquart::automation {

// The title with modification marks ("*", "•", "●" at either end of a word) and counters ("(2)", "[2]",
// "<2>") set aside, its words joined by single blanks.
std::string plain_title(std::string_view title);

// Of `shown` (the topmost first), the window of the recorded application that is the recorded window: the one
// of the same title, else the one whose title matches once marks and counters are set aside, else the
// application's only window of the recorded class. Nothing where none is, or where two are equally likely.
const platform::ScreenWindow* match_window(const std::vector<platform::ScreenWindow>& shown,
                                           const WindowInfo& window);

}  // namespace pelliquart::automation
