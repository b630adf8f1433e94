#pragma once

#include <QByteArray>
#include <QString>

// The form of a text for the legacy X11 text properties (WM_NAME, WM_ICON_NAME), which a
// window manager decodes without knowing the program's locale: Latin-1 (type STRING) when
// every character fits, otherwise compound text (type COMPOUND_TEXT), in which Cyrillic
// is ISO 8859-5. It never depends on the program's own locale.
struct LegacyText {
    bool compound;    // COMPOUND_TEXT; STRING otherwise
    QByteArray text;  // the property's bytes
};

// A character that neither Latin-1 nor ISO 8859-5 holds, and a control character other
// than tab and line feed, which the properties do not allow, become "?".
LegacyText legacyText(const QString& text);
