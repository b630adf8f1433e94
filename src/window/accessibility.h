#pragma once

class TSpinEdit;

// What screen readers (AT-SPI, through Qt's accessibility) are told of the year entry
// window. Qt asks for these interfaces only once a screen reader asks for the window,
// so until then they cost nothing.
//
// - TForm1 is a frame named by its caption.
// - TSpinEdit is a spin button with a value: its value, the bounds of what it can hold
//   (-2147483647 to 2147483647) and the step 1; its text can be read and edited.
// - The read-only memo is a multi-line text, read only, whose text is always spoken in
//   Cyrillic, also where the window draws the 7-bit form in "MAC C Swiss".
void installAccessibleInterfaces();

// From now on, tells a listening screen reader each change of the field's value, as a
// spin box does. Nothing is sent while no screen reader listens.
void reportValueChanges(TSpinEdit* field);
