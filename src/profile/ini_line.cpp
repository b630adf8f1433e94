// The scanner's reading of the text byte by byte: what each line is, and where the
// key's value stands on it.
#include <algorithm>

#include "profile/ini_bytes.h"
#include "profile/ini_text.h"

namespace profile {
namespace {

bool isQuote(char c) { return c == '"' || c == '\''; }

}  // namespace

// Reads the byte at pos_, which the caller advances afterwards. A state kept between calls makes
// the result the same however the text is cut into pieces.
void ValueScanner::step(char c) {
    if (crPending_) {
        crPending_ = false;
        if (c == '\n') {
            endLine(crAt_, pos_ + 1, "\r\n");
            return;
        }
        // A lone CR ended the line at crAt_, so c is already the first byte of the next line and
        // is read below, unless that line settled the place.
        endLine(crAt_, crAt_ + 1, "\r");
        if (done_) return;
    }
    if (c == '\n') {
        endLine(pos_, pos_ + 1, "\n");
        return;
    }
    if (c == '\r') {
        // The line cannot end yet: whether a LF follows decides where the next line starts, and
        // that byte may come with a later piece.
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
    // A continue reads the same byte again in the phase just entered; a return consumes it.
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
            // Inside the section even a "[" is compared with the key, since a line such as "[a=1"
            // holds no "]" and is an ordinary key line.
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
            // Tested before comparing, so a line that ends right after the name stays in KeyName
            // with all bytes matched; endLine counts on that.
            if (matched_ == key_.size()) {
                nameEnd_ = pos_;
                phase_ = Phase::KeyAfter;
                continue;
            }
            if (c == '\0' || c == '=' || lower(c) != lower(key_[matched_])) {
                // Brackets keeps the line read byte by byte, because a later "]" would still end
                // the section; Skip lets scan jump to the line end.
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
            // A NUL cuts the value here, blanks before it included. When it is the first byte,
            // previous_ is stale, but the length of 0 keeps foundValue from using it.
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
            // Two bytes beyond the limit leave room for the quotes, which are taken off only when
            // the value's end is known.
            if (valueBytes_.size() < valueLimit_ + 2) valueBytes_ += c;
            return;
        }
    }
}

// The value from valueStart_ to end, whose last byte is last; the key is found once its
// line ends.
void ValueScanner::foundValue(std::uint64_t end, char last) {
    const std::uint64_t length = end - valueStart_;
    // Both ends must be the same quote, and a single quote character is a value of its own. For
    // key="ab" the value spans 4 to 8, so the place becomes 5 to 7 and the value ab.
    const bool quoted = length >= 2 && isQuote(valueFirst_) && last == valueFirst_;
    valueFound_ = true;
    place_.quoted = quoted;
    place_.valueBegin = valueStart_ + (quoted ? 1 : 0);
    place_.valueEnd = end - (quoted ? 1 : 0);
    const std::uint64_t kept = std::min<std::uint64_t>(place_.valueEnd - place_.valueBegin, valueLimit_);
    place_.value = valueBytes_.substr(std::min<std::size_t>(quoted ? 1 : 0, valueBytes_.size()),
                                      std::size_t(kept));
}

// The line's text stops at end and the next line starts at next; the two are equal only when the
// text stops without a line end.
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
                // An empty range at the line's end, after any trailing blanks, is where "=value"
                // goes.
                place_.valueBegin = place_.valueEnd = end;
            } else if (phase_ == Phase::ValueBlanks) {
                valueFound_ = true;
                // Blanks after the "=" stay behind the inserted value: for "key=  " the place is 4
                // to 4.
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

// The offsets left as they were are read only once a phase or flag reset here shows that the new
// line has set them.
void ValueScanner::resetLine() {
    phase_ = Phase::Blanks;
    hasContent_ = bracketStart_ = hasBracket_ = nulAfterName_ = valueFound_ = false;
    matched_ = 0;
    valueBytes_.clear();
}

}  // namespace profile
