/*
 * Checks three things about a forked child: its wait status tells how its body ended, its standard
 * output neither loses nor repeats text, and no process stays behind. The bodies run in the child,
 * so a redirected stdout or a raised signal there does not touch the test process.
 */
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

TEST(ChildProcess, EndsWithWhatItsBodyGivesOrReportsWhatWentWrong) {
    struct Case {
        const char* name;
        std::function<int()> body;
        std::string status;
    };
    const Case cases[] = {
        {"returns", [] { return 7; }, "exit code 7"},
        {"throws", []() -> int { throw std::runtime_error("thrown on purpose"); },
         "exit code " + std::to_string(ChildProcess::kChildThrew)},
        {"fails an expectation",
         [] {
             // The child's own report of the failure is not wanted in this test's output.
             if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
             // The body still returns 0 after this, so exit code 251 shows that the recorded
             // failure outweighs the returned value.
             EXPECT_EQ(1, 2) << "failed on purpose";
             return 0;
         },
         "exit code " + std::to_string(ChildProcess::kChildFailed)},
        {"is killed", [] { return raise(SIGKILL); }, "signal 9 (Killed)"},
    };
    for (const Case& c : cases) EXPECT_EQ(describeStatus(runInChild(c.body)), c.status) << c.name;
}

TEST(ChildProcess, WritesItsOwnOutputButNotTheParentsPendingOutputAgain) {
    testing::internal::CaptureStdout();
    std::printf("pending in the parent;");  // a file, so buffered until flushed
    const int status = runInChild([] {
        std::printf(" written by the child");
        return 0;
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pending in the parent; written by the child");
    EXPECT_EQ(describeStatus(status), "exit code 0");
}

TEST(ChildProcess, LeftRunningIsKilledAndReaped) {
    pid_t pid = -1;
    {
        const ChildProcess child([] {
            alarm(60);  // never outlives a test that went wrong
            return pause();
        });
        ASSERT_TRUE(child.started());
        // Copied out because the destructor runs at the end of this block.
        pid = child.pid();
    }
    // WNOHANG keeps a child that still runs from blocking the test: the call would then give 0,
    // and for an ended but unreaped child its pid. Only -1 with ECHILD says that it was reaped.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "the child was not reaped";
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
