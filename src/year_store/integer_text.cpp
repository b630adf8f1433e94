/*
 * Strips the spaces and one sign or "$", then builds the magnitude unsigned, testing before each
 * digit that it still fits.
 */
#include "year_store/integer_text.h"

namespace {

// The value of c as a digit in base 16 or 10, or -1 when it is none.
int digitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<std::int32_t> integerFromText(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const bool hex = text.starts_with('$');
    const bool negative = !hex && text.starts_with('-');
    if (hex || negative || text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;

    const int base = hex ? 16 : 10;
    std::uint32_t value = 0;
    for (const char c : text) {
        const int digit = digitValue(c, base);
        if (digit < 0) return std::nullopt;
        if (hex) {
            // Above this the top four bits are in use and the multiplication would lose them;
            // leading zeros do not count.
            if (value > 0x0FFFFFFFu) return std::nullopt;
            value = value * 16 + std::uint32_t(digit);
        } else {
            // With digit 7 the limit is 214748364, so 2147483647 passes; with digit 8 it is
            // 214748363, so 2147483648 is refused, also after a minus.
            if (value > (0x7FFFFFFFu - std::uint32_t(digit)) / 10) return std::nullopt;
            value = value * 10 + std::uint32_t(digit);
        }
    }
    const auto pattern = std::int32_t(value);  // two's complement: $FFFFFFFF is -1
    return negative ? -pattern : pattern;
}
