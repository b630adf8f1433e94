// Reading one value from real profile files, one case per rule of the format.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "profile/golden_reads.h"
#include "profile/ini_text.h"
#include "profile/profile.h"
#include "support/case_name.h"
#include "support/config_home.h"

namespace {

using golden::ReadCase;

class ReadValue : public ConfigHomeTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadValue, ReadsTheFirstMatchingValue) {
    writeFile(path("SysTime.ini"), GetParam().file);
    EXPECT_EQ(profile::readValue("SysTime.ini", "SystemTime", "Year"), GetParam().expected);
}

// The place as a text that names each part, so that a difference says where it is.
std::string described(const profile::ValuePlace& place) {
    return "section " + std::to_string(place.sectionFound) + " key " + std::to_string(place.keyFound) +
           " value '" + place.value + "' at " + std::to_string(place.valueBegin) + "-" +
           std::to_string(place.valueEnd) + " section end " + std::to_string(place.sectionEnd) + " size " +
           std::to_string(place.size) + " ended " + std::to_string(place.ended);
}

// A file is read in pieces, and a piece may end anywhere: in a header's blanks or
// name, between CR and LF, in a line passed over. Each rule's file, alone and after
// lines that are passed over, reads the same in pieces of every size as whole.
TEST_P(ReadValue, ReadsTheSameInPiecesOfEverySize) {
    for (const std::string& text : {GetParam().file, "[Other]\nKey=1\n" + GetParam().file,
                                    "x\n [ Sys\n\t[systemTim]\n" + GetParam().file}) {
        const std::string whole = described(profile::findValue(text, "SystemTime", "Year"));
        for (std::size_t size = 1; size < text.size(); ++size) {
            profile::ValueScanner scanner("SystemTime", "Year", text.size());
            for (std::size_t at = 0; at < text.size(); at += size)
                if (!scanner.feed(std::string_view(text).substr(at, size))) break;
            EXPECT_EQ(described(scanner.finish()), whole) << "in pieces of " << size << " of " << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, ReadValue, ::testing::ValuesIn(golden::kReadCases), kByCaseName);

// Other sections' lines are passed over many bytes at a time: the section's header is
// found at every offset after them, in any case, after any blank or line end, with
// blanks after its "[".
TEST(ReadValueAfterOtherSections, FindsTheHeaderAtEveryOffset) {
    const struct {
        const char* header;
        const char* lineEnd;
    } cases[] = {{"[SystemTime]", "\n"},   {"[SYSTEMTIME]", "\r\n"},  {"[systemtime]", "\r"},
                 {"[ SystemTime]", "\n"},  {"[\tSystemTime ]", "\n"}, {" [SystemTime]", "\n"},
                 {"\f[SystemTime]", "\r"}, {"\x1A[sYSTEMtIME]", "\n"}};
    for (const auto& c : cases) {
        for (std::size_t shift = 0; shift < 40; ++shift) {
            const std::string end = c.lineEnd;
            const std::string text = "[Section1]" + end + "Key=value" + end + "[Se]" + end + "[Syx]" + end +
                                     std::string(shift, 'x') + end + c.header + end + "Year=7" + end;
            EXPECT_EQ(profile::findValue(text, "SystemTime", "Year").value, "7") << text;
        }
    }
}

}  // namespace
