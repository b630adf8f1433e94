// The 7-bit Macedonian form shown in Cyrillic.
#include <gtest/gtest.h>

#include "window/display_text.h"

namespace {

// Checks toCyrillic on whole alphabets, words and punctuation: the 7-bit letters become Macedonian
// Cyrillic, and a character that is no letter code passes through unchanged.
TEST(ToCyrillic, ConvertsEveryLetterAndKeepsTheRest) {
    struct Case {
        const char* sevenBit;
        const char* shown;
    };
    // Some letters sit on punctuation codes: { gives ш, and [, 0x20 lower, gives its capital Ш.
    for (const Case& c : {
             Case{"abvgd|e`zyijklqmnwoprst}ufhc~x{", "абвгдѓежзѕијклљмнњопрстќуфхцчџш"},
             Case{"ABVGD\\E@ZYIJKLQMNWOPRST]UFHC^X[", "АБВГДЃЕЖЗЅИЈКЛЉМНЊОПРСТЌУФХЦЧЏШ"},
             Case{"mo`at", "можат"},
             Case{"startuvawe", "стартување"},
             Case{"}e", "ќе"},
             Case{"Gre{ka vo programata", "Грешка во програмата"},
             Case{"0123456789 .,:;!?()+-=%$#&*/\"'<>_", "0123456789 .,:;!?()+-=%$#&*/\"'<>_"},
             Case{"486-ki (+2000).", "486-ки (+2000)."},
             Case{"", ""},
         }) {
        EXPECT_EQ(toCyrillic(c.sevenBit), QString::fromUtf8(c.shown)) << c.sevenBit;
    }
}

TEST(ToCyrillic, ControlCharactersStayAsTheyAre) {
    // 0x7F comes right after ~ (0x7E), the highest code that stands for a letter.
    EXPECT_EQ(toCyrillic("a\x7f\x01\tb"), QString::fromUtf8("а\x7f\x01\tб"));
}

}  // namespace
