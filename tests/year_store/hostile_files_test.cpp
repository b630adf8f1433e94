// Odd and hostile settings files through LoadYear and SaveYear: nothing crashes or
// hangs; what cannot be read is 2003, what cannot be written is the error, and then
// nothing has changed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/case_name.h"
#include "support/config_home.h"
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

using HostilePlace = ConfigHomeTest;

TEST_F(HostilePlace, NotAFileIsReadAsNothingAndNotWritten) {
    struct Place {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    for (const Place& place : {
             Place{"directory", [](const fs::path& p) { fs::create_directory(p); }},
             Place{"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
         }) {
        place.make(path("SysTime.ini"));
        EXPECT_EQ(LoadYear(), 2003) << place.name;
        EXPECT_THROW(SaveYear(2012), EIniFileException) << place.name;
        EXPECT_EQ(fs::status(path("SysTime.ini")).type(),
                  std::string(place.name) == "fifo" ? fs::file_type::fifo : fs::file_type::directory);
        EXPECT_EQ(listDirectory(dir()), "SysTime.ini") << place.name;
        fs::remove(path("SysTime.ini"));
    }
}

TEST_F(HostilePlace, LinksAreFollowedAndKept) {
    writeFile(path("real.ini"), "[SystemTime]\nYear=2011\n");
    fs::create_symlink("real.ini", path("SysTime.ini"));
    EXPECT_EQ(LoadYear(), 2011);
    SaveYear(2012);
    EXPECT_TRUE(fs::is_symlink(path("SysTime.ini")));
    EXPECT_EQ(fileContent(path("real.ini")), "[SystemTime]\nYear=2012\n");

    fs::remove(path("SysTime.ini"));
    fs::create_symlink("gone.ini", path("SysTime.ini"));
    EXPECT_EQ(LoadYear(), 2003);
    SaveYear(2013);
    EXPECT_TRUE(fs::is_symlink(path("SysTime.ini")));
    EXPECT_EQ(fileContent(path("gone.ini")), "[SystemTime]\nYear=2013\n");
}

TEST_F(HostilePlace, ProfileDirectoryThatIsAFile) {
    writeFile(path("config"), "[SystemTime]\nYear=2011\n");
    setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
    EXPECT_EQ(LoadYear(), 2003);
    EXPECT_THROW(SaveYear(2012), EIniFileException);
    EXPECT_EQ(fileContent(path("config")), "[SystemTime]\nYear=2011\n");
}

}  // namespace
