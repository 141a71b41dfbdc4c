// What quitting does before the process ends: nothing of ours may go on moving the pointer or typing once the
// user has quit, whatever is playing, and nothing may hold the exit up.
#pragma once

#include "commands/app.h"

namespace pelliquart {

// On the main thread, at the quit itself and before the windows go: closes the input where it is posted (so
// no pointer command, playback or keep-awake movement posts after it), ends a playback of the engine (a Test
// playback or a run's entry, and every playback after it), stops a run and a keep-awake request, whose
// screen-saver release is sent without waiting. Does not wait for any of them to end.
void stop_input_on_quit(App& app);

// Once the event loop has ended: ends a recording under way without making steps of it (no page is left to
// take them).
void end_recording_on_quit(App& app);

}  // namespace pelliquart
