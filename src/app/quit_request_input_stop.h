// The input stop of a quit by the user (the menu, Ctrl+Q, the tray), which the user may still take back when
// the application first asks about recorded steps that no save has kept. The input stops the moment the quit
// arrives, on whichever thread that is (a bus call is seen on the bus's own thread, before the main thread
// gets to it), and what plays is stopped as the user's stop key stops it. When the user keeps the
// application, input goes on from then, and what was stopped stays stopped.
#pragma once

#include "commands/app.h"

namespace pelliquart {

// Any thread; quick, and never waits for the main thread.
void stop_input_for_quit_request(App& app);

// The user answered the question by keeping the application.
void resume_input_after_kept_quit();

}  // namespace pelliquart
