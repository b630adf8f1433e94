// The INI text of a profile file: where a key's value stands, found in pieces of any
// size, and the edit that sets it.
#include "profile/ini_text.h"

#include <algorithm>
#include <cstring>

namespace profile {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// True for the characters trimmed around lines, names and values: space, tab, vertical
// tab, form feed and the DOS end-of-file mark (Ctrl-Z).
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool isQuote(char c) { return c == '"' || c == '\''; }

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

// The first line end at or after p, or end.
const char* findLineEnd(const char* p, const char* end) {
    const void* lf = std::memchr(p, '\n', std::size_t(end - p));
    const char* const stop = lf != nullptr ? static_cast<const char*>(lf) : end;
    const void* cr = std::memchr(p, '\r', std::size_t(stop - p));
    return cr != nullptr ? static_cast<const char*>(cr) : stop;
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, lower, lower);
}

ValueScanner::ValueScanner(std::string_view section, std::string_view key, std::size_t valueLimit)
    : key_(key), valueLimit_(valueLimit) {
    for (const char c : section) sectionLower_ += lower(c);
}

bool ValueScanner::feed(std::string_view bytes) {
    if (done_) return false;
    if (!headDone_) {
        const std::size_t take = std::min(bytes.size(), kUtf8Bom.size() - head_.size());
        head_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (!resolveHead(false)) return true;
    }
    scan(bytes.data(), bytes.data() + bytes.size());
    return !done_;
}

bool ValueScanner::feedNuls(std::uint64_t count) {
    if (done_ || count == 0) return !done_;
    static constexpr char kNul = '\0';
    if (!headDone_) {
        head_ += kNul;  // no BOM holds a NUL: the head is resolved
        resolveHead(false);
        --count;
    } else {
        scan(&kNul, &kNul + 1);
        --count;
    }
    // Past the first NUL of a run, only the last one can change what is known of a line:
    // the ones between are passed over.
    if (count > 0 && !done_) {
        pos_ += count - 1;
        scan(&kNul, &kNul + 1);
    }
    return !done_;
}

ValuePlace ValueScanner::finish() {
    if (!headDone_) resolveHead(true);
    if (!done_) {
        place_.ended = pos_ == bodyStart_ || last_ == '\n' || last_ == '\r';
        if (crPending_) {
            crPending_ = false;
            endLine(crAt_, crAt_ + 1, "\r");
        } else if (!place_.ended) {
            endLine(pos_, pos_, "");
        }
    }
    place_.size = pos_;
    return std::move(place_);
}

// Tells from the first bytes whether the text is UTF-16 or starts with a UTF-8 BOM,
// which is passed over; false while that needs more bytes than were fed.
bool ValueScanner::resolveHead(bool atEnd) {
    const std::string_view head = head_;
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
        place_.utf16 = true;
        headDone_ = done_ = true;
        return true;
    }
    if (head == kUtf8Bom) {
        headDone_ = true;
        pos_ = bodyStart_ = kUtf8Bom.size();
        return true;
    }
    const bool mayBeUtf16 = head.size() == 1 && (head[0] == '\xFF' || head[0] == '\xFE');
    if (!atEnd && (kUtf8Bom.starts_with(head) || mayBeUtf16)) return false;
    headDone_ = true;
    scan(head.data(), head.data() + head.size());
    return true;
}

void ValueScanner::scan(const char* p, const char* end) {
    if (p < end) last_ = end[-1];
    while (p < end && !done_) {
        if (!crPending_) {
            // Bytes that cannot change the place are passed over in bulk.
            if (!inSection_ && firstLineEnded_ && (phase_ == Phase::Skip || phase_ == Phase::Blanks)) {
                p = skipToHeader(p, end);
            } else {
                const char* q = p;
                if (phase_ == Phase::Skip) q = findLineEnd(p, end);
                else if (phase_ == Phase::HeaderBlanks || phase_ == Phase::HeaderName)
                    q = matchHeaderName(p, end);
                pos_ += std::uint64_t(q - p);
                p = q;
            }
            if (p == end) break;
        }
        step(*p++);
        ++pos_;
    }
}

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

void ValueScanner::step(char c) {
    if (crPending_) {
        crPending_ = false;
        if (c == '\n') {
            endLine(crAt_, pos_ + 1, "\r\n");
            return;
        }
        endLine(crAt_, crAt_ + 1, "\r");
        if (done_) return;
    }
    if (c == '\n') {
        endLine(pos_, pos_ + 1, "\n");
        return;
    }
    if (c == '\r') {
        crPending_ = true;
        crAt_ = pos_;
        return;
    }
    if (c == ']' && bracketStart_) {
        // A header ends the section: nothing after it can change the place, and a value
        // read on its line is none.
        if (inSection_) {
            place_.value.clear();
            place_.quoted = false;
            done_ = true;
            return;
        }
        hasBracket_ = true;
        lastBracket_ = pos_;
    }
    for (;;) {
        switch (phase_) {
        case Phase::Blanks:
            if (isBlank(c)) return;
            hasContent_ = true;
            bracketStart_ = c == '[';
            if (!inSection_) {
                phase_ = bracketStart_ ? Phase::HeaderBlanks : Phase::Skip;
                return;
            }
            phase_ = Phase::KeyName;
            continue;
        case Phase::Skip:
        case Phase::HeaderRest:
        case Phase::Brackets: return;
        case Phase::HeaderBlanks:
        case Phase::HeaderName:
            // Stopped at c: c is read in the phase it reached.
            if (matchHeaderName(&c, &c + 1) == &c) continue;
            return;
        case Phase::HeaderAfter:
            if (pos_ == nameEnd_ && c == '\0') {
                nulAfterName_ = true;
                phase_ = Phase::HeaderRest;
            } else if (!isBlank(c)) {
                afterName_ = pos_;
                phase_ = c == ']' ? Phase::HeaderRest : Phase::Skip;
            }
            return;
        case Phase::KeyName:
            if (matched_ == key_.size()) {
                nameEnd_ = pos_;
                phase_ = Phase::KeyAfter;
                continue;
            }
            if (c == '\0' || c == '=' || lower(c) != lower(key_[matched_])) {
                phase_ = bracketStart_ ? Phase::Brackets : Phase::Skip;
            } else {
                ++matched_;
            }
            return;
        case Phase::KeyAfter:
            if (pos_ == nameEnd_ && c == '\0') {
                phase_ = Phase::KeyEquals;
            } else if (c == '=') {
                equals_ = pos_;
                phase_ = Phase::ValueBlanks;
            } else if (!isBlank(c)) {
                phase_ = bracketStart_ ? Phase::Brackets : Phase::Skip;
            }
            return;
        case Phase::KeyEquals:
            if (c == '=') {
                equals_ = pos_;
                phase_ = Phase::ValueBlanks;
            }
            return;
        case Phase::ValueBlanks:
            if (isBlank(c)) return;
            valueStart_ = pos_;
            valueFirst_ = c;
            phase_ = Phase::Value;
            continue;
        case Phase::Value:
            if (c == '\0') {
                foundValue(pos_, previous_);
                phase_ = bracketStart_ ? Phase::Brackets : Phase::Skip;
                return;
            }
            if (!isBlank(c)) {
                contentEnd_ = pos_ + 1;
                valueLast_ = c;
            }
            previous_ = c;
            if (valueBytes_.size() < valueLimit_ + 2) valueBytes_ += c;
            return;
        }
    }
}

// The value from valueStart_ to end, whose last byte is last; the key is found once its
// line ends.
void ValueScanner::foundValue(std::uint64_t end, char last) {
    const std::uint64_t length = end - valueStart_;
    const bool quoted = length >= 2 && isQuote(valueFirst_) && last == valueFirst_;
    valueFound_ = true;
    place_.quoted = quoted;
    place_.valueBegin = valueStart_ + (quoted ? 1 : 0);
    place_.valueEnd = end - (quoted ? 1 : 0);
    const std::uint64_t kept = std::min<std::uint64_t>(place_.valueEnd - place_.valueBegin, valueLimit_);
    place_.value = valueBytes_.substr(std::min<std::size_t>(quoted ? 1 : 0, valueBytes_.size()),
                                      std::size_t(kept));
}

void ValueScanner::endLine(std::uint64_t end, std::uint64_t next, std::string_view lineEnd) {
    if (!firstLineEnded_) {
        firstLineEnded_ = true;
        if (!lineEnd.empty()) place_.lineEnd = lineEnd;
    }
    if (hasContent_) {
        const auto reachedHere = [&] {  // the section's last non-blank line so far
            place_.sectionEnd = next;
            place_.sectionEndsUnended = next == end;
        };
        if (inSection_) {
            reachedHere();
            const bool keyless = phase_ == Phase::KeyAfter || phase_ == Phase::KeyEquals ||
                                 (phase_ == Phase::KeyName && matched_ == key_.size());
            if (keyless) {
                place_.keyless = valueFound_ = true;
                place_.valueBegin = place_.valueEnd = end;
            } else if (phase_ == Phase::ValueBlanks) {
                valueFound_ = true;
                place_.valueBegin = place_.valueEnd = equals_ + 1;
            } else if (phase_ == Phase::Value) {
                foundValue(contentEnd_, valueLast_);
            }
            place_.keyFound = done_ = valueFound_;
        } else if (phase_ == Phase::HeaderRest && hasBracket_ &&
                   (nulAfterName_ ? lastBracket_ > nameEnd_ : lastBracket_ == afterName_)) {
            inSection_ = place_.sectionFound = true;
            reachedHere();
        }
    }
    resetLine();
}

void ValueScanner::resetLine() {
    phase_ = Phase::Blanks;
    hasContent_ = bracketStart_ = hasBracket_ = nulAfterName_ = valueFound_ = false;
    matched_ = 0;
    valueBytes_.clear();
}

ValuePlace findValue(std::string_view text, std::string_view section, std::string_view key) {
    ValueScanner scanner(section, key, text.size());
    scanner.feed(text);
    return scanner.finish();
}

TextEdit valueEdit(const ValuePlace& place, std::string_view section, std::string_view key,
                   std::string_view value) {
    if (place.keyFound) {
        std::string insert = place.keyless ? "=" : "";
        return {place.valueBegin, place.valueEnd, insert.append(value)};
    }
    const std::string keyLine = std::string(key) + "=" + std::string(value) + place.lineEnd;
    if (place.sectionFound) {
        const std::string lineEnd = place.sectionEndsUnended ? place.lineEnd : "";
        return {place.sectionEnd, place.sectionEnd, lineEnd + keyLine};
    }
    return {place.size, place.size,
            (place.ended ? "" : place.lineEnd) + "[" + std::string(section) + "]" + place.lineEnd + keyLine};
}

}  // namespace profile
