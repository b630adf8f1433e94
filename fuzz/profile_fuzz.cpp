// Fuzz target: the profile text format. Any bytes are read without fault; a write then
// reads back the written value and keeps every other byte of the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "profile/ini_text.h"

namespace {

// A value that reads back as written: no line ends, and nothing at its ends that
// reading trims (blanks) or removes (quotes).
bool readsBackAsWritten(const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    if (value.empty()) return true;
    const auto trimmedOrQuoted = [](char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; };
    return !trimmedOrQuoted(value.front()) && !trimmedOrQuoted(value.back());
}

void check(bool condition) {
    if (!condition) __builtin_trap();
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
    if (place.keyFound) {
        check(place.valueBegin <= place.valueEnd && place.valueEnd <= text.size());
        check(place.value == std::string_view(text).substr(place.valueBegin, place.valueEnd - place.valueBegin));
    }
    if (!readsBackAsWritten(value)) return 0;

    const std::string written = profile::withValue(text, section, key, value);
    check(profile::findValue(written, section, key).value == value);
    if (place.keyFound) {
        check(written == text.substr(0, place.valueBegin) + value + text.substr(place.valueEnd));
    } else {
        // The old text stands whole around the inserted lines.
        const std::size_t at = place.sectionFound ? place.sectionEnd : text.size();
        check(written.compare(0, at, text, 0, at) == 0);
        check(written.size() >= text.size() &&
              written.compare(written.size() - (text.size() - at), std::string::npos, text, at) == 0);
    }
    return 0;
}
