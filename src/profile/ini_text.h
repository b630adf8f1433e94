// The INI text of a profile file: where a key's value stands, and the edit that sets it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The INI text format of profile files, without any file access. A text is read in
// pieces of any size, so that a file of any size is read in bounded memory.
namespace profile {

// Where a key's value stands in a text, as the first matching section and, in it,
// the first matching line of the key. A line of a section that holds no "=" is the key
// of its text with an empty value.
struct ValuePlace {
    bool utf16 = false;  // the text is UTF-16, told by its byte-order mark
    bool sectionFound = false;
    bool keyFound = false;
    bool keyless = false;             // the key's line holds no "=": a write appends "=value"
    bool quoted = false;              // a pair of quotes was removed around the value
    std::string value;                // trimmed, cut at a NUL byte, one pair of quotes removed,
                                      //   and cut to the scanner's limit
    std::uint64_t valueBegin = 0;     // the value's place in the text, which a write replaces,
    std::uint64_t valueEnd = 0;       //   so that blanks and quotes around it stay
    std::uint64_t sectionEnd = 0;     // just past the section's last non-blank line
    bool sectionEndsUnended = false;  // that line is the last of the text and has no line end
    std::string lineEnd = "\n";       // the text's first line end, or LF when it has none
    std::uint64_t size = 0;           // the bytes read; the whole text unless the key was found
                                      //   or the section ended before its end
    bool ended = true;                // the text holds nothing or ends with a line end
};

// Finds key in section in a text fed to it piece by piece. Lines are trimmed of blanks;
// a header names its section from its first "[" to its last "]"; names end at a NUL byte
// and match without regard to ASCII case. UTF-16 text is read as holding nothing.
// Memory stays bounded whatever the text: it keeps no line, only the value, cut to
// valueLimit bytes.
class ValueScanner {
public:
    ValueScanner(std::string_view section, std::string_view key, std::size_t valueLimit);

    // Reads the next bytes of the text. False once the place is known: the rest of the
    // text need not be fed.
    bool feed(std::string_view bytes);

    // Reads count NUL bytes, as a hole of a sparse file holds, in constant time.
    bool feedNuls(std::uint64_t count);

    // The place, once the text was fed to its end or until feed returned false.
    ValuePlace finish();

private:
    enum class Phase {
        Blanks,        // the blanks at the start of a line
        Skip,          // a line that cannot matter: only its end is looked for
        HeaderBlanks,  // the blanks after "[" of a line that may be the section's header
        HeaderName,    // comparing the section's name
        HeaderAfter,   // the first non-blank after the name
        HeaderRest,    // the last "]" of the line
        KeyName,       // comparing the key's name, in the section
        KeyAfter,      // the first non-blank after the key's name
        KeyEquals,     // the key matched up to a NUL; its "=" is looked for
        ValueBlanks,   // the blanks after "="
        Value,         // the value's bytes
        Brackets,      // a line of the section that starts with "[": whether it holds "]"
    };

    void scan(const char* p, const char* end);
    const char* skipToHeader(const char* p, const char* end);
    const char* matchHeaderName(const char* p, const char* end);

    // How far a header's name was read.
    struct NameReading {
        std::size_t matched = 0;  // bytes of the name equal to the section's so far
        bool blanks = true;       // still in the blanks after "["
    };
    enum class NameEnd { More, Matched, Differs, LineEnd };
    static NameEnd readName(const char*& p, const char* end, std::string_view section, NameReading& reading);
    void tookName(const NameReading& reading, NameEnd nameEnd, std::uint64_t at);
    void resetLine();
    void step(char c);
    void endLine(std::uint64_t end, std::uint64_t next, std::string_view lineEnd);
    void foundValue(std::uint64_t end, char last);
    bool resolveHead(bool atEnd);

    std::string sectionLower_;  // the section's name in lower case
    std::string key_;
    std::size_t valueLimit_;
    ValuePlace place_;
    bool done_ = false;
    std::uint64_t pos_ = 0;  // the offset of the byte being read
    std::string head_;       // the first bytes, held until it is known whether they are a BOM
    bool headDone_ = false;
    bool firstLineEnded_ = false;
    bool inSection_ = false;
    bool crPending_ = false;  // a CR ended the line; a LF may follow it
    std::uint64_t crAt_ = 0;

    std::uint64_t bodyStart_ = 0;  // past the BOM
    char last_ = '\n';             // the last byte fed

    // The line being read.
    Phase phase_ = Phase::Blanks;
    bool hasContent_ = false;
    bool bracketStart_ = false;  // its first non-blank is "["
    bool hasBracket_ = false;    // a "]" follows that "["
    std::uint64_t lastBracket_ = 0;
    std::size_t matched_ = 0;      // bytes of the name compared equal so far
    std::uint64_t nameEnd_ = 0;    // the offset just past the compared name
    bool nulAfterName_ = false;    // the byte at nameEnd_ is NUL
    std::uint64_t afterName_ = 0;  // the first non-blank at or after nameEnd_
    std::uint64_t equals_ = 0;
    std::uint64_t contentEnd_ = 0;  // just past the last non-blank byte
    bool valueFound_ = false;       // the line holds the key's value
    std::uint64_t valueStart_ = 0;
    char valueFirst_ = 0;
    char valueLast_ = 0;  // the byte before valueEnd
    char previous_ = 0;
    std::string valueBytes_;
};

// Finds key in section in a whole text, keeping the whole value.
ValuePlace findValue(std::string_view text, std::string_view section, std::string_view key);

// True when a and b are equal but for the case of ASCII letters.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// A change of a text: the bytes from begin to end replaced by insert.
struct TextEdit {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::string insert;
};

// The edit that sets key in section to value in the text whose place is given; every
// other byte stays as it was. A key line without "=" keeps its text and gets "=value"
// before its line end. A missing key is added after the last non-blank line of the
// section, a missing section at the end of the text, in the text's own line ends.
TextEdit valueEdit(const ValuePlace& place, std::string_view section, std::string_view key,
                   std::string_view value);

}  // namespace profile
