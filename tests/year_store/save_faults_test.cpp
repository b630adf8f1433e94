// Each step of a save failing in turn: the write error, the old file byte for byte, and
// no temporary file left behind; and a file that another program puts in the settings
// file's place while a save runs, which the save never replaces.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "support/case_name.h"
#include "support/config_home.h"
#include "support/file_faults.h"
#include "support/scoped_file_ops.h"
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

const std::string kTheirs = "[Their]\nKey=kept\n";

// Where another program renames its own file to SysTime.ini, once, while a save writes
// its temporary file; empty for no one.
std::filesystem::path theirTarget;

int createThenTheirsArrive(int dirFd, const char* name, mode_t mode) {
    const int fd = profile::systemFileOps().createAt(dirFd, name, mode);
    if (!theirTarget.empty()) {
        const std::filesystem::path theirs = theirTarget.string() + ".theirs";
        writeFile(theirs, kTheirs);
        std::rename(theirs.c_str(), theirTarget.c_str());
        theirTarget.clear();
    }
    return fd;
}

// A file that another program renames to the settings file's name while a save is under
// way stays as that program made it: the save never renames over a file it did not
// read. Where there was a file, the save went into the file it opened, which that
// program's rename replaced afterwards; where there was none, the save fails.
struct ArrivalCase {
    const char* name;
    std::optional<std::string> old;  // the settings file before the save, or none
    int error;                       // of the save
};
void PrintTo(const ArrivalCase& c, std::ostream* out) { *out << c.name; }

const ArrivalCase kArrivalCases[] = {
    {"over_the_file_that_was_read", kOld, 0},
    {"where_no_file_was", std::nullopt, EEXIST},
};

class FileArrivesDuringTheSave : public ConfigHomeTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(FileArrivesDuringTheSave, IsNotReplaced) {
    if (GetParam().old) writeFile(path("SysTime.ini"), *GetParam().old);
    int error = 0;
    {
        ScopedFileOps ops;
        ops->createAt = createThenTheirsArrive;
        theirTarget = path("SysTime.ini");
        try {
            SaveYear(2012);
        } catch (const EIniFileException& failure) {
            error = failure.cause().value();
        }
        theirTarget.clear();
    }
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(fileContent(path("SysTime.ini")), kTheirs) << "their file was replaced";
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
}

INSTANTIATE_TEST_SUITE_P(Cases, FileArrivesDuringTheSave, ::testing::ValuesIn(kArrivalCases), kByCaseName);

}  // namespace
