#pragma once

#include <random>
#include <string>
#include <vector>

// A generated settings file and the names that its lines suggest to a reader, always
// with SystemTime and Year among them.
struct GeneratedFile {
    std::string text;
    std::vector<std::string> sections;
    std::vector<std::string> keys;
};

// A settings file made at random of what readers tell apart: blanks and tabs, quotes,
// letter case, LF, CRLF and lone CR, byte-order marks, comments, duplicate and indented
// sections and keys, lines without "=", extra "]", long lines and values, NUL bytes and
// UTF-16. The same random state gives the same file.
GeneratedFile generateFile(std::mt19937_64& random);
