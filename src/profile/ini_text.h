#pragma once

#include <string>
#include <string_view>

// The INI text format of profile files, without any file access.
namespace profile {

// Where a key's value stands in a text, as the first matching section and, in it,
// the first matching line of the key. A line of a section that holds no "=" is the key
// of its text with an empty value.
struct ValuePlace {
    bool sectionFound = false;
    bool keyFound = false;
    bool keyless = false;             // the key's line holds no "=": a write appends "=value"
    bool quoted = false;              // a pair of quotes was removed around the value
    std::string_view value;           // trimmed, cut at a NUL byte, one pair of quotes removed
    std::size_t valueBegin = 0;       // the value's place in the text, which a write replaces,
    std::size_t valueEnd = 0;         //   so that blanks and quotes around it stay
    std::size_t sectionEnd = 0;       // just past the section's last non-blank line
    bool sectionEndsUnended = false;  // that line is the last of the text and has no line end
    std::string_view lineEnd = "\n";  // the text's first line end, or LF when it has none
};

// True for UTF-16 text, told by its byte-order mark: this format reads it as holding
// nothing and never edits it, which would mix encodings in one file.
bool isUtf16(std::string_view text);

// Finds key in section. Lines are trimmed of blanks; a header names its section from
// its first "[" to its last "]"; names end at a NUL byte and match without regard to
// ASCII case.
ValuePlace findValue(std::string_view text, std::string_view section, std::string_view key);

// A change of a text: the bytes from begin to end replaced by insert.
struct TextEdit {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string insert;
};

// The edit that sets key in section to value; every other byte stays as it was. A key
// line without "=" keeps its text and gets "=value" before its line end. A missing key
// is added after the last non-blank line of the section, a missing section
// at the end of the text, in the text's own line ends.
TextEdit valueEdit(std::string_view text, std::string_view section, std::string_view key,
                   std::string_view value);

}  // namespace profile
