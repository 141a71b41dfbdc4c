// Input stops the moment a quit is asked, wherever it is asked (inside a signal's handler, from the menu or
// the tray), ahead of the quit itself, which runs on the main thread only once the event loop gets to it: on
// a busy machine that thread may first carry a playback's step events to the pages for a while. From then on
// no event source of this process posts anything, and a playback ends at its next event. It is one
// process-wide flag because a signal handler has no other way to reach it.
#pragma once

namespace pelliquart::platform {

// Cannot be undone. Only a lock-free store, so that a signal handler may call it.
void stop_input_for_quit() noexcept;
bool input_stopped_for_quit() noexcept;

}  // namespace pelliquart::platform
