// Reading one value from real profile files, one case per rule of the format.
#include <gtest/gtest.h>

#include <string>

#include "profile/golden_reads.h"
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

INSTANTIATE_TEST_SUITE_P(Rules, ReadValue, ::testing::ValuesIn(golden::kReadCases), kByCaseName);

}  // namespace
