#pragma once

class QWidget;

// Keeps a shown tool window listed by the taskbar, as a main window is: on X11 drops
// the owner (WM_TRANSIENT_FOR) that Qt gives every tool window, for which taskbars skip
// it. Elsewhere it does nothing.
void keepInTaskbar(QWidget* window);
