// Reading one value from real profile files, one case per rule of the format.
#include <gtest/gtest.h>

#include <string>

#include "profile/profile.h"
#include "support/config_home.h"

using namespace std::string_literals;

namespace {

struct ReadCase {
    const char* name;
    std::string file;
    std::string expected;  // the value of SystemTime/Year
};

const ReadCase kReadCases[] = {
    {"plain", "[SystemTime]\nYear=2011\n", "2011"},
    {"crlf", "[SystemTime]\r\nYear=2011\r\n", "2011"},
    {"lone_cr", "[SystemTime]\rYear=2011\r", "2011"},
    {"lf_then_cr", "[SystemTime]\n\rYear=2011\n\r", "2011"},
    {"no_final_line_end", "[SystemTime]\nYear=2011", "2011"},
    {"utf8_bom", "\xEF\xBB\xBF[SystemTime]\nYear=2011\n", "2011"},
    {"bom_not_at_start", "\n\xEF\xBB\xBF[SystemTime]\nYear=2011\n", ""},
    {"blanks_around_header", " \t[ \tSystemTime  ]\nYear=1\n", "1"},
    {"text_after_header", "[SystemTime] ; the year\nYear=1\n", "1"},
    {"header_without_bracket", "[SystemTime\nYear=1\n", ""},
    {"blanks_around_key_and_value", "[SystemTime]\n \tYear \t= \t2011 \t\n", "2011"},
    {"double_quotes", "[SystemTime]\nYear=\"2011\"\n", "2011"},
    {"single_quotes", "[SystemTime]\nYear= '2011' \n", "2011"},
    {"quotes_inside_blanks_kept", "[SystemTime]\nYear=\" 2011 \"\n", " 2011 "},
    {"mismatched_quotes", "[SystemTime]\nYear=\"2011'\n", "\"2011'"},
    {"only_one_pair_removed", "[SystemTime]\nYear=\"\"2011\"\"\n", "\"2011\""},
    {"lone_quote", "[SystemTime]\nYear=\"\n", "\""},
    {"semicolon_in_value", "[SystemTime]\nYear=2011 ; comment\n", "2011 ; comment"},
    {"equals_in_value", "[SystemTime]\nYear=a=b\n", "a=b"},
    {"empty_value", "[SystemTime]\nYear=\nYear=5\n", ""},
    {"case_of_names", "[SYSTEMtime]\nyEAR=7\n", "7"},
    {"first_key_wins", "[SystemTime]\nYear=1\nYear=2\n", "1"},
    {"first_section_wins", "[SystemTime]\nDay=1\n[systemtime]\nYear=2\n", ""},
    {"lines_before_first_section", "Year=1\n[SystemTime]\n", ""},
    {"key_in_other_section", "[Other]\nYear=1\n[SystemTime]\nDay=2\n", ""},
    {"section_ends_at_next_header", "[SystemTime]\n[Other]\nYear=1\n", ""},
    {"line_without_equals", "[SystemTime]\nYear\nYear 2\nYear=3\n", "3"},
    {"comment_line", "[SystemTime]\n;Year=1\n# Year=2\nYear=3\n", "3"},
    {"longer_key", "[SystemTime]\nYears=1\nYea=2\n", ""},
    {"longer_section", "[SystemTimes]\nYear=1\n", ""},
    {"empty_file", "", ""},
    {"cut_to_buffer", "[SystemTime]\nYear=" + std::string(2000, '7') + "\n", std::string(1023, '7')},
    {"nul_bytes_elsewhere", "\0\0junk\n[SystemTime]\nYear=9\n"s, "9"},
};

class ReadValue : public ConfigHomeTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadValue, ReadsTheFirstMatchingValue) {
    writeFile(path("SysTime.ini"), GetParam().file);
    EXPECT_EQ(profile::readValue("SysTime.ini", "SystemTime", "Year"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, ReadValue, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
