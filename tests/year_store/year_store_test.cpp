// LoadYear and SaveYear on a real settings file in a temporary profile directory.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "support/case_name.h"
#include "support/config_home.h"
#include "year_store/year_store.h"

namespace {

using YearStore = ConfigHomeTest;

struct StoredCase {
    std::string value;  // the text after "Year="
    std::int32_t expected;
};

void PrintTo(const StoredCase& c, std::ostream* out) { *out << '"' << c.value << '"'; }

// 2003 is the default, given for text that does not convert. Hexadecimal after 0x or $ is taken as
// 32 bits: 0x7DB is 7*256 + 13*16 + 11 = 2011, and 0xFFFFFFFF becomes -1. Leading zeros do not
// count towards the size, so $0000007DB converts, while $123456789 has nine significant digits and
// does not fit.
const StoredCase kStoredCases[] = {
    {"2011", 2011},
    {"+2011", 2011},
    {"-5", -5},
    {"0", 0},
    {" 2011 ", 2011},
    {"\"2011\"", 2011},
    {"0x7DB", 2011},
    {"0X7db", 2011},
    {"$7DB", 2011},
    {"0xFFFFFFFF", -1},
    {"0x0000007DB", 2011},
    {"0x", 2003},
    {"0X", 2003},
    {"x7DB", 2003},
    {"0x-5", 2003},
    {"00x7DB", 2003},
    {"0x 7DB", 2003},
    {"2011a", 2003},
    {"20 11", 2003},
    {"2011.0", 2003},
    {"", 2003},
    {"2147483647", 2147483647},
    {"2147483648", 2003},
    {"-2147483648", 2003},
    {"$123456789", 2003},
    {"-$10", 2003},
    {"- 5", 2003},
    {"$0000007DB", 2011},
};

class LoadStoredYear : public YearStore, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(LoadStoredYear, ConvertsOrDefaults) {
    writeFile(path("SysTime.ini"), "[SystemTime]\nYear=" + GetParam().value + "\n");
    EXPECT_EQ(LoadYear(), GetParam().expected);
}

// Test names may hold only letters, digits and underscores, so values such as $7DB cannot serve as
// names unchanged.
INSTANTIATE_TEST_SUITE_P(Values, LoadStoredYear, ::testing::ValuesIn(kStoredCases),
                         [](const auto& info) { return caseNameOfText(info.param.value); });

TEST_F(YearStore, NothingStoredGivesTheDefaultAndCreatesNothing) {
    EXPECT_EQ(LoadYear(), 2003);
    EXPECT_EQ(listDirectory(dir()), "");
    for (const char* content : {"", "[Other]\nYear=2011\n", "[SystemTime]\nDay=5\n"}) {
        writeFile(path("SysTime.ini"), content);
        EXPECT_EQ(LoadYear(), 2003) << content;
        // A load that falls back to the default must leave the file as it was.
        EXPECT_EQ(fileContent(path("SysTime.ini")), content);
    }
}

TEST_F(YearStore, SavedYearIsReadBack) {
    // The first pass creates the file and the later ones replace the value in it. 2003 equals the
    // default, yet it has to be written out like the others.
    for (const std::int32_t year : {2011, 0, -1, 2003, INT32_MAX}) {
        SaveYear(year);
        EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=" + std::to_string(year) + "\n");
        EXPECT_EQ(LoadYear(), year);
    }
}

TEST_F(YearStore, LowestYearIsWrittenInDecimalButNotReadBack) {
    // The conversion refuses a magnitude over 2147483647 on either side.
    SaveYear(INT32_MIN);
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=-2147483648\n");
    EXPECT_EQ(LoadYear(), 2003);
}

TEST_F(YearStore, SaveKeepsTheRestOfTheFile) {
    // Section and key match in any letter case. Only 1999 is replaced: the spaces around it and
    // the CRLF line ends stay, and no second section is added.
    writeFile(path("SysTime.ini"), "[Clock]\r\nZone=1\r\n[systemtime]\r\nyear = 1999 \r\n");
    SaveYear(2012);
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[Clock]\r\nZone=1\r\n[systemtime]\r\nyear = 2012 \r\n");
}

}  // namespace
