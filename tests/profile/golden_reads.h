/*
 * Holds whole settings files as byte strings, each paired with the value that a read of
 * SystemTime/Year gives. The store's read test checks each row against its expected value, then
 * feeds the same file in pieces of every size and wants the same result as from the whole. The
 * comparison with the platform takes only the name and the file from a row and asks the platform
 * for the answer, so a new row is tried in both places.
 */
#pragma once

// The golden read table: settings files and the value of SystemTime/Year that a read
// of each gives, one case per rule of the format.
#include <string>

namespace golden {

using namespace std::string_literals;

// The file and the value are std::string rather than C strings because a case may hold NUL bytes,
// which a char pointer alone could not carry past the first one.
struct ReadCase {
    const char* name;
    std::string file;
    // An empty string stands both for an empty value and for no matching key: the rows empty_value
    // and key_in_other_section expect the same.
    std::string expected;  // the value of SystemTime/Year
};

// Two spellings matter when adding a row. A literal with a NUL byte needs the s suffix, since
// without it the string would end at the first NUL and nul_bytes_elsewhere would be an empty file.
// A hex escape takes in all hex digits after it, so \x1C and 2011 are separate literals. The long
// rows fix the limit of 1023 bytes: 2000 sevens give 1023, while in quotes 1022 come back whole,
// 1023 give 1022 and 1024 give 1023, so cutting and removing quotes cannot be swapped freely.
inline const ReadCase kReadCases[] = {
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
    {"header_to_last_bracket", "[SystemTime]]\nYear=2011\n", ""},
    {"header_with_text_between_brackets", "[SystemTime] x ]\nYear=2011\n", ""},
    {"text_after_last_bracket", "[SystemTime] x ] y\nYear=1\n[SystemTime] x]\nYear=2\n", ""},
    {"blanks_around_key_and_value", "[SystemTime]\n \tYear \t= \t2011 \t\n", "2011"},
    {"vertical_tab_form_feed_ctrl_z_are_blanks", "\f[\vSystemTime\f]\x1A\n\x1AYear\v=\f2011\x1A\n", "2011"},
    {"other_controls_are_not_blanks",
     "[SystemTime]\nYear=\x1C"
     "2011\xA0\n",
     "\x1C"
     "2011\xA0"},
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
    {"line_without_equals", "[SystemTime]\nYear\nYear 2\nYear=3\n", ""},
    {"keyless_line_shadows_later_lines", "[SystemTime]\nYear\nYear=2011\n", ""},
    {"keyless_line_trimmed", "[SystemTime]\n  Year \t\nYear=2011\n", ""},
    {"other_keyless_line", "[SystemTime]\nYear 2\nYear=3\n", "3"},
    {"unclosed_header_is_a_line", "[SystemTime]\n[Other\nYear=1\n", "1"},
    {"comment_line", "[SystemTime]\n;Year=1\n# Year=2\nYear=3\n", "3"},
    {"longer_key", "[SystemTime]\nYears=1\nYea=2\n", ""},
    {"longer_section", "[SystemTimes]\nYear=1\n", ""},
    {"empty_file", "", ""},
    {"cut_to_buffer", "[SystemTime]\nYear=" + std::string(2000, '7') + "\n", std::string(1023, '7')},
    {"quoted_shorter_than_buffer", "[SystemTime]\nYear=\"" + std::string(1022, '7') + "\"\n",
     std::string(1022, '7')},
    {"quoted_as_long_as_buffer", "[SystemTime]\nYear=\"" + std::string(1023, '7') + "\"\n",
     std::string(1022, '7')},
    {"quoted_longer_than_buffer", "[SystemTime]\nYear='" + std::string(1024, '7') + "'\n",
     std::string(1023, '7')},
    {"long_line_before", "[SystemTime]\n" + std::string(70000, 'K') + "=1\nYear=2\n", "2"},
    {"nul_bytes_elsewhere", "\0\0junk\n[SystemTime]\nYear=9\n"s, "9"},
    {"nul_ends_key_name", "[SystemTime]\nYear\0=1\n"s, "1"},
    {"nul_ends_keyless_name", "[SystemTime]\nYear\0junk\nYear=1\n"s, ""},
    {"nul_after_blank_in_name", "[SystemTime]\nYear \0=1\n"s, ""},
    {"nul_ends_section_name", "[SystemTime\0x]]\nYear=1\n"s, "1"},
    {"nul_in_header_after_bracket", "[SystemTime]\0]\nYear=1\n"s, ""},
    {"nul_ends_value", "[SystemTime]\nYear=2011\0junk\n"s, "2011"},
    {"blank_before_nul_kept", "[SystemTime]\nYear= 20 \0 11\n"s, "20 "},
    {"quotes_removed_after_nul_cut", "[SystemTime]\nYear=\"20\"\0x\n"s, "20"},
    // Not converted to the ANSI code page, unlike GetPrivateProfileStringA.
    {"utf8_value_kept_as_bytes", "\xEF\xBB\xBF[SystemTime]\nYear=\xC3\xA9\n", "\xC3\xA9"},
};

}  // namespace golden
