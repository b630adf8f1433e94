#pragma once

#include <QByteArray>
#include <QSize>

class QWidget;

// What the year entry window needs of an X11 window manager. Elsewhere these do nothing.

// True when the program runs on X11.
bool onX11();

// Writes the window's title and icon text (the title when it has none) as the legacy
// WM_NAME and WM_ICON_NAME, in the form that legacyText gives, over what Qt writes there:
// Qt converts them by the program's locale, and in a locale that has no Cyrillic writes
// UTF-8 bytes as Latin-1. Called once the native window exists, and after each change.
void writeLegacyTitles(QWidget* window);

// True when the native event is the window manager's report of the frame around a
// window (a change of its _NET_FRAME_EXTENTS property).
bool isFrameReport(const QByteArray& eventType, const void* message);

// Gives the window the outer size, in device-independent pixels, with the frame that the
// window manager reports, but never a client area smaller than minimumClient: a frame
// taller or wider than the designed one adds to the outer size instead. The frame's corner
// stays where it is. It is done in the screen's pixels, where the frame's widths are
// whole: in device-independent pixels at a fractional scale they would be rounded and move
// the window. False when no frame is reported.
bool fitOuterSize(QWidget* window, QSize outer, QSize minimumClient);
