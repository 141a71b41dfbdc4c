// Input stops the moment a quit is asked, wherever it is asked (inside a signal's handler, from the menu or
// the tray), ahead of the quit itself, which runs on the main thread only once the event loop gets to it: on
// a busy machine that thread may first carry a playback's step events to the pages for a while. From then on
// no event source of this process posts anything, and a playback ends at its next event. It is one
// process-wide flag because a signal handler has no other way to reach it.
#pragma once

namespace pelliquart::platform {

// Cannot be undone. Only a lock-free store, so that a signal handler may call it.
void stop_input_for_quit() noexcept;
// Stopped for a quit, or held for a quit that the user may still take back.
bool input_stopped_for_quit() noexcept;

// A quit that the user may still take back (the application asks first about recorded steps that no save
// has kept): input stops as for a quit, except that what this process holds down may still be let go, so
// that nothing stays pressed while the user answers, until the hold ends because the user keeps the
// application. Lock-free, as the stop.
void hold_input_for_quit_request() noexcept;
void end_input_hold_for_quit_request() noexcept;
// Held for a quit request and not stopped for a quit: a release of what is held down may go out.
bool input_only_held_for_quit() noexcept;

}  // namespace pelliquart::platform
