/*
 * Gives a test a temporary directory of its own as the configuration home, with helpers that fill
 * such a directory and describe its contents as plain values to compare. SetUp creates the
 * directory before it sets the variable, and TearDown undoes the two in reverse order.
 */
#include "support/config_home.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

void ConfigHomeTest::SetUp() {
    // mkdtemp writes the name it chose over the six X, so this must be a writable string;
    // afterwards it holds the real path.
    std::string pattern = (fs::temp_directory_path() / "systime-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    configHome_.emplace("XDG_CONFIG_HOME", dir_.string());
}

void ConfigHomeTest::TearDown() {
    configHome_.reset();
    // With an error code remove_all does not throw for a file it cannot remove.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

std::optional<std::string> fileContent(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // On Linux a directory can be opened for reading, so a successful open does not prove a file.
    if (!in || fs::is_directory(path)) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string listDirectory(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    std::string list;
    for (const auto& name : names) list += (list.empty() ? "" : " ") + name;
    return list;
}

std::string settingsWith(int year) {
    return "; kept as it is\n[Clock]\nZone=1\n\n[SystemTime]\nYear=" + std::to_string(year) +
           "\nDay=5\n\n[Other]\nA=b\n";
}

ino_t inodeOf(const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::map<std::string, std::string> treeOf(const fs::path& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string& kind = tree[entry.path().lexically_relative(dir).string()];
        // Links are tested first because is_directory and is_regular_file follow them.
        if (entry.is_symlink()) kind = "link to " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory()) kind = "directory";
        else if (entry.is_fifo()) kind = "fifo";
        else if (entry.is_regular_file())
            kind = "file: " + fileContent(entry.path()).value_or("(unreadable)");
        else kind = "other";
    }
    return tree;
}
