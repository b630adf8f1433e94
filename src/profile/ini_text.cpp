#include "profile/ini_text.h"

#include <algorithm>
#include <cstring>

namespace profile {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// True for the characters trimmed around names and values.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Offset of the first non-blank character of s at or after from, or s.size().
std::size_t skipBlanks(std::string_view s, std::size_t from) {
    while (from < s.size() && isBlank(s[from])) ++from;
    return from;
}

// s without blanks at either end.
std::string_view trim(std::string_view s) {
    s.remove_prefix(skipBlanks(s, 0));
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// s without one pair of matching double or single quotes around it.
std::string_view unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// True when a and b are equal but for the case of ASCII letters.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, {}, lower, lower);
}

// The length of the line end at offset at: 2 for CRLF, 1 for LF or a lone CR, else 0.
std::size_t lineEndLength(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    return text[at] == '\n' ? 1 : 0;
}

// Finds the line ends (CR or LF) of a text from left to right with memchr. The next LF
// is kept from call to call, so that a text of lone CRs is not searched to its end for
// each line.
class LineEnds {
public:
    explicit LineEnds(std::string_view text) : text_(text) {}

    // Offset of the first CR or LF at or after at, or the text's size; at never goes back.
    std::size_t from(std::size_t at) {
        if (at >= text_.size()) return text_.size();
        if (!nextLfKnown_ || nextLf_ < at) {
            const void* lf = std::memchr(text_.data() + at, '\n', text_.size() - at);
            nextLf_ = lf ? offsetOf(lf) : text_.size();
            nextLfKnown_ = true;
        }
        const void* cr = std::memchr(text_.data() + at, '\r', nextLf_ - at);
        return cr ? offsetOf(cr) : nextLf_;
    }

private:
    std::size_t offsetOf(const void* p) const { return std::size_t(static_cast<const char*>(p) - text_.data()); }

    std::string_view text_;
    std::size_t nextLf_ = 0;
    bool nextLfKnown_ = false;
};

}  // namespace

bool isUtf16(std::string_view text) { return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"); }

ValuePlace findValue(std::string_view text, std::string_view section, std::string_view key) {
    ValuePlace place;
    const std::size_t start = text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    LineEnds ends(text);
    const std::size_t firstEnd = ends.from(start);
    if (const std::size_t length = lineEndLength(text, firstEnd)) place.lineEnd = text.substr(firstEnd, length);

    // Before the section only headers matter: from one "[" to the next, taking those
    // that are the first non-blank character of their line.
    std::size_t pos = start;
    while (!place.sectionFound) {
        const std::size_t bracket = text.find('[', pos);
        if (bracket == std::string_view::npos) return place;
        pos = bracket + 1;
        std::size_t lineStart = bracket;
        while (lineStart > start && isBlank(text[lineStart - 1])) --lineStart;
        if (lineStart > start && text[lineStart - 1] != '\n' && text[lineStart - 1] != '\r') continue;
        // The name, trimmed, starts where the blanks after "[" end; most headers differ
        // from the section there already.
        const std::string_view name = text.substr(skipBlanks(text, bracket + 1));
        if (!equalsIgnoringCase(name.substr(0, section.size()), section)) continue;
        const std::size_t contentEnd = ends.from(bracket);
        const std::string_view line = text.substr(bracket, contentEnd - bracket);
        const std::size_t close = line.find(']');
        if (close == std::string_view::npos || !equalsIgnoringCase(trim(line.substr(1, close - 1)), section))
            continue;
        place.sectionFound = true;
        place.sectionEnd = pos = contentEnd + lineEndLength(text, contentEnd);
        place.sectionEndsUnended = pos == contentEnd;
    }

    // In the section, line by line up to the next header.
    while (pos < text.size()) {
        const std::size_t contentEnd = ends.from(pos);
        const std::size_t next = contentEnd + lineEndLength(text, contentEnd);
        const std::string_view line = text.substr(pos, contentEnd - pos);
        const std::size_t first = skipBlanks(line, 0);
        pos = next;
        if (first == line.size()) continue;  // a blank line
        if (line[first] == '[' && line.find(']', first) != std::string_view::npos) break;
        place.sectionEnd = next;
        place.sectionEndsUnended = next == contentEnd;
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos && equalsIgnoringCase(trim(line.substr(0, equals)), key)) {
            const std::string_view value = unquote(trim(line.substr(equals + 1)));
            place.keyFound = true;
            place.value = value;
            place.valueBegin = std::size_t(value.data() - text.data());
            place.valueEnd = place.valueBegin + value.size();
            break;
        }
    }
    return place;
}

TextEdit valueEdit(std::string_view text, std::string_view section, std::string_view key,
                   std::string_view value) {
    const ValuePlace place = findValue(text, section, key);
    if (place.keyFound) return {place.valueBegin, place.valueEnd, std::string(value)};
    const std::string keyLine = std::string(key) + "=" + std::string(value) + std::string(place.lineEnd);
    if (place.sectionFound) {
        const std::string_view lineEnd = place.sectionEndsUnended ? place.lineEnd : "";
        return {place.sectionEnd, place.sectionEnd, std::string(lineEnd) + keyLine};
    }
    const bool bodyEmpty = text.size() == (text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0);
    const bool ended = bodyEmpty || text.back() == '\n' || text.back() == '\r';
    return {text.size(), text.size(),
            std::string(ended ? "" : place.lineEnd) + "[" + std::string(section) + "]" +
                std::string(place.lineEnd) + keyLine};
}

}  // namespace profile
