// The bytes of INI text as its reading tells them apart: blanks, and names' case.
#pragma once

namespace profile {

// True for the characters trimmed around lines, names and values: space, tab, vertical
// tab, form feed and the DOS end-of-file mark (Ctrl-Z).
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A'; }

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace profile
