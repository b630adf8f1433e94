#pragma once

#include <QString>

// The box for an error raised while an event was handled: text, the application title
// as caption, the stop icon and one OK button, over the active window. The program's
// other windows are disabled until it is closed.
void showErrorBox(const QString& text);

// The box for an error that escaped the event loop: caption and text as given, the stop
// icon and one OK button, owned by no window.
void showEscapedErrorBox(const QString& caption, const QString& text);
