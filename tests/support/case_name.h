#pragma once

#include <string>

// Names for the cases of a parameterised test, which gtest lists and ctest takes as the
// tests' names: they must be the same in every build, so they are made from the case's
// own fields, never from its bytes.

// Names a case by its field name.
inline constexpr auto kByCaseName = [](const auto& info) { return std::string(info.param.name); };

// A name made of a case's text: its letters and digits as they are, every other byte as
// "_" and two hexadecimal digits ("+2011" is "_2B2011"), and "empty" for the empty text.
std::string caseNameOfText(const std::string& text);
