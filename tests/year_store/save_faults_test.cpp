// Each step of a save failing in turn: the write error, the old file byte for byte, and
// no temporary file left behind.
#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/config_home.h"
#include "support/file_faults.h"
#include "year_store/year_store.h"

namespace {

const std::string kOld =
    "; corrector\r\n[Clock]\r\nZone=1\r\n[SystemTime]\r\nYear=2011\r\n[Other]\r\nA=b\r\n";

class SaveFailure : public ConfigHomeTest, public ::testing::WithParamInterface<SaveFault> {
protected:
    // Where the settings file is expected: a missing directory for the fault that
    // prevents creating it.
    void SetUp() override {
        ConfigHomeTest::SetUp();
        prepareForFault(GetParam(), dir(), kOld);
    }
};

TEST_P(SaveFailure, RaisesTheWriteErrorAndChangesNothing) {
    {
        InjectedFault fault(GetParam());
        try {
            SaveYear(2012);
            FAIL() << "the save succeeded";
        } catch (const EIniFileException& error) {
            EXPECT_STREQ(error.what(), "Unable to write to SysTime.ini");
            EXPECT_EQ(error.cause(), std::error_code(GetParam().error, std::generic_category()));
        }
    }
    expectNothingChanged(GetParam(), dir(), kOld);
    EXPECT_EQ(LoadYear(), GetParam().needsMissingDirectory() ? 2003 : 2011);

    // Once the fault is gone, saving works again.
    SaveYear(2012);
    EXPECT_EQ(LoadYear(), 2012);
}

INSTANTIATE_TEST_SUITE_P(EachStep, SaveFailure, ::testing::ValuesIn(kSaveFaults), kByCaseName);

}  // namespace
