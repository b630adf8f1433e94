// Fuzz target: the profile text format. Any bytes are read as a plain reading reads
// them that first cuts the text into lines, whether fed whole or in pieces of any size
// with runs of NUL bytes fed as holes; a write then reads back the written value and
// keeps every other byte of the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "profile/ini_text.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// The characters trimmed around lines, names and values.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view beforeNul(std::string_view s) {
    const std::size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// Names end at a NUL byte and match without regard to ASCII case.
bool sameName(std::string_view a, std::string_view b) {
    a = beforeNul(a);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// A line: where its content begins and ends, and where the next line begins.
struct Line {
    std::size_t begin, end, next;
};

// The text cut into lines at CRLF, LF and lone CR, all at once.
std::vector<Line> linesOf(std::string_view text, std::size_t from) {
    std::vector<Line> lines;
    while (from < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", from), text.size());
        std::size_t next = end;
        if (next < text.size()) next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        lines.push_back({from, end, next});
        from = next;
    }
    return lines;
}

// The format read the plain way: the text cut into lines, then every line in turn.
profile::ValuePlace referenceFind(std::string_view text, std::string_view section, std::string_view key) {
    profile::ValuePlace place;
    place.size = text.size();
    const std::size_t bodyStart = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    place.ended = text.size() == bodyStart || text.back() == '\n' || text.back() == '\r';
    const std::vector<Line> lines = linesOf(text, text.starts_with("\xEF\xBB\xBF") ? 3 : 0);
    if (!lines.empty() && lines.front().next > lines.front().end)
        place.lineEnd = text.substr(lines.front().end, lines.front().next - lines.front().end);
    bool inSection = false;
    for (const Line& line : lines) {
        const std::string_view content = trim(text.substr(line.begin, line.end - line.begin));
        if (content.empty()) continue;
        const std::size_t lastBracket = content.find_last_of(']');
        const bool header = content.front() == '[' && lastBracket != std::string_view::npos;
        if (header && inSection) break;
        if (header) inSection = sameName(trim(content.substr(1, lastBracket - 1)), section);
        if (!inSection) continue;
        place.sectionFound = true;
        place.sectionEnd = line.next;
        place.sectionEndsUnended = line.next == line.end;
        if (header) continue;
        const std::size_t equals = content.find('=');
        const bool keyless = equals == std::string_view::npos;
        if (!sameName(keyless ? content : trim(content.substr(0, equals)), key)) continue;
        place.keyFound = true;
        if (keyless) {
            place.keyless = true;
            place.valueBegin = place.valueEnd = line.end;
            break;
        }
        std::string_view value = beforeNul(trim(content.substr(equals + 1)));
        const bool quote = !value.empty() && (value.front() == '"' || value.front() == '\'');
        if (value.size() >= 2 && quote && value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
            place.quoted = true;
        }
        place.value = std::string(value);
        place.valueBegin = std::size_t(value.data() - text.data());
        place.valueEnd = place.valueBegin + value.size();
        break;
    }
    return place;
}

bool samePlace(const profile::ValuePlace& a, const profile::ValuePlace& b) {
    if (a.sectionFound != b.sectionFound || a.keyFound != b.keyFound || a.lineEnd != b.lineEnd) return false;
    if (!a.sectionFound && (a.size != b.size || a.ended != b.ended)) return false;
    if (a.sectionFound && (a.sectionEnd != b.sectionEnd || a.sectionEndsUnended != b.sectionEndsUnended))
        return false;
    return !a.keyFound || (a.keyless == b.keyless && a.quoted == b.quoted && a.valueBegin == b.valueBegin &&
                           a.valueEnd == b.valueEnd && a.value == b.value);
}

// A value that reads back as written: no line ends or NUL bytes, and nothing at its
// ends that reading trims (blanks) or removes (quotes).
bool readsBackAsWritten(const std::string& value) {
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return false;
    if (value.empty()) return true;
    const auto trimmedOrQuoted = [](char c) { return isBlank(c) || c == '"' || c == '\''; };
    return !trimmedOrQuoted(value.front()) && !trimmedOrQuoted(value.back());
}

// The place found by a scanner fed the text in pieces of pieceSize bytes at most, each
// run of NUL bytes fed as a hole.
profile::ValuePlace inPieces(std::string_view text, std::string_view section, std::string_view key,
                             std::size_t pieceSize) {
    profile::ValueScanner scanner(section, key, text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        bool more;
        if (text[pos] == '\0') {
            const std::size_t run = std::min(text.find_first_not_of('\0', pos), text.size()) - pos;
            more = scanner.feedNuls(run);
            pos += run;
        } else {
            const std::size_t n = std::min({pieceSize, text.size() - pos, text.find('\0', pos) - pos});
            more = scanner.feed(text.substr(pos, n));
            pos += n;
        }
        if (!more) break;
    }
    return scanner.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static const char* const kSections[] = {"SystemTime", "systemtime", "Other"};
    static const char* const kKeys[] = {"Year", "YEAR", "Key"};
    const std::string section = input.PickValueInArray(kSections);
    const std::string key = input.PickValueInArray(kKeys);
    const std::string value = input.ConsumeRandomLengthString(32);
    const std::size_t pieceSize = input.ConsumeIntegralInRange<std::size_t>(1, 64);
    const std::string text = input.ConsumeRemainingBytesAsString();
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        check(profile::findValue(text, section, key).utf16);
        return 0;
    }

    const profile::ValuePlace reference = referenceFind(text, section, key);
    const profile::ValuePlace place = profile::findValue(text, section, key);
    check(samePlace(place, reference));
    check(samePlace(inPieces(text, section, key, pieceSize), reference));
    if (!readsBackAsWritten(value)) return 0;

    // Only the value changes, or lines are inserted whole at the section's end or the
    // text's end; what is written reads back.
    const profile::TextEdit edit = profile::valueEdit(place, section, key, value);
    if (place.keyFound) check(edit.begin == place.valueBegin && edit.end == place.valueEnd);
    else check(edit.begin == edit.end && edit.begin == (place.sectionFound ? place.sectionEnd : text.size()));
    const std::string written = text.substr(0, edit.begin) + edit.insert + text.substr(edit.end);
    check(profile::findValue(written, section, key).value == value);
    return 0;
}
