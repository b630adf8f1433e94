// A save under a file-size limit, and signals that end the program arriving during a
// save: the save fails or completes, the process dies only from the signal and only
// after the save, and no temporary file is left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <random>
#include <string>

#include "profile/file_ops.h"
#include "support/case_name.h"
#include "support/child_process.h"
#include "support/config_home.h"
#include "support/scoped_file_ops.h"
#include "year_store/year_store.h"

namespace {

// Exit codes of a child whose save failed as expected but left SIGXFSZ behind.
constexpr int kSignalPending = 200;
// Both codes differ from EFBIG, which is 27 on Linux, and from the 255 of a failed setrlimit, so
// the exit status alone tells which check ended the child.
constexpr int kDispositionChanged = 201;

struct LimitCase {
    const char* name;
    rlim_t limit;  // RLIMIT_FSIZE, in bytes
    bool oldFile;  // a settings file is there before
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

// With a limit of 0 the first byte is refused at once. With a limit of 10 the kernel takes a
// longer write only up to byte 10 and fails the next one with EFBIG, so the save also has a partly
// written file to clean up.
const LimitCase kLimitCases[] = {
    {"no_byte_allowed", 0, true},
    {"no_byte_allowed_new_file", 0, false},
    {"limit_within_the_first_write", 10, true},
};

class FileSizeLimit : public ConfigHomeTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FileSizeLimit, FailsTheSaveAndLeavesNothing) {
    const std::string old = "; kept\n[SystemTime]\nYear=2011\n[Other]\nA=b\n";
    if (GetParam().oldFile) writeFile(path("SysTime.ini"), old);
    const int status = runInChild([this] {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = GetParam().limit;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 255;
        try {
            SaveYear(2012);
            return 0;
        } catch (const EIniFileException& error) {
            sigset_t pending;
            sigpending(&pending);
            // A signal stays pending only while it is blocked, so finding it here means the save
            // returned with SIGXFSZ still held back, and unblocking it later would end the
            // program.
            if (sigismember(&pending, SIGXFSZ)) return kSignalPending;
            struct sigaction now {};
            sigaction(SIGXFSZ, nullptr, &now);
            if (now.sa_handler != SIG_DFL) return kDispositionChanged;
            return error.cause().value();
        }
    });
    // SIGXFSZ ends a process by default, so a normal exit already shows that the signal of the
    // refused write did not get through to the child.
    ASSERT_TRUE(WIFEXITED(status)) << describeStatus(status);
    EXPECT_EQ(WEXITSTATUS(status), EFBIG) << describeStatus(status);
    if (GetParam().oldFile) {
        EXPECT_EQ(fileContent(path("SysTime.ini")), old);
        EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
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
        // SIGQUIT dumps core by default; the zero limit keeps a core file from being written.
        setrlimit(RLIMIT_CORE, &noCore);
        if (GetParam().ignoredBefore) signal(GetParam().signal, SIG_IGN);
        signalDuringWrite = GetParam().signal;
        const ScopedFileOps ops;
        ops->writeAt = [](int fd, const iovec* pieces, int count, off_t offset) {
            // The signal is sent before the real write, so the new content is not complete yet. If
            // the save did not hold the signal back, the child would die here and the check for
            // 2012 below would fail. A save that writes more than once sends it again, but pending
            // signals of one number merge into one.
            kill(getpid(), signalDuringWrite);
            return profile::systemFileOps().writeAt(fd, pieces, count, offset);
        };
        try {
            SaveYear(2012);
        } catch (...) {
            return 1;
        }
        // A signal that is not ignored has to end the child before this line, when the save lets
        // it through; exit code 0 is right only for the case that ignored it.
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
        // Had the save left SIGTERM blocked or ignored, the child would run on past this call and
        // exit with 0.
        kill(getpid(), SIGTERM);
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << describeStatus(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(LoadYear(), 2012);
}

using SignalFromOutside = ConfigHomeTest;

// Saves of a large file, over and over, each ended by a signal sent from another
// process at a random moment.
TEST_F(SignalFromOutside, DuringLargeSavesLeavesTheOldFileOrTheNew) {
    std::string large;
    for (int i = 0; large.size() < (32u << 20); ++i)
        large += "[Section" + std::to_string(i) + "]\nKey=value\n";
    // The year comes after the 32 MiB of other sections, so a copy cut short at any point lacks
    // some of the last lines and equals neither content.
    auto content = [&large](int year) { return large + settingsWith(year); };
    writeFile(path("SysTime.ini"), content(2011));
    std::mt19937 random(20261222);
    int endedOld = 0;
    constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    constexpr int kRuns = 8;
    for (int run = 0; run < kRuns; ++run) {
        const int sent = kSignals[run % 4];
        ChildProcess child([]() -> int {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            // The loop has no end of its own, so the signal is the expected way out. The year
            // alternates between 2012 and 2011, so the file should hold one of two known contents
            // whichever save was cut off.
            for (int year = 2012;; year = year == 2012 ? 2011 : 2012) SaveYear(year);
        });
        ASSERT_TRUE(child.started());
        usleep(std::uniform_int_distribution<useconds_t>(20000, 400000)(random));
        const int status = child.stop(sent);
        ASSERT_TRUE(WIFSIGNALED(status)) << "run " << run << ": " << describeStatus(status);
        EXPECT_EQ(WTERMSIG(status), sent) << "run " << run;
        // A missing file becomes an empty string, which equals neither content and fails the check
        // below.
        const std::string now = fileContent(path("SysTime.ini")).value_or("");
        ASSERT_TRUE(now == content(2011) || now == content(2012)) << "run " << run << " left a torn file";
        ASSERT_EQ(listDirectory(dir()), "SysTime.ini") << "run " << run << " left a temporary file";
        endedOld += now == content(2011);
    }
    std::cout << kRuns << " saves of " << (large.size() >> 20) << " MiB ended by a signal: " << endedOld
              << " left Year=2011, " << kRuns - endedOld << " Year=2012\n";
}

}  // namespace
