#pragma once

#include <QFont>
#include <QString>

#include <string_view>

// The window's Macedonian texts are kept in the 7-bit form that the font "MAC C Swiss"
// draws as Macedonian letters ("mo`at", "ra~no", "}e"). Where that font is missing, or
// where no font can be chosen (title bars, message boxes), they are shown in Cyrillic.

// The font that draws the 7-bit form.
inline constexpr char kMacedonianFontFamily[] = "MAC C Swiss";

// The 7-bit Macedonian text in Unicode Cyrillic; digits, blanks and other punctuation
// stay as they are.
QString toCyrillic(std::string_view text);

// The window's font: "MAC C Swiss" when installed, else "Liberation Sans", else "Arimo",
// else the default sans-serif font, at a character height of 11 pixels.
QFont windowFont();

// True when font is "MAC C Swiss", which shows the 7-bit form as it is.
bool drawsMacedonian(const QFont& font);

// text as shown in font: its bytes unchanged in "MAC C Swiss", else in Cyrillic.
QString shownText(std::string_view text, const QFont& font);
