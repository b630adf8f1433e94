#include "profile/ini_text.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace profile {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// True for the characters trimmed around lines, names and values: space, tab, vertical
// tab, form feed and the DOS end-of-file mark (Ctrl-Z).
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A'; }

// s without blanks at either end.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// s up to its first NUL byte, where a name or a value ends.
std::string_view upToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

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

// True when name, up to a NUL byte, equals wanted but for the case of ASCII letters.
bool sameName(std::string_view name, std::string_view wanted) {
    return equalsIgnoringCase(upToNul(name), wanted);
}

// One line of a text: its content without the line end, the offset where that content
// ends, and the offset of the next line.
struct Line {
    std::string_view content;
    std::size_t end = 0;
    std::size_t next = 0;
};

// The lines of a text from first to last; a line ends at CRLF, LF or a lone CR. The next
// LF is kept from line to line, so that a text of lone CRs is not searched to its end
// for each of its lines.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}

    // The line that starts at offset pos, which never goes back.
    Line at(std::size_t pos) {
        if (nextLf_ < pos || nextLf_ == kUnknown) nextLf_ = find('\n', pos, text_.size());
        const std::size_t end = find('\r', pos, nextLf_);
        std::size_t next = end;
        if (next < text_.size()) next += text_.substr(next, 2) == "\r\n" ? 2 : 1;
        return {text_.substr(pos, end - pos), end, next};
    }

private:
    static constexpr std::size_t kUnknown = std::string_view::npos;

    // The offset of the first c from begin to before end, or end.
    std::size_t find(char c, std::size_t begin, std::size_t end) const {
        if (begin >= end) return end;
        const void* found = std::memchr(text_.data() + begin, c, end - begin);
        return found ? std::size_t(static_cast<const char*>(found) - text_.data()) : end;
    }

    std::string_view text_;
    std::size_t nextLf_ = kUnknown;
};

// The offset of the first line at or after the line start from that may be the header
// of section, as it starts with "[" and the section's name after blanks, or npos; start
// is where the text's lines begin. Most other headers are passed over without reading
// their lines.
std::size_t nextHeaderLine(std::string_view text, std::size_t start, std::size_t from,
                           std::string_view section) {
    for (std::size_t bracket; (bracket = text.find('[', from)) != std::string_view::npos;
         from = bracket + 1) {
        std::size_t lineStart = bracket;
        while (lineStart > start && isBlank(text[lineStart - 1])) --lineStart;
        if (lineStart > start && text[lineStart - 1] != '\n' && text[lineStart - 1] != '\r') continue;
        std::size_t name = bracket + 1;
        while (name < text.size() && isBlank(text[name])) ++name;
        if (equalsIgnoringCase(text.substr(name, section.size()), section)) return lineStart;
    }
    return std::string_view::npos;
}

// The section name of a trimmed line, when it is a header: from its first "[" to its
// last "]", trimmed; whatever follows that "]" is ignored.
std::optional<std::string_view> headerName(std::string_view line) {
    const std::size_t close = line.rfind(']');
    if (!line.starts_with('[') || close == std::string_view::npos) return std::nullopt;
    return trim(line.substr(1, close - 1));
}

}  // namespace

bool isUtf16(std::string_view text) { return text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"); }

ValuePlace findValue(std::string_view text, std::string_view section, std::string_view key) {
    ValuePlace place;
    const std::size_t start = text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    if (const Line first = Lines(text).at(start); first.next > first.end)
        place.lineEnd = text.substr(first.end, first.next - first.end);

    Lines lines(text);
    bool inSection = false;
    for (std::size_t pos = start; pos < text.size();) {
        if (!inSection && (pos = nextHeaderLine(text, start, pos, section)) == std::string_view::npos) break;
        const Line line = lines.at(pos);
        pos = line.next;
        const std::string_view content = trim(line.content);
        if (content.empty()) continue;
        const auto reachedHere = [&] {  // the section's last non-blank line so far
            place.sectionEnd = line.next;
            place.sectionEndsUnended = line.next == line.end;
        };
        if (const std::optional<std::string_view> name = headerName(content)) {
            if (inSection) break;  // only the first section of that name counts
            inSection = place.sectionFound = sameName(*name, section);
            if (inSection) reachedHere();
            continue;
        }
        if (!inSection) continue;
        reachedHere();
        const std::size_t equals = content.find('=');
        if (!sameName(trim(content.substr(0, equals)), key)) continue;
        place.keyFound = true;
        if (equals == std::string_view::npos) {  // the key without "=": its value is empty
            place.keyless = true;
            place.valueBegin = place.valueEnd = line.end;
            return place;
        }
        const std::string_view value = upToNul(trim(content.substr(equals + 1)));
        place.value = unquote(value);
        place.quoted = place.value.size() != value.size();
        place.valueBegin = std::size_t(place.value.data() - text.data());
        place.valueEnd = place.valueBegin + place.value.size();
        return place;
    }
    return place;
}

TextEdit valueEdit(std::string_view text, std::string_view section, std::string_view key,
                   std::string_view value) {
    const ValuePlace place = findValue(text, section, key);
    if (place.keyFound) {
        std::string insert = place.keyless ? "=" : "";
        return {place.valueBegin, place.valueEnd, insert.append(value)};
    }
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
