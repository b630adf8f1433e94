// The title in the form of the legacy X11 text properties, which a window manager
// decodes whatever the program's locale is.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "window/legacy_text.h"

namespace {

// The text of bytes in a character set, decoded by the C library's converter.
QString decoded(const std::string& bytes, const char* charset) {
    iconv_t converter = iconv_open("UTF-8", charset);
    EXPECT_NE(converter, iconv_t(-1)) << charset;
    std::string in = bytes;
    std::string out(bytes.size() * 4, '\0');
    char* inPointer = in.data();
    char* outPointer = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    EXPECT_NE(iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft), std::size_t(-1)) << charset;
    iconv_close(converter);
    out.resize(out.size() - outLeft);
    return QString::fromStdString(out);
}

TEST(LegacyText, LatinOneWhereItFitsAndCompoundTextOtherwise) {
    struct Case {
        const char* text;  // UTF-8
        bool compound;
        std::string bytes;
    };
    for (const Case& c : {
             Case{"Systime", false, "Systime"},
             Case{"", false, ""},
             Case{"Café à 5 €", true, "Caf\xe9 \xe0 5 ?"},
             Case{"Grüße", false,
                  "Gr\xfc\xdf"
                  "e"},
             Case{"Корекција на системското време", true,
                  "\x1b-L\xba\xde\xe0\xd5\xda\xe6\xd8\xf8\xd0 \xdd\xd0 "
                  "\xe1\xd8\xe1\xe2\xd5\xdc\xe1\xda\xde\xe2\xde "
                  "\xd2\xe0\xd5\xdc\xd5"},
             // Each set is chosen again only where the next letter needs the other.
             Case{"Ѓ é Ќ§ü", true, "\x1b-L\xa3 \x1b-A\xe9 \x1b-L\xac\xfd\x1b-A\xfc"},
             Case{"№ 1", true, "\x1b-L\xf0 1"},
             // Neither set has these; the properties allow no control but tab and line feed.
             Case{"Ѐ Ѝ ѐ ѝ 年 😀", true, "? ? ? ? ? ?"},
             Case{"a\tb\nc\x01\x7f\xc2\x85", false, "a\tb\nc???"},
             Case{"ж\x1b", true, "\x1b-L\xd6?"},
         }) {
        const LegacyText legacy = legacyText(QString::fromUtf8(c.text));
        EXPECT_EQ(legacy.compound, c.compound) << c.text;
        EXPECT_EQ(legacy.text.toStdString(), c.bytes) << c.text;
    }
}

TEST(LegacyText, EveryLetterOfTheCyrillicSetIsItsOwnByte) {
    std::string bytes;
    for (int byte = 0xA1; byte <= 0xFF; ++byte) bytes.push_back(char(byte));
    const LegacyText legacy = legacyText(decoded(bytes, "ISO-8859-5"));
    EXPECT_TRUE(legacy.compound);
    EXPECT_EQ(legacy.text.toStdString(), "\x1b-L" + bytes);
}

TEST(LegacyText, EveryLetterOfLatinOneIsItsOwnByte) {
    std::string bytes;
    for (int byte = 0xA0; byte <= 0xFF; ++byte) bytes.push_back(char(byte));
    const QString text = decoded(bytes, "ISO-8859-1");
    EXPECT_EQ(legacyText(text).text.toStdString(), bytes);
    // Beside a Cyrillic letter, the same bytes after the switch back to Latin-1.
    const LegacyText mixed = legacyText(QString::fromUtf8("ж") + text);
    EXPECT_TRUE(mixed.compound);
    EXPECT_EQ(mixed.text.toStdString(), "\x1b-L\xd6\xa0\x1b-A" + bytes.substr(1)) << "U+00A0 is in both sets";
}

}  // namespace
