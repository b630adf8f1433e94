/*
 * Turns a text into a test name byte by byte, so a letter of two UTF-8 bytes gives two escapes:
 * "é" becomes "_C3_A9".
 */
#include "support/case_name.h"

std::string caseNameOfText(const std::string& text) {
    if (text.empty()) return "empty";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    for (const unsigned char c : text) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (plain) {
            name += char(c);
        } else {
            name += '_';
            name += kHex[c >> 4];
            name += kHex[c & 0xF];
        }
    }
    return name;
}
