#pragma once

#include <QByteArray>
#include <QSize>

class QWidget;

// What the year entry window needs of an X11 window manager. Elsewhere these do nothing.

// True when the program runs on X11.
bool onX11();

// Keeps a tool window listed by the taskbar, as a main window is: called before the window
// is first shown, it keeps the window's utility type but never gives it the owner
// (WM_TRANSIENT_FOR) that Qt gives every tool window, for which taskbars skip it and a
// window manager, which reads it when the window is mapped, keeps it as a dialog.
void keepInTaskbar(QWidget* window);

// True when the native event is the window manager's report of the frame around a
// window (a change of its _NET_FRAME_EXTENTS property).
bool isFrameReport(const QByteArray& eventType, const void* message);

// Gives the window the outer size, in device-independent pixels, with the frame that the
// window manager reports, and leaves the frame's corner where it is. It is done in the
// screen's pixels, where the frame's widths are whole: in device-independent pixels at
// a fractional scale they would be rounded and move the window. False when no frame is
// reported.
bool fitOuterSize(QWidget* window, QSize outer);
