// Odd and hostile settings files and places through LoadYear and SaveYear: nothing
// crashes or hangs; what cannot be read is 2003, what cannot be written is the error,
// and then nothing has changed; links are followed and stay links.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "profile/profile.h"
#include "support/case_name.h"
#include "support/config_home.h"
#include "support/scoped_env.h"
#include "year_store/year_store.h"

namespace fs = std::filesystem;

namespace {

// Junk of every byte but "[" and line ends, NULs included, from a fixed seed.
std::string junk(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = char(state >> 24);
        if (byte == '[' || byte == '\n' || byte == '\r') byte = '\0';
    }
    return bytes;
}

std::string manySections(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "[Section" + std::to_string(i) + "]\nKey=" + std::to_string(i) + "\n";
    return text;
}

std::string utf16le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) bytes += {char(c & 0xFF), char(c >> 8)};
    return bytes;
}

struct HostileCase {
    const char* name;
    std::function<std::string()> content;  // the file's bytes before; a save sets Year=2012
    std::int32_t loaded;
    std::function<std::string(const std::string&)> saved;  // the bytes after, from those before
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

std::string appended(const std::string& before) { return before + "\n[SystemTime]\nYear=2012\n"; }

std::string valueChanged(const std::string& before) {
    std::string after = before;
    after.replace(after.rfind("Year=2011"), 9, "Year=2012");
    return after;
}

const HostileCase kHostileCases[] = {
    {"empty", [] { return std::string(); }, 2003,
     [](const std::string&) { return std::string("[SystemTime]\nYear=2012\n"); }},
    {"binary_junk_and_nuls", [] { return junk(64 * 1024); }, 2003, appended},
    {"hundred_megabytes", [] { return junk(100 << 20) + "\n[SystemTime]\nYear=2011\n"; }, 2011, valueChanged},
    {"one_ten_megabyte_line", [] { return std::string(10 << 20, 'x') + "\n[SystemTime]\nYear=2011\n"; }, 2011,
     valueChanged},
    {"ten_megabyte_value", [] { return "[SystemTime]\nYear=" + std::string(10 << 20, '7') + "\n"; }, 2003,
     [](const std::string&) { return std::string("[SystemTime]\nYear=2012\n"); }},
    {"hundred_thousand_sections", [] { return manySections(100000) + "[SystemTime]\nYear=2011\n"; }, 2011,
     valueChanged},
    {"lone_carriage_returns", [] { return std::string("[A]\rB=1\r[SystemTime]\rYear=2011\r"); }, 2011,
     valueChanged},
    {"utf16", [] { return utf16le(u"[SystemTime]\r\nYear=2011\r\n"); }, 2003, nullptr},
};

class HostileFile : public ConfigHomeTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileFile, IsReadOrRefusedWhole) {
    const std::string before = GetParam().content();
    writeFile(path("SysTime.ini"), before);
    EXPECT_EQ(LoadYear(), GetParam().loaded);
    if (GetParam().saved) {
        SaveYear(2012);
        EXPECT_TRUE(fileContent(path("SysTime.ini")) == GetParam().saved(before))
            << "unexpected bytes after the save";
        EXPECT_EQ(LoadYear(), 2012);
    } else {
        EXPECT_THROW(SaveYear(2012), EIniFileException);
        EXPECT_TRUE(fileContent(path("SysTime.ini")) == before) << "a refused save changed the file";
    }
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFile, ::testing::ValuesIn(kHostileCases), kByCaseName);

// A place where the settings file cannot be: a read finds nothing, a write fails, and
// nothing below the test's directory changes. The year store is tried through its bare
// name, the profile store through the bare name or a path below the test's directory.
struct BlockedCase {
    const char* name;
    std::function<void(const fs::path& dir)> make;  // makes the place in the test's directory
    const char* configHome = "";                    // below the test's directory; "" is itself
    const char* namedPath = nullptr;                // given to the profile store alone
};

void PrintTo(const BlockedCase& c, std::ostream* out) { *out << c.name; }

void makePlainFile(const fs::path& dir) { writeFile(dir / "plain", "[SystemTime]\nYear=2011\n"); }

const BlockedCase kBlockedCases[] = {
    {"file_is_a_directory",
     [](const fs::path& dir) {
         fs::create_directory(dir / "SysTime.ini");
         writeFile(dir / "SysTime.ini/inside", "x");
     }},
    {"file_is_a_fifo",
     [](const fs::path& dir) { ASSERT_EQ(mkfifo((dir / "SysTime.ini").c_str(), 0600), 0); }},
    {"profile_directory_is_a_file", makePlainFile, "plain"},
    {"profile_directory_below_a_file", makePlainFile, "plain/config"},
    {"named_path_below_a_file", makePlainFile, "", "plain/SysTime.ini"},
};

class BlockedPlace : public ConfigHomeTest, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedPlace, IsReadAsNothingAndNotWritten) {
    const BlockedCase& c = GetParam();
    c.make(dir());
    const ScopedEnv configHome("XDG_CONFIG_HOME",
                               *c.configHome ? (dir() / c.configHome).string() : dir().string());
    const auto before = treeOf(dir());
    const std::string name = c.namedPath ? (dir() / c.namedPath).string() : "SysTime.ini";

    EXPECT_EQ(profile::readValue(name, "SystemTime", "Year"), "");
    EXPECT_TRUE(profile::writeValue(name, "SystemTime", "Year", "2012")) << "the write succeeded";
    if (!c.namedPath) {
        EXPECT_EQ(LoadYear(), 2003);
        try {
            SaveYear(2012);
            ADD_FAILURE() << "the save succeeded";
        } catch (const EIniFileException& error) {
            EXPECT_STREQ(error.what(), "Unable to write to SysTime.ini");
        }
    }
    EXPECT_EQ(treeOf(dir()), before);
}

INSTANTIATE_TEST_SUITE_P(Places, BlockedPlace, ::testing::ValuesIn(kBlockedCases), kByCaseName);

// A settings file reached through symbolic links: read through them and saved into the
// file they lead to, created when missing; the links stay as they are, and a name in
// another case beside a link of the exact name is neither read nor written.
struct Link {
    const char* name;
    const char* target;
    bool absolute = false;  // the target as a path from the root, not from the link
};

struct LinkCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // name, content
    std::vector<Link> links;
    std::int32_t loaded;
    const char* target;  // the file that the save writes, or nullptr when the save fails
    const char* saved = "[SystemTime]\nYear=2012\n";
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kYear2011 = "[SystemTime]\nYear=2011\n";

const LinkCase kLinkCases[] = {
    {"link_beside_its_file", {{"real.ini", kYear2011}}, {{"SysTime.ini", "real.ini"}}, 2011, "real.ini"},
    {"link_into_a_directory",
     {{"real/target.ini", "[Other]\nA=1\n"}},
     {{"SysTime.ini", "real/target.ini"}},
     2003,
     "real/target.ini",
     "[Other]\nA=1\n[SystemTime]\nYear=2012\n"},
    {"link_to_a_link",
     {{"real.ini", kYear2011}},
     {{"SysTime.ini", "middle.ini"}, {"middle.ini", "real.ini"}},
     2011,
     "real.ini"},
    {"dangling_link", {}, {{"SysTime.ini", "gone.ini"}}, 2003, "gone.ini"},
    {"dangling_link_from_the_root", {}, {{"SysTime.ini", "target.ini", true}}, 2003, "target.ini"},
    {"dangling_link_beside_a_name_in_other_case",
     {{"SYSTIME.INI", "[SystemTime]\nYear=2002\n"}},
     {{"SysTime.ini", "target.ini"}},
     2003,
     "target.ini"},
    {"link_loop", {}, {{"SysTime.ini", "b.ini"}, {"b.ini", "SysTime.ini"}}, 2003, nullptr},
};

class LinkedFile : public ConfigHomeTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkedFile, IsReadAndSavedThroughItsLinks) {
    const LinkCase& c = GetParam();
    for (const auto& [name, content] : c.files) {
        fs::create_directories(path(name).parent_path());
        writeFile(path(name), content);
    }
    for (const Link& link : c.links)
        fs::create_symlink(link.absolute ? path(link.target) : link.target, path(link.name));
    auto expected = treeOf(dir());

    EXPECT_EQ(LoadYear(), c.loaded);
    EXPECT_EQ(treeOf(dir()), expected) << "the read changed what is there";
    if (c.target) {
        SaveYear(2012);
        expected[c.target] = std::string("file: ") + c.saved;
        EXPECT_EQ(LoadYear(), 2012);
    } else {
        EXPECT_THROW(SaveYear(2012), EIniFileException);
    }
    EXPECT_EQ(treeOf(dir()), expected);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkedFile, ::testing::ValuesIn(kLinkCases), kByCaseName);

}  // namespace
