#pragma once

#include <QMargins>

#include <optional>

class QWidget;

// What the year entry window needs of an X11 window manager. Elsewhere these do nothing.

// Keeps a shown tool window listed by the taskbar, as a main window is: drops the owner
// (WM_TRANSIENT_FOR) that Qt gives every tool window, for which taskbars skip it.
void keepInTaskbar(QWidget* window);

// The frame around the window as the window manager reports it, once it has; nothing on
// Wayland, where the designed size is the client size; on other platforms, what Qt knows
// of it.
std::optional<QMargins> reportedFrame(QWidget* window);
