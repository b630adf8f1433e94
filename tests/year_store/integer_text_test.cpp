// The integer text conversion, to the letter, at the boundaries of each rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/case_name.h"
#include "year_store/integer_text.h"

using namespace std::string_literals;

namespace {

struct ConversionCase {
    // A std::string rather than a C string, so that a row can hold a NUL: "2011\0"s is five
    // characters, where a plain literal would be cut to a valid 2011.
    std::string text;
    // Empty where the text must be refused, which keeps a refusal apart from a converted 0.
    std::optional<std::int32_t> expected;
};

// GoogleTest finds this by argument-dependent lookup; the quotes make leading and trailing spaces
// visible in a failure.
void PrintTo(const ConversionCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

// Decimal stops at 2147483647 either side of zero, so -2147483648 is refused although the type
// holds it. 4294969307 is 2^32 + 2011, which would pass for 2011 if the value wrapped. Hexadecimal
// is a 32-bit pattern, so $FFFFFFFF is -1; leading zeros do not count towards its eight digits.
const ConversionCase kCases[] = {
    // decimal
    {"2011", 2011},
    {"+2011", 2011},
    {"-5", -5},
    {"0", 0},
    {"-0", 0},
    {"+0", 0},
    {"0002011", 2011},
    {"  2011", 2011},
    {" -5", -5},
    {"2147483647", 2147483647},
    {"-2147483647", -2147483647},
    {"00002147483647", 2147483647},
    {"2147483648", std::nullopt},
    {"-2147483648", std::nullopt},
    {"4294967296", std::nullopt},
    {"4294969307", std::nullopt},
    {"99999999999999999999", std::nullopt},
    // hexadecimal
    {"$7DB", 2011},
    {"$7db", 2011},
    {"$0000007DB", 2011},
    {" $7DB", 2011},
    {"$0", 0},
    {"$7FFFFFFF", 2147483647},
    {"$80000000", INT32_MIN},
    {"$FFFFFFFF", -1},
    {"$10000000", 0x10000000},
    {"$0000000000FFFFFFFF", -1},
    {"$123456789", std::nullopt},
    {"$100000000", std::nullopt},
    {"$FFFFFFFF0", std::nullopt},
    {"-$10", std::nullopt},
    {"+$10", std::nullopt},
    {"$-1", std::nullopt},
    {"$ 7DB", std::nullopt},
    {"$G", std::nullopt},
    {"$7DBg", std::nullopt},
    // no rewrite of 0x here: that belongs to reading the stored year
    {"0x7DB", std::nullopt},
    {"x7DB", std::nullopt},
    // nothing to convert, or something left over
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"-", std::nullopt},
    {"+", std::nullopt},
    {"$", std::nullopt},
    {"- 5", std::nullopt},
    {"--5", std::nullopt},
    {"+-5", std::nullopt},
    {"2011a", std::nullopt},
    {"20 11", std::nullopt},
    {"2011.0", std::nullopt},
    {"2011 ", std::nullopt},
    {"\t2011", std::nullopt},
    {"\n2011", std::nullopt},
    {"2011\0"s, std::nullopt},
    {"\xD9\xA1", std::nullopt},
};

class IntegerFromText : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(IntegerFromText, FollowsTheRules) { EXPECT_EQ(integerFromText(GetParam().text), GetParam().expected); }

// GoogleTest needs a distinct name for each row, so two rows must not yield the same name from
// their texts.
INSTANTIATE_TEST_SUITE_P(Table, IntegerFromText, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return caseNameOfText(info.param.text); });

}  // namespace
