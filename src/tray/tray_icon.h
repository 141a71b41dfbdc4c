// The tray's images: the application's logo drawn as a 32 x 32 icon, and the recording overlay, a red dot
// with a light rim painted into the lower-right corner. Pure functions of their inputs.
#pragma once

#include "shell/image.h"

namespace pelliquart::tray {

inline constexpr int tray_icon_size = 32;

// The logo: a rounded square filled with the brand gradient, a white pointer arrow and its tail.
shell::RgbaImage load_tray_icon();

// A copy of `icon` with the recording dot painted over it: pixels within 5.5 of the centre (width - 7.5,
// height - 7.5) are replaced, red inside 4.1, white at alpha 230 on the rim; all others are untouched.
shell::RgbaImage paint_recording_overlay(shell::RgbaImage icon);

}  // namespace pelliquart::tray
