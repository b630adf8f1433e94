#pragma once

class TSpinEdit;

// What screen readers (AT-SPI, through Qt's accessibility) are told of the year entry
// window. Qt asks for these interfaces only once a screen reader asks for the window,
// so until then they cost nothing.
//
// - TForm1 is a frame named by its caption.
// - TSpinEdit is a spin button with a value: its converted text (none, and the value
//   indeterminate, where the text does not convert), the bounds of what it can hold
//   (-2147483647 to 2147483647) and the step 1 (-1, none, where there is no value, so
//   that a reader says no number for it); its text can be read and edited, what
//   is put into it kept up to its first line break, as a paste is.
// - The window's read-only memo, Memo1, is a multi-line text, read only, whose text is
//   always spoken in Cyrillic, also where the window draws the 7-bit form in "MAC C Swiss";
//   what is scrolled out of its view is not on the screen.
void installAccessibleInterfaces();

// From now on, tells a listening screen reader each change of the field's value that a
// step or a setting makes, as a spin box does. Typing is told as the change of text it
// is: a reader speaks the typed digit, not the whole number once more. Nothing is sent
// while no screen reader listens.
void reportValueChanges(TSpinEdit* field);
