#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The text as a 32-bit signed integer, or nothing when it does not convert. The whole
// text must be used: leading spaces, then either an optional "+" or "-" and decimal
// digits (magnitude at most 2147483647), or "$" and at most eight significant
// hexadecimal digits taken as an unsigned 32-bit pattern.
std::optional<std::int32_t> integerFromText(std::string_view text);
