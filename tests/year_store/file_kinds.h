#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Kinds of settings file that a save meets, each on the path it takes, for the tests
// that interrupt a save at every step and check what is left.

struct FileKind {
    std::string name;
    std::string content;   // the file before the save; empty for a new file
    int oldYear;           // what LoadYear reads before the save
    const char* fileName;  // the settings file's own spelling
    bool inPlace;          // a second hard link makes the save rewrite the file in place
    bool keysKeptAlways;   // every other key stays in every state, not only in the ends
};

#include <ostream>

inline void PrintTo(const FileKind& kind, std::ostream* out) { *out << kind.name; }

// The year every save of these tests stores.
inline constexpr int kNewYear = 2027;

// The kinds: each layout once on the replace path and once in place.
const std::vector<FileKind>& fileKinds();

// Makes the kind's file (and its second link) in dir, replacing what dir holds.
void makeKind(const FileKind& kind, const std::filesystem::path& dir);

// True when text, a state of a save of old to saved, has every key of old besides the
// year as it was. Blanks at its end, which stand for room taken, are passed over. Only
// the lines where text differs from the nearer of the two are compared, in the section
// where they begin, so that a large file is told quickly: a state that differs from one
// of them in a page or two differs from the other in all the bytes between, and a key
// changed in those pages is changed against both.
bool keysAsBefore(std::string text, const std::string& old, const std::string& saved);
