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

// The tries of the lock that another process's lock refused.
int refusedTries = 0;

// The store's lock operation, counting the tries that another process's lock refused.
int countingLock(int fd, int operation) {
    const int result = profile::systemFileOps().lock(fd, operation);
    if (result != 0 && errno == EWOULDBLOCK) ++refusedTries;
    return result;
}

// The most tries a wait of kLockWait may make: its pauses grow to a tenth of a second,
// so that a held lock is not polled hard. A loaded machine only makes fewer.
constexpr int kMostTries = 100;

TEST_F(LockedDirectory, HeldLockEndsTheWaitWithTheErrorThenSavingWorks) {
    writeFile(path("SysTime.ini"), kOld);
    LockHolder holder(dir());
    refusedTries = 0;
    int waits = 0;
    {
        const ScopedFileOps ops;
        ops->lock = countingLock;
        const auto start = std::chrono::steady_clock::now();
        try {
            SaveYear(2012, [&waits] { ++waits; });
            FAIL() << "the save did not wait for the lock";
        } catch (const EIniFileException& error) {
            EXPECT_STREQ(error.what(), "Unable to write to SysTime.ini");
            EXPECT_EQ(error.cause(), std::errc::operation_would_block);
        }
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
        std::cout << "gave up on the held lock after " << waited.count() << " s and " << refusedTries
                  << " tries (the bound is " << profile::kLockWait.count() << " s)\n";
        // Not before the bound; how long after it depends on the machine's load.
        EXPECT_GE(waited, profile::kLockWait);
    }
    EXPECT_GE(refusedTries, 2) << "the save did not try again";
    EXPECT_LE(refusedTries, kMostTries) << "the wait polls the lock without backing off";
    EXPECT_EQ(waits, 1) << "the caller was not told once that the save waits";
    EXPECT_EQ(fileContent(path("SysTime.ini")), kOld);
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
    EXPECT_EQ(LoadYear(), 2011) << "reading does not wait for the lock";

    holder.release();
    SaveYear(2012, [&waits] { ++waits; });
    EXPECT_EQ(waits, 1) << "a save that did not wait told its caller it waits";
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2012\n[Other]\nA=b\n");
}

TEST_F(LockedDirectory, LockReleasedDuringTheWaitLetsTheSaveGoOn) {
    writeFile(path("SysTime.ini"), kOld);
    LockHolder holder(dir(), LockHolder::AfterAWhile);
    refusedTries = 0;
    const ScopedFileOps ops;
    ops->lock = countingLock;
    int waits = 0;
    const auto start = std::chrono::steady_clock::now();
    SaveYear(2012, [&waits] { ++waits; });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GT(refusedTries, 0) << "the save never met the held lock";
    EXPECT_EQ(waits, 1);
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
