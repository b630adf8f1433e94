// Fuzz target: the integer text conversion against a plain reference that counts
// digits instead of watching for overflow.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "year_store/integer_text.h"

namespace {

std::optional<std::int32_t> reference(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const bool hex = text.starts_with('$');
    const bool negative = !hex && text.starts_with('-');
    if (hex || negative || text.starts_with('+')) text.remove_prefix(1);
    const std::string_view digits = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (text.empty() || text.find_first_not_of(digits) != std::string_view::npos) return std::nullopt;
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size() - 1));
    if (text.size() > (hex ? 8u : 10u)) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * (hex ? 16 : 10) + std::uint64_t(digit);
    }
    if (hex) return std::int32_t(std::uint32_t(value));
    if (value > 2147483647u) return std::nullopt;
    return negative ? -std::int32_t(value) : std::int32_t(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (integerFromText(text) != reference(text)) __builtin_trap();
    return 0;
}
