#pragma once

// The system's beep. On X11 it is the X bell, which the desktop sounds as it is set up
// to. Qt's Wayland platform has no bell of its own; there it is the desktop's bell event
// sound ("bell-window-system" of the freedesktop sound theme), played through the sound
// server. Where neither can sound, the beep is silent.
void systemBeep();
