// Fuzz target: the profile text format. Any bytes are read as a plain line-by-line
// reading reads them; a write then reads back the written value and keeps every other
// byte of the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "profile/ini_text.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The format read the plain way: every line in turn, from a line end to the next.
profile::ValuePlace referenceFind(std::string_view text, std::string_view section, std::string_view key) {
    profile::ValuePlace place;
    bool inSection = false;
    bool lineEndSeen = false;
    std::size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        std::size_t endLength = end < text.size() ? 1 : 0;
        if (text.substr(end, 2) == "\r\n") endLength = 2;
        if (!lineEndSeen && endLength > 0) {
            place.lineEnd = text.substr(end, endLength);
            lineEndSeen = true;
        }
        const std::string_view line = text.substr(pos, end - pos);
        const std::string_view content = trim(line);
        pos = end + endLength;
        if (content.starts_with('[') && content.find(']') != std::string_view::npos) {
            if (inSection) break;
            if (sameName(trim(content.substr(1, content.find(']') - 1)), section)) {
                inSection = place.sectionFound = true;
                place.sectionEnd = pos;
                place.sectionEndsUnended = endLength == 0;
            }
        } else if (inSection && !content.empty()) {
            place.sectionEnd = pos;
            place.sectionEndsUnended = endLength == 0;
            const std::size_t equals = line.find('=');
            if (equals != std::string_view::npos && sameName(trim(line.substr(0, equals)), key)) {
                std::string_view value = trim(line.substr(equals + 1));
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                    value = value.substr(1, value.size() - 2);
                place.keyFound = true;
                place.value = value;
                place.valueBegin = std::size_t(value.data() - text.data());
                place.valueEnd = place.valueBegin + value.size();
                break;
            }
        }
    }
    return place;
}

bool samePlace(const profile::ValuePlace& a, const profile::ValuePlace& b) {
    if (a.sectionFound != b.sectionFound || a.keyFound != b.keyFound || a.lineEnd != b.lineEnd) return false;
    if (a.sectionFound && (a.sectionEnd != b.sectionEnd || a.sectionEndsUnended != b.sectionEndsUnended))
        return false;
    return !a.keyFound || (a.valueBegin == b.valueBegin && a.valueEnd == b.valueEnd && a.value == b.value);
}

// A value that reads back as written: no line ends, and nothing at its ends that
// reading trims (blanks) or removes (quotes).
bool readsBackAsWritten(const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    if (value.empty()) return true;
    const auto trimmedOrQuoted = [](char c) { return isBlank(c) || c == '"' || c == '\''; };
    return !trimmedOrQuoted(value.front()) && !trimmedOrQuoted(value.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static const char* const kSections[] = {"SystemTime", "systemtime", "Other"};
    static const char* const kKeys[] = {"Year", "YEAR", "Key"};
    const std::string section = input.PickValueInArray(kSections);
    const std::string key = input.PickValueInArray(kKeys);
    const std::string value = input.ConsumeRandomLengthString(32);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const profile::ValuePlace place = profile::findValue(text, section, key);
    check(samePlace(place, referenceFind(text, section, key)));
    if (!readsBackAsWritten(value)) return 0;

    // Only the value changes, or lines are inserted whole at the section's end or the
    // text's end; what is written reads back.
    const profile::TextEdit edit = profile::valueEdit(text, section, key, value);
    if (place.keyFound) check(edit.begin == place.valueBegin && edit.end == place.valueEnd);
    else check(edit.begin == edit.end && edit.begin == (place.sectionFound ? place.sectionEnd : text.size()));
    const std::string written = text.substr(0, edit.begin) + edit.insert + text.substr(edit.end);
    check(profile::findValue(written, section, key).value == value);
    return 0;
}
