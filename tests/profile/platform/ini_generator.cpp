/*
 * Builds one random settings file line by line and gathers, as it goes, the section and key names
 * that a reader could find in it. Generator's file() picks the encoding first, since values and
 * junk depend on it, then draws each line from weighted kinds, joins the lines with line ends and
 * turns the result into UTF-16 in a few cases. The draws come in sequence from the caller's one
 * random engine, so adding or moving a draw changes the files that a seed gives.
 */
#include "profile/platform/ini_generator.h"

#include <algorithm>
#include <string_view>

using namespace std::string_literals;

namespace {

const char* const kSections[] = {"SystemTime", "systemtime", "SYSTEMTIME", "SystemTimes",
                                 "System",     "Other",      "A b"};
const char* const kKeys[] = {"Year",  "year",   "YEAR",  "Day",   "Yea",
                             "Years", "Year 2", ";Year", "#Year", "Key"};
// Values with a NUL byte need the s suffix, or the string would stop before that byte and the case
// would be lost.
const std::string kValues[] = {"2011",
                               "",
                               "-5",
                               "\"2011\"",
                               "'2011'",
                               "\" 2011 \"",
                               "\"2011'",
                               "\"",
                               "'",
                               "\"\"2011\"\"",
                               "a=b",
                               "2011 ; c",
                               "[x]",
                               "2011\0junk"s,
                               " 20 \0 11"s,
                               "\"20\"\0x"s,
                               "\"1\0\""s,
                               "\0"s,
                               "\x1C"
                               "2011"};
const std::string kAnsiText[] = {"\xE9", "\x80\xFF", "\x81\x8D",
                                 "\xA0"
                                 "2011\xA0",
                                 "\x85"};
const std::string kUtf8Text[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xE4\xB8\xAD",
                                 "\xC2\xA0"
                                 "2011"};
const char* const kLineEnds[] = {"\n", "\r\n", "\r", "\n\r"};
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Serves for one file: file_ gathers names while the text is built, so a second call of file()
// would carry the first call's names over.
class Generator {
public:
    explicit Generator(std::mt19937_64& random) : random_(random) {}

    GeneratedFile file() {
        const std::size_t encoding = below(100);
        // Of the 100 draws, 0 to 9 give a UTF-8 file with a byte-order mark, 96 to 99 a UTF-16
        // one, and the rest plain bytes. The flag must be set before the first line() call, as
        // value() and junk() read it.
        utf8_ = encoding < 10;
        const int lineEndStyle = int(below(5));  // one of kLineEnds throughout, or mixed
        std::string text = utf8_ ? std::string(kUtf8Bom) : "";
        const std::size_t lines = 1 + below(14);
        for (std::size_t i = 0; i < lines; ++i) {
            text += line();
            if (i + 1 < lines || chance(80))
                text += lineEndStyle < 4 ? kLineEnds[lineEndStyle] : pick(kLineEnds);
        }
        file_.text = encoding >= 96 ? utf16(text, encoding % 2 == 0) : text;
        file_.sections.push_back("SystemTime");
        file_.keys.push_back("Year");
        // unique drops only equal neighbours, so the names are sorted first; names that differ in
        // letter case stay apart.
        for (auto* names : {&file_.sections, &file_.keys}) {
            std::ranges::sort(*names);
            names->erase(std::unique(names->begin(), names->end()), names->end());
        }
        return file_;
    }

private:
    // n must be at least 1, since 0 - 1 would wrap to the largest std::size_t.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    bool chance(int percent) { return below(100) < std::size_t(percent); }
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

    // Mostly nothing, else a few of the characters that readers trim.
    std::string blanks() {
        static const char kBlanks[] = {' ', '\t', '\v', '\f', '\x1A'};
        std::string out;
        if (chance(50)) return out;
        for (std::size_t n = 1 + below(3); n > 0; --n) out += chance(70) ? ' ' : pick(kBlanks);
        return out;
    }

    std::string line() {
        const std::size_t kind = below(100);
        if (kind < 22) return header();
        if (kind < 62) return keyLine();
        if (kind < 72) return keylessLine();
        if (kind < 78) return (chance(50) ? ";" : "#") + std::string(pick(kKeys)) + "=" + value();
        if (kind < 86) return blanks();
        if (kind < 89) return std::string(3000 + below(70000), 'K') + "=1";
        if (kind < 91) return std::string(kUtf8Bom) + pick(kSections);
        return junk();
    }

    std::string header() {
        std::string name = pick(kSections);
        file_.sections.push_back(name);
        const std::string open = blanks() + "[" + blanks();
        switch (below(10)) {
        // A header's name runs to its last bracket, so for SystemTime this case and the next also
        // suggest the names "SystemTime]" and "SystemTime] x".
        case 0: file_.sections.push_back(name + "]"); return open + name + "]]";
        case 1: file_.sections.push_back(name + "] x"); return open + name + "] x ]" + blanks();
        case 2: return open + name + "] ; " + pick(kKeys);
        case 3: return open + name + "\0junk]"s;
        case 4: file_.keys.push_back("[" + name); return "[" + name;  // no "]": a line of the section
        case 5: return "[]";
        default: return open + name + blanks() + "]" + blanks();
        }
    }

    std::string keyLine() {
        const std::string key = pick(kKeys);
        file_.keys.push_back(key);
        const std::string separator = blanks() + "=" + blanks();
        switch (below(8)) {
        case 0: return blanks() + key + "\0junk"s + separator + value();
        case 1: return "=" + value();
        default: return blanks() + key + separator + value() + blanks();
        }
    }

    std::string keylessLine() {
        const std::string key = pick(kKeys);
        file_.keys.push_back(key);
        return blanks() + key + (chance(20) ? "\0x"s : "") + blanks();
    }

    std::string value() {
        const std::size_t kind = below(100);
        if (kind < 60) return pick(kValues);
        if (kind < 72) return utf8_ ? pick(kUtf8Text) : pick(kAnsiText);
        static const std::size_t kLengths[] = {1020, 1021, 1022, 1023, 1024, 1025, 2000, 5000};
        // The lengths lie around the 1023 bytes that a read gives at most, and up to seven blanks
        // in front show whether trimming comes before the cut.
        std::string digits = std::string(below(8), ' ') + std::string(pick(kLengths), '7');
        // The text has at least 1020 characters, so the last four exist; a different tail shows
        // where a long value was cut.
        if (chance(20)) digits.replace(digits.size() - 4, 4, "2011");
        if (chance(50)) return digits;
        const char quote = chance(50) ? '"' : '\'';
        // One character makes room for the opening quote: 1023 sevens without blanks become 1022
        // between quotes, 1024 characters in all.
        return quote + digits.substr(1) + quote;
    }

    // Random bytes without line ends; ASCII alone in a UTF-8 file, so that it stays valid.
    std::string junk() {
        std::string out;
        for (std::size_t n = below(20); n > 0; --n) {
            char c = char(below(utf8_ ? 128 : 256));
            // A line end would split the junk into two lines, so "=" takes its place.
            out += c == '\r' || c == '\n' ? '=' : c;
        }
        return out;
    }

    // text as UTF-16 with a byte-order mark, its bytes taken as code points.
    static std::string utf16(std::string_view text, bool littleEndian) {
        std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
        // Widens each byte by itself: "A" becomes 41 00 in little-endian order and 00 41 in
        // big-endian order.
        for (const char c : text) out += littleEndian ? std::string{c, '\0'} : std::string{'\0', c};
        return out;
    }

    std::mt19937_64& random_;
    bool utf8_ = false;
    GeneratedFile file_;
};

}  // namespace

GeneratedFile generateFile(std::mt19937_64& random) { return Generator(random).file(); }
