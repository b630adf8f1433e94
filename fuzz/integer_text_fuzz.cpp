// Fuzz target: the integer text conversion against a reference built from the rules
// alone, each rule applied around std::from_chars, which does the digits and the range.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "year_store/integer_text.h"

namespace {

// The whole of digits as an unsigned 32-bit number in base, or nothing. from_chars takes
// no sign and no blank for an unsigned type, so digits must start with a digit.
std::optional<std::uint32_t> wholeUnsigned(std::string_view digits, int base) {
    std::uint32_t value = 0;
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

std::optional<std::int32_t> reference(std::string_view text) {
    // Only the space character counts as a leading blank.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    text.remove_prefix(first);

    // "$" and hexadecimal digits: a 32-bit pattern, read as signed. A ninth significant
    // digit is refused, which is the same as a value above 32 bits.
    if (text.front() == '$') {
        const auto pattern = wholeUnsigned(text.substr(1), 16);
        if (!pattern) return std::nullopt;
        return std::int32_t(*pattern);
    }

    // An optional "-" or "+", then decimal digits of a magnitude up to 2147483647.
    const bool negative = text.front() == '-';
    if (negative || text.front() == '+') text.remove_prefix(1);
    const auto magnitude = wholeUnsigned(text, 10);
    if (!magnitude || *magnitude > 2147483647u) return std::nullopt;
    return negative ? -std::int32_t(*magnitude) : std::int32_t(*magnitude);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (integerFromText(text) != reference(text)) __builtin_trap();
    return 0;
}
