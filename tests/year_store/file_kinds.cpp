#include "year_store/file_kinds.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

#include "support/config_home.h"
#include "year_store/year_store.h"

namespace fs = std::filesystem;

namespace {

// Sections of ordinary keys, until the text holds at least size bytes.
std::string sectionsOf(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) text += "[Section" + std::to_string(i) + "]\nKey=value\nA=b\n";
    return text;
}

// A file whose year's value begins two bytes before the end of the first 4 KiB page.
std::string acrossAPage() {
    const std::string head = "[Other]\nA=b\n[SystemTime]\nYear=";
    std::string comment = ";";
    comment.resize(4094 - head.size() - 1, '-');
    return comment + "\n" + head + "1999\nDay=5\n[Last]\nB=c\n";
}

struct Layout {
    const char* name;
    std::string content;
    int oldYear;
    const char* fileName;
    bool smallTail;  // the bytes from the value's page to the end fit in one page
};

std::vector<Layout> layouts() {
    return {
        {"bom_crlf_comments",
         "\xEF\xBB\xBF; kept as it is\r\n[Clock]\r\nZone=1\r\n\r\n[SystemTime]\r\nYear=2011\r\nDay=5\r\n\r\n"
         "[Other]\r\nA=b\r\n",
         2011, kYearFileName, true},
        {"growing", "[SystemTime]\nYear=3\n[Other]\nA=b\n", 3, kYearFileName, true},
        {"shrinking", "; old\n[SystemTime]\nYear=002003\n[Other]\nA=b", 2003, kYearFileName, true},
        {"same_length", "[SystemTime]\nYear=1999\nDay=5\n[Other]\nA=b\n", 1999, kYearFileName, true},
        {"across_a_page", acrossAPage(), 1999, kYearFileName, false},
        {"appending", "[Clock]\nZone=1\n[Other]\nA=b\n", kDefaultYear, kYearFileName, true},
        {"upper_case_name", "[SystemTime]\nYear=1999\n[Other]\nA=b\n", 1999, "SYSTIME.INI", true},
        {"28_kib_shrinking", "[SystemTime]\nYear=002003\n" + sectionsOf(28 << 10), 2003, kYearFileName,
         false},
        {"3_mib_growing", "[SystemTime]\nYear=3\n" + sectionsOf(3 << 20), 3, kYearFileName, false},
        {"3_mib_shrinking", "[SystemTime]\nYear=002003\n" + sectionsOf(3 << 20), 2003, kYearFileName, false},
    };
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// One key of a text: its section, name and value, trimmed.
struct Entry {
    std::string_view section, key, value;
    bool operator==(const Entry&) const = default;
};

// The keys of a text in order, besides the year, as a reader finds them: names and values
// trimmed and ended at a NUL byte; blank lines, comments and lines that name nothing left
// out. Sections and keys are compared by their bytes, which is stricter than a reader.
class Entries {
public:
    explicit Entries(std::string_view text) : rest_(text) {
        if (rest_.starts_with("\xEF\xBB\xBF")) rest_.remove_prefix(3);
    }
    std::optional<Entry> next() {
        while (!rest_.empty()) {
            const std::size_t end = std::min(rest_.find('\n'), rest_.size());
            std::string_view line = rest_.substr(0, end);
            rest_.remove_prefix(std::min(end + 1, rest_.size()));
            line = trimmed(line.substr(0, line.find('\0')));
            if (line.empty() || line[0] == ';') continue;
            if (line[0] == '[' && line.find(']') != std::string_view::npos) {
                section_ = trimmed(line.substr(1, line.rfind(']') - 1));
                continue;
            }
            const std::size_t equals = line.find('=');
            const Entry entry{section_, trimmed(line.substr(0, equals)),
                              equals == std::string_view::npos ? "" : trimmed(line.substr(equals + 1))};
            if (equalsIgnoringCase(entry.section, kYearSection) && equalsIgnoringCase(entry.key, kYearKey))
                continue;
            return entry;
        }
        return std::nullopt;
    }

private:
    static bool equalsIgnoringCase(std::string_view a, std::string_view b) {
        return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
    }
    std::string_view rest_;
    std::string_view section_;
};

}  // namespace

const std::vector<FileKind>& fileKinds() {
    static const std::vector<FileKind> kinds = [] {
        std::vector<FileKind> all;
        for (const Layout& layout : layouts()) {
            all.push_back({layout.name, layout.content, layout.oldYear, layout.fileName, false, true});
            all.push_back({std::string(layout.name) + "_in_place", layout.content, layout.oldYear,
                           layout.fileName, true, layout.smallTail});
        }
        all.push_back({"new_file", "", kDefaultYear, kYearFileName, false, true});
        return all;
    }();
    return kinds;
}

void makeKind(const FileKind& kind, const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    if (kind.content.empty()) return;
    writeFile(dir / kind.fileName, kind.content);
    if (kind.inPlace) fs::create_hard_link(dir / kind.fileName, dir / "second-link");
}

namespace {

// Where two texts differ: the bytes they share at their start and at their end.
struct Difference {
    std::size_t prefix = 0;
    std::size_t suffix = 0;
};

Difference differenceOf(const std::string& a, const std::string& b) {
    // Compared a page at a time first, as the texts may be large.
    constexpr std::size_t kStep = 4096;
    const std::size_t shorter = std::min(a.size(), b.size());
    Difference d;
    while (d.prefix + kStep <= shorter && std::memcmp(a.data() + d.prefix, b.data() + d.prefix, kStep) == 0)
        d.prefix += kStep;
    while (d.prefix < shorter && a[d.prefix] == b[d.prefix]) ++d.prefix;
    const std::size_t left = shorter - d.prefix;
    while (d.suffix + kStep <= left && std::memcmp(a.data() + a.size() - d.suffix - kStep,
                                                   b.data() + b.size() - d.suffix - kStep, kStep) == 0)
        d.suffix += kStep;
    while (d.suffix < left && a[a.size() - 1 - d.suffix] == b[b.size() - 1 - d.suffix]) ++d.suffix;
    return d;
}

// True when a and b, which differ as d says, have the same keys besides the year: the
// lines from the start of the one where they begin to differ to the end of the one where
// they stop are compared, after the header of the section there.
bool sameKeysWhereTheyDiffer(const std::string& a, const std::string& b, const Difference& d) {
    if (d.prefix == a.size() && d.prefix == b.size()) return true;
    const std::size_t lineBegin = d.prefix == 0 ? 0 : a.rfind('\n', d.prefix - 1) + 1;
    std::size_t header = lineBegin == 0 ? std::string::npos : a.rfind("\n[", lineBegin - 1);
    if (header == std::string::npos && lineBegin > 0) header = 0;  // the first line, a header or not
    const std::string context = header == std::string::npos
                                    ? ""
                                    : a.substr(header, a.find('\n', header + 1) - header) + "\n";
    auto window = [&](const std::string& text) {
        const std::size_t stop = text.find('\n', text.size() - d.suffix);
        return context + text.substr(lineBegin, (stop == std::string::npos ? text.size() : stop) - lineBegin);
    };
    auto sectionAtTheEnd = [](const std::string& text) {
        const std::size_t at = text.rfind("\n[");
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at + 1) - at);
    };
    const std::string inA = window(a), inB = window(b);
    if (sectionAtTheEnd(inA) != sectionAtTheEnd(inB)) return false;
    Entries ofA(inA), ofB(inB);
    for (;;) {
        const std::optional<Entry> fromA = ofA.next(), fromB = ofB.next();
        if (!fromA || !fromB) return !fromA && !fromB;
        if (!(*fromA == *fromB)) return false;
    }
}

}  // namespace

bool keysAsBefore(std::string text, const std::string& old, const std::string& saved) {
    text.erase(text.find_last_not_of(' ') + 1);
    const Difference fromOld = differenceOf(text, old), fromSaved = differenceOf(text, saved);
    auto width = [&text](const Difference& d) {
        return text.size() - std::min(text.size(), d.prefix + d.suffix);
    };
    return width(fromOld) <= width(fromSaved) ? sameKeysWhereTheyDiffer(text, old, fromOld)
                                              : sameKeysWhereTheyDiffer(text, saved, fromSaved);
}
