// The icon that every window of the application shows in the window list and the task switcher.
#pragma once

#include "shell/image.h"

namespace pelliquart::shell {

// Makes `image` the default icon of all windows, present and later; needs GTK initialised.
void set_default_window_icon(const RgbaImage& image);

}  // namespace pelliquart::shell
