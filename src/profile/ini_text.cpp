// The INI text of a profile file read in pieces of any size: its head told (UTF-16, a
// UTF-8 byte-order mark), runs of NULs, and each piece's bytes passed over in bulk or
// handed to the line-by-line reading.
#include "profile/ini_text.h"

#include <algorithm>
#include <cstring>

#include "profile/ini_bytes.h"

namespace profile {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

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

ValuePlace findValue(std::string_view text, std::string_view section, std::string_view key) {
    ValueScanner scanner(section, key, text.size());
    scanner.feed(text);
    return scanner.finish();
}

}  // namespace profile
