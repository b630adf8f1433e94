// A save while another process holds the settings directory's lock: a bounded wait,
// then the write error with nothing changed, and a successful save once it is free.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

using ReadDuringInPlaceSave = ConfigHomeTest;

// The pipes to a child that rewrites the file: it says when the file is half rewritten,
// and finishes when told.
int releaseFd = -1;
int refusedReads = 0;

// A reader meets an in-place rewrite, which holds the file's exclusive lock, halfway: it
// waits until the rewrite is done and reads the new year, never the bytes in between.
TEST_F(ReadDuringInPlaceSave, WaitsForTheRewrite) {
    writeFile(path("SysTime.ini"), kOld);
    int halfway[2], release[2];
    ASSERT_EQ(pipe(halfway), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(path("SysTime.ini").c_str(), O_RDWR);
        const std::string torn = "[SystemTime]\nYear=20279\n[Other]\nA=b\n";
        const std::string done = "[SystemTime]\nYear=2027\n[Other]\nA=b\n";
        char byte = 1;
        if (fd < 0 || flock(fd, LOCK_EX) != 0 ||
            pwrite(fd, torn.data(), torn.size(), 0) != ssize_t(torn.size()) ||
            write(halfway[1], &byte, 1) != 1 || read(release[0], &byte, 1) != 1 ||
            pwrite(fd, done.data(), done.size(), 0) != ssize_t(done.size()) ||
            ftruncate(fd, off_t(done.size())) != 0)
            _exit(1);
        _exit(0);  // the lock goes with the descriptor
    }
    char byte = 0;
    ASSERT_EQ(read(halfway[0], &byte, 1), 1);
    releaseFd = release[1];
    refusedReads = 0;
    {
        const ScopedFileOps ops;
        ops->lock = [](int fd, int operation) {
            const int result = profile::systemFileOps().lock(fd, operation);
            if (result != 0 && errno == EWOULDBLOCK && ++refusedReads == 1) {
                const char go = 1;
                if (write(releaseFd, &go, 1) != 1) return -1;
            }
            return result;
        };
        EXPECT_EQ(LoadYear(), 2027);
    }
    EXPECT_GT(refusedReads, 0) << "the read never met the rewrite's lock";
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const int fd : {halfway[0], halfway[1], release[0], release[1]}) close(fd);
}

}  // namespace
