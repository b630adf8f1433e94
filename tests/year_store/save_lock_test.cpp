// A save while another process holds the settings directory's lock: a bounded wait,
// then the write error with nothing changed, and a successful save once it is free.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "profile/file_ops.h"
#include "profile/profile.h"
#include "support/config_home.h"
#include "support/lock_holder.h"
#include "support/scoped_file_ops.h"
#include "year_store/year_store.h"

namespace fs = std::filesystem;

namespace {

using LockedDirectory = ConfigHomeTest;

const std::string kOld = "[SystemTime]\nYear=2011\n[Other]\nA=b\n";

TEST_F(LockedDirectory, HeldLockEndsTheWaitWithTheErrorThenSavingWorks) {
    writeFile(path("SysTime.ini"), kOld);
    LockHolder holder(dir());

    const auto start = std::chrono::steady_clock::now();
    try {
        SaveYear(2012);
        FAIL() << "the save did not wait for the lock";
    } catch (const EIniFileException& error) {
        EXPECT_STREQ(error.what(), "Unable to write to SysTime.ini");
        EXPECT_EQ(error.cause(), std::errc::operation_would_block);
    }
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    std::cout << "gave up on the held lock after " << waited.count() << " s (the bound is "
              << profile::kLockWait.count() << " s)\n";
    // Not before the bound, and not long after it: a wide margin for a loaded machine.
    EXPECT_GE(waited, profile::kLockWait);
    EXPECT_LT(waited, profile::kLockWait + std::chrono::seconds(2));
    EXPECT_EQ(fileContent(path("SysTime.ini")), kOld);
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
    EXPECT_EQ(LoadYear(), 2011) << "reading does not wait for the lock";

    holder.release();
    SaveYear(2012);
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2012\n[Other]\nA=b\n");
}

// The tries of the lock that another process's lock refused.
int refusedTries = 0;

TEST_F(LockedDirectory, LockReleasedDuringTheWaitLetsTheSaveGoOn) {
    writeFile(path("SysTime.ini"), kOld);
    LockHolder holder(dir(), LockHolder::AfterAWhile);
    refusedTries = 0;
    const ScopedFileOps ops;
    ops->lock = [](int fd, int operation) {
        const int result = profile::systemFileOps().lock(fd, operation);
        if (result != 0 && errno == EWOULDBLOCK) ++refusedTries;
        return result;
    };
    const auto start = std::chrono::steady_clock::now();
    SaveYear(2012);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GT(refusedTries, 0) << "the save never met the held lock";
    EXPECT_TRUE(holder.ended()) << "the holder did not let go by itself";
    EXPECT_LT(waited, profile::kLockWait) << "the save did not go on once the lock was free";
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2012\n[Other]\nA=b\n");
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
}

TEST_F(LockedDirectory, LockOfAnotherDirectoryDoesNotHoldTheSave) {
    fs::create_directory(path("other"));
    LockHolder holder(path("other"));
    SaveYear(2012);
    EXPECT_EQ(LoadYear(), 2012);
}

}  // namespace
