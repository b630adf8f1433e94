#include "window/legacy_text.h"

#include <QList>

#include <optional>

namespace {

// The character sets that a compound text switches its right half (G1) to.
enum class RightHalf { latin1, cyrillic };

// The escape sequences that designate each set as the right half: ESC - A and ESC - L.
constexpr char kLatin1[] = "\x1b-A";
constexpr char kCyrillic[] = "\x1b-L";

// A control character that the properties do not allow: all but tab and line feed.
bool disallowedControl(uint c) { return (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c < 0xA0); }

// The character's byte in ISO 8859-5's right half (0xA0 to 0xFF), if it has one.
std::optional<unsigned char> cyrillicByte(uint c) {
    if (c == 0xA0 || c == 0xAD) return static_cast<unsigned char>(c);  // no-break space, soft hyphen
    if (c == 0xA7) return 0xFD;                                        // section sign
    if (c == 0x2116) return 0xF0;                                      // numero sign
    if (c == 0x0400 || c == 0x040D || c == 0x0450 || c == 0x045D) return std::nullopt;  // not in the set
    if (c >= 0x0401 && c <= 0x045F) return static_cast<unsigned char>(c - 0x0401 + 0xA1);
    return std::nullopt;
}

}  // namespace

LegacyText legacyText(const QString& text) {
    const QList<uint> characters = text.toUcs4();
    bool latin1 = true;
    for (const uint c : characters)
        if (c > 0xFF) latin1 = false;
    if (latin1) {
        QByteArray bytes;
        for (const uint c : characters) bytes.append(disallowedControl(c) ? '?' : char(c));
        return {false, bytes};
    }
    // The left half is ASCII throughout; the right half starts as Latin-1 and is switched
    // only where the next character needs the other set.
    QByteArray bytes;
    RightHalf right = RightHalf::latin1;
    for (const uint c : characters) {
        if (disallowedControl(c)) {
            bytes.append('?');
        } else if (c < 0x80) {
            bytes.append(char(c));
        } else if (c >= 0xA0 && c <= 0xFF && (right == RightHalf::latin1 || !cyrillicByte(c))) {
            if (right != RightHalf::latin1) bytes.append(kLatin1);
            right = RightHalf::latin1;
            bytes.append(char(c));
        } else if (const std::optional<unsigned char> byte = cyrillicByte(c)) {
            if (right != RightHalf::cyrillic) bytes.append(kCyrillic);
            right = RightHalf::cyrillic;
            bytes.append(char(*byte));
        } else {
            bytes.append('?');
        }
    }
    return {true, bytes};
}
