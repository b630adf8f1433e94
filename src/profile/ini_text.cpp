#include "profile/ini_text.h"

#include <algorithm>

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

}  // namespace

bool isUtf16(std::string_view text) { return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"); }

ValuePlace findValue(std::string_view text, std::string_view section, std::string_view key) {
    ValuePlace place;
    bool inSection = false;
    bool lineEndSeen = false;
    std::size_t pos = text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    while (pos < text.size()) {
        const std::size_t contentEnd = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::size_t endLength = lineEndLength(text, contentEnd);
        const std::size_t next = contentEnd + endLength;
        if (!lineEndSeen && endLength > 0) {
            place.lineEnd = text.substr(contentEnd, endLength);
            lineEndSeen = true;
        }
        const std::string_view line = text.substr(pos, contentEnd - pos);
        const std::size_t first = skipBlanks(line, 0);
        const std::size_t close = line.find(']', first);
        if (first < line.size() && line[first] == '[' && close != std::string_view::npos) {
            if (inSection) break;  // the first matching section has ended
            if (equalsIgnoringCase(trim(line.substr(first + 1, close - first - 1)), section)) {
                inSection = place.sectionFound = true;
                place.sectionEnd = next;
                place.sectionEndsUnended = endLength == 0;
            }
        } else if (inSection && first < line.size()) {
            place.sectionEnd = next;
            place.sectionEndsUnended = endLength == 0;
            const std::size_t equals = line.find('=');
            if (equals != std::string_view::npos &&
                equalsIgnoringCase(trim(line.substr(0, equals)), key)) {
                const std::string_view value = unquote(trim(line.substr(equals + 1)));
                place.keyFound = true;
                place.value = value;
                place.valueBegin = std::size_t(value.data() - text.data());
                place.valueEnd = place.valueBegin + value.size();
                break;
            }
        }
        pos = next;
    }
    return place;
}

std::string withValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
    const ValuePlace place = findValue(text, section, key);
    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    const std::string keyLine = std::string(key) + "=" + std::string(value);
    if (place.keyFound) {
        result.append(text.substr(0, place.valueBegin)).append(value).append(text.substr(place.valueEnd));
    } else if (place.sectionFound) {
        result.append(text.substr(0, place.sectionEnd));
        if (place.sectionEndsUnended) result.append(place.lineEnd);
        result.append(keyLine).append(place.lineEnd).append(text.substr(place.sectionEnd));
    } else {
        result.append(text);
        const bool bodyEmpty = text.size() == (text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0);
        if (!bodyEmpty && text.back() != '\n' && text.back() != '\r') result.append(place.lineEnd);
        result.append("[").append(section).append("]").append(place.lineEnd);
        result.append(keyLine).append(place.lineEnd);
    }
    return result;
}

}  // namespace profile
