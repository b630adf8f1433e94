#include "year_store/file_kinds.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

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

std::map<std::string, std::string> keysBesidesTheYear(const std::string& text) {
    auto trimmed = [](std::string_view s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
        return std::string(s);
    };
    auto lower = [](std::string s) {
        std::ranges::transform(s, s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    std::map<std::string, std::string> keys;
    std::string section;
    std::string_view rest = text;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string line = trimmed(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[' && line.find(']') != std::string::npos) {
            section = lower(trimmed(std::string_view(line).substr(1, line.rfind(']') - 1)));
            continue;
        }
        const std::size_t equals = line.find('=');
        const std::string key = lower(trimmed(std::string_view(line).substr(0, equals)));
        if (section == "systemtime" && key == "year") continue;
        const std::string value = equals == std::string::npos ? "" : trimmed(line.substr(equals + 1));
        keys.emplace(section + "]" + key, value);
    }
    return keys;
}
