// A save under a file-size limit, and signals that end the program arriving during a
// save: the save fails or completes, the process dies only from the signal and only
// after the save, and no temporary file is left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <string>

#include "profile/file_ops.h"
#include "support/case_name.h"
#include "support/child_process.h"
#include "support/config_home.h"
#include "support/counted_steps.h"
#include "support/scoped_file_ops.h"
#include "year_store/year_store.h"

namespace {

namespace fs = std::filesystem;

// Exit codes of a child whose save failed as expected but left SIGXFSZ behind.
constexpr int kSignalPending = 200;
constexpr int kDispositionChanged = 201;

struct LimitCase {
    const char* name;
    rlim_t limit;                // RLIMIT_FSIZE, in bytes
    bool oldFile;                // a settings file is there before
    bool linked = false;         // it has a second hard link: the save goes in place
    std::size_t belowLimit = 0;  // the old file is this much smaller than the limit, else small
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

const LimitCase kLimitCases[] = {
    {"no_byte_allowed", 0, true},
    {"no_byte_allowed_new_file", 0, false},
    {"limit_within_the_first_write", 10, true},
    {"in_place_growing_past_a_page_limit", 4096, true, true, 1},
    {"in_place_growing_past_a_3_mib_limit", 3u << 20, true, true, 1},
};

// The old file of the case: the year near its start, then other sections up to its size.
std::string limitCaseFile(const LimitCase& c) {
    std::string old = "; kept\n[SystemTime]\nYear=2011\n[Other]\nA=b\n";
    if (c.belowLimit == 0) return old;
    for (int i = 0; old.size() < c.limit - c.belowLimit; ++i)
        old += "[Section" + std::to_string(i) + "]\nB=c\n";
    old.resize(c.limit - c.belowLimit - 1);
    return old + "\n";
}

class FileSizeLimit : public ConfigHomeTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FileSizeLimit, FailsTheSaveAndLeavesNothing) {
    const std::string old = limitCaseFile(GetParam());
    if (GetParam().oldFile) writeFile(path("SysTime.ini"), old);
    if (GetParam().linked) fs::create_hard_link(path("SysTime.ini"), path("second"));
    const int status = runInChild([this] {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = GetParam().limit;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 255;
        try {
            SaveYear(201122);
            return 0;
        } catch (const EIniFileException& error) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGXFSZ)) return kSignalPending;
            struct sigaction now {};
            sigaction(SIGXFSZ, nullptr, &now);
            if (now.sa_handler != SIG_DFL) return kDispositionChanged;
            return error.cause().value();
        }
    });
    ASSERT_TRUE(WIFEXITED(status)) << describeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), EFBIG) << describeStatus(status);
    if (GetParam().oldFile) {
        EXPECT_TRUE(fileContent(path("SysTime.ini")) == old) << "the file was changed";
        EXPECT_EQ(listDirectory(dir()), GetParam().linked ? "SysTime.ini second" : "SysTime.ini");
    } else {
        EXPECT_EQ(listDirectory(dir()), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimit, ::testing::ValuesIn(kLimitCases), kByCaseName);

struct SignalCase {
    const char* name;
    int signal;
    bool ignoredBefore;  // the program ignored it before the save, as under nohup
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

const SignalCase kSignalCases[] = {
    {"terminate", SIGTERM, false}, {"interrupt", SIGINT, false},      {"hang_up", SIGHUP, false},
    {"quit", SIGQUIT, false},      {"ignored_hang_up", SIGHUP, true},
};

// The signal that a write of the save sends to its own process.
int signalDuringWrite = 0;

class SignalDuringSave : public ConfigHomeTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalDuringSave, TakesEffectOnceTheSaveIsDone) {
    writeFile(path("SysTime.ini"), settingsWith(2011));
    const int status = runInChild([this] {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (GetParam().ignoredBefore) signal(GetParam().signal, SIG_IGN);
        signalDuringWrite = GetParam().signal;
        const ScopedFileOps ops;
        ops->writeAt = [](int fd, const iovec* pieces, int count, off_t offset) {
            kill(getpid(), signalDuringWrite);
            return profile::systemFileOps().writeAt(fd, pieces, count, offset);
        };
        try {
            SaveYear(2012);
        } catch (...) {
            return 1;
        }
        return 0;
    });
    if (GetParam().ignoredBefore) {
        EXPECT_EQ(exitCode(status), 0) << describeStatus(status);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "the process outlived the signal: " << describeStatus(status);
        EXPECT_EQ(WTERMSIG(status), GetParam().signal);
    }
    EXPECT_EQ(fileContent(path("SysTime.ini")), settingsWith(2012)) << "the save was not finished";
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringSave, ::testing::ValuesIn(kSignalCases), kByCaseName);

using SignalOutsideSave = ConfigHomeTest;

TEST_F(SignalOutsideSave, EndsTheProgramAsBefore) {
    const int status = runInChild([] {
        SaveYear(2012);
        kill(getpid(), SIGTERM);
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << describeStatus(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(LoadYear(), 2012);
}

using SignalFromOutside = ConfigHomeTest;

// The pipes between a saving child and the parent that signals it: the child says which
// step it has reached and waits until the signal was sent.
int reachedFd = -1;
int sentFd = -1;
int signalAtStep = 0;

// Saves of a large file, each sent a signal from another process at a step of the save,
// from the first to the last: the signal waits until the save is done.
TEST_F(SignalFromOutside, DuringLargeSavesTakesEffectOnceTheSaveIsDone) {
    std::string large;
    for (int i = 0; large.size() < (8u << 20); ++i)
        large += "[Section" + std::to_string(i) + "]\nKey=value\n";
    auto content = [&large](int year) { return large + settingsWith(year); };
    constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    int signalled = 0;
    for (int step = 1;; ++step) {
        writeFile(path("SysTime.ini"), content(2011));
        const int sent = kSignals[step % 4];
        int reached[2], sentPipe[2];
        ASSERT_EQ(pipe(reached), 0);
        ASSERT_EQ(pipe(sentPipe), 0);
        ChildProcess child([&reached, &sentPipe, step] {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            close(reached[0]);
            close(sentPipe[1]);
            reachedFd = reached[1];
            sentFd = sentPipe[0];
            signalAtStep = step;
            {
                const CountedSteps steps([](int now, const char*) {
                    if (now != signalAtStep) return;
                    char byte = 1;
                    if (write(reachedFd, &byte, 1) != 1 || read(sentFd, &byte, 1) != 1) _exit(2);
                });
                SaveYear(2012);
            }
            return 0;  // the save had fewer steps: no signal was asked for
        });
        ASSERT_TRUE(child.started());
        close(reached[1]);
        close(sentPipe[0]);
        char byte = 0;
        const bool atTheStep = read(reached[0], &byte, 1) == 1;
        if (atTheStep) {
            kill(child.pid(), sent);
            ASSERT_EQ(write(sentPipe[1], &byte, 1), 1);
        }
        close(reached[0]);
        close(sentPipe[1]);
        const int status = child.wait();
        if (!atTheStep) {
            ASSERT_EQ(exitCode(status), 0) << "step " << step << ": " << describeStatus(status);
            break;
        }
        ++signalled;
        ASSERT_TRUE(WIFSIGNALED(status))
            << "step " << step << ": the process outlived the signal, " << describeStatus(status);
        EXPECT_EQ(WTERMSIG(status), sent) << "step " << step;
        ASSERT_TRUE(fileContent(path("SysTime.ini")) == content(2012))
            << "step " << step << ": the save was not finished";
        ASSERT_EQ(listDirectory(dir()), "SysTime.ini") << "step " << step << " left a temporary file";
    }
    std::cout << signalled << " saves of " << (large.size() >> 20)
              << " MiB, each sent a signal at another of its steps: all saved Year=2012\n";
    EXPECT_GT(signalled, 5) << "the saves had too few steps to be signalled in";
}

}  // namespace
