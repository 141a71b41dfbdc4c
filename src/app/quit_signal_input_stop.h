// The quit signals stop the input inside their own handlers. The event loop's handlers only wake the loop,
// and the quit runs when the loop dispatches it; until then, on a busy machine, a playback would go on
// posting.
#pragma once

namespace pelliquart {

// Puts a handler before the event loop's own for SIGTERM, SIGINT and SIGHUP: it stops the input, then hands
// the signal on to the loop's handler. A signal that has no handler of its own (it would end the process or
// be ignored) is left as it is. Call once the loop's signal sources exist.
void stop_input_inside_quit_signals();

}  // namespace pelliquart
