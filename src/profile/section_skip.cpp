// The scanner's passage over the text outside its section: lines passed over in bulk up
// to one that may be the section's header, and a header's name read against the section's.
#include <cstdint>
#include <cstring>

#include "profile/ini_bytes.h"
#include "profile/ini_text.h"

namespace profile {
namespace {

// Passes over blocks of 16 bytes from p in which no "[" can start the header of the
// section whose name starts with first and second, in lower case: no "[" in them
// follows a byte up to the space (a blank or a line end) and is followed by one, or by
// those two bytes in either case. Reads the byte before p. Returns the first block that
// may hold such a "[", or where fewer than 18 bytes are left.
const char* passBlocks(const char* p, const char* end, char first, char second) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    const auto at = [](const char* q) {
        Bytes bytes;
        std::memcpy(&bytes, q, sizeof bytes);
        return bytes;
    };
    const auto caseless = [](char c) { return static_cast<unsigned char>(c | 0x20); };
    for (; end - p >= 18; p += 16) {
        const Bytes before = at(p - 1), here = at(p), next = at(p + 1), afterNext = at(p + 2);
        const auto may = (here == '[') & (before <= ' ') &
                         ((next <= ' ') |
                          (((next | 0x20) == caseless(first)) & ((afterNext | 0x20) == caseless(second))));
        std::uint64_t halves[2];
        std::memcpy(halves, &may, sizeof halves);
        if ((halves[0] | halves[1]) != 0) break;
    }
    return p;
}

}  // namespace

// Reads the blanks after a header's "[" and compares its name with section, in lower
// case, from p on; p is left at the first byte not taken: the line end, the byte after
// the name, the byte that differs, or end (More).
ValueScanner::NameEnd ValueScanner::readName(const char*& p, const char* end, std::string_view section,
                                             NameReading& reading) {
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '\n' || c == '\r') return NameEnd::LineEnd;
        if (reading.blanks) {
            if (isBlank(c)) continue;
            reading.blanks = false;
        }
        if (reading.matched == section.size()) return NameEnd::Matched;
        if (c == '\0' || lower(c) != section[reading.matched]) return NameEnd::Differs;
        ++reading.matched;
    }
    return NameEnd::More;
}

// Outside the section, past the first line: passes over the lines up to one that may
// be the section's header, a "[" that starts a line after blanks followed by a name
// that matches as far as it is read; returns where the line's reading goes on, or end.
const char* ValueScanner::skipToHeader(const char* p, const char* end) {
    const char* const from = p;                        // where pos_ stands
    const bool afterBlanks = phase_ == Phase::Blanks;  // from follows only blanks of its line
    const bool blocks = sectionLower_.size() >= 2;
    for (;;) {
        if (blocks && p > from) p = passBlocks(p, end, sectionLower_[0], sectionLower_[1]);
        const void* found = std::memchr(p, '[', std::size_t(end - p));
        const char* const bracket = found != nullptr ? static_cast<const char*>(found) : end;
        const char* before = bracket;
        while (before > from && isBlank(before[-1])) --before;
        const bool lineStart = before > from ? before[-1] == '\n' || before[-1] == '\r' : afterBlanks;
        if (bracket == end) {
            pos_ += std::uint64_t(end - from);
            resetLine();
            phase_ = lineStart ? Phase::Blanks : Phase::Skip;
            return end;
        }
        p = bracket + 1;
        if (!lineStart) continue;
        NameReading reading;
        const NameEnd nameEnd = readName(p, end, sectionLower_, reading);
        if (nameEnd == NameEnd::Differs) continue;
        resetLine();
        hasContent_ = bracketStart_ = true;
        pos_ += std::uint64_t(p - from);
        tookName(reading, nameEnd, pos_);
        return p;
    }
}

// Goes on reading a header's name from p, whose offset is pos_; returns the first byte
// not taken.
const char* ValueScanner::matchHeaderName(const char* p, const char* end) {
    NameReading reading{matched_, phase_ == Phase::HeaderBlanks};
    const char* const from = p;
    const NameEnd nameEnd = readName(p, end, sectionLower_, reading);
    tookName(reading, nameEnd, pos_ + std::uint64_t(p - from));
    return p;
}

// Takes over what readName read of a header's name, up to the byte at offset at.
void ValueScanner::tookName(const NameReading& reading, NameEnd nameEnd, std::uint64_t at) {
    matched_ = reading.matched;
    if (nameEnd == NameEnd::Differs) {
        phase_ = Phase::Skip;
    } else if (nameEnd == NameEnd::Matched) {
        // A "]" within the name is before nameEnd_: no header ends there.
        nameEnd_ = at;
        phase_ = Phase::HeaderAfter;
    } else {
        phase_ = reading.blanks ? Phase::HeaderBlanks : Phase::HeaderName;
    }
}

}  // namespace profile
