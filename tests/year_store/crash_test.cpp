// Saves killed with SIGKILL at each of their steps leave the old file or the new one,
// byte for byte, and whatever they leave behind is cleared by the next save.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "support/child_process.h"
#include "support/config_home.h"
#include "support/counted_steps.h"
#include "year_store/year_store.h"

namespace {

using KilledSave = ConfigHomeTest;

// The step at which a child kills itself (0: none), and the steps of a save seen so far:
// where the temporary file was created and where it was renamed.
int killAt = 0;
int created = 0;
int renamed = 0;
int counted = 0;

void atStep(int step, const char* operation) {
    if (step == killAt) raise(SIGKILL);
    if (std::strcmp(operation, "createAt") == 0) created = step;
    if (std::strcmp(operation, "renameAt") == 0) renamed = step;
}

// Saves 2012 in a child killed at the step given; its wait status.
int saveKilledAt(int step) {
    return runInChild([step] {
        killAt = step;
        const CountedSteps steps(atStep);
        SaveYear(2012);
        return 0;
    });
}

TEST_F(KilledSave, LeavesTheOldFileOrTheNew) {
    // The steps of one save, counted in a child of their own, so that this process's
    // later save still looks for leftovers.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    writeFile(path("SysTime.ini"), settingsWith(2011));
    const int counterStatus = runInChild([&pipeFds] {
        close(pipeFds[0]);
        {
            const CountedSteps steps([](int step, const char* operation) {
                atStep(step, operation);
                counted = step;
            });
            SaveYear(2012);
        }
        const int seen[3] = {counted, created, renamed};
        return write(pipeFds[1], seen, sizeof seen) == sizeof seen ? 0 : 1;
    });
    close(pipeFds[1]);
    int seen[3] = {};
    ASSERT_EQ(read(pipeFds[0], seen, sizeof seen), ssize_t(sizeof seen));
    close(pipeFds[0]);
    ASSERT_EQ(exitCode(counterStatus), 0) << describeStatus(counterStatus);
    const auto [steps, createdAt, renamedAt] = seen;
    ASSERT_GT(createdAt, 0);
    ASSERT_GT(renamedAt, createdAt);

    int endedOld = 0;
    int runsWithLeftovers = 0;
    for (int step = 1; step <= steps; ++step) {
        writeFile(path("SysTime.ini"), settingsWith(2011));
        const int status = saveKilledAt(step);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the kill at step " << step << " did not land, status " << status;
        const std::optional<std::string> content = fileContent(path("SysTime.ini"));
        ASSERT_TRUE(content == settingsWith(2011) || content == settingsWith(2012))
            << "killed at step " << step << ", left:\n"
            << content.value_or("no file");
        const int loaded = LoadYear();
        ASSERT_EQ(loaded, content == settingsWith(2011) ? 2011 : 2012);
        endedOld += content == settingsWith(2011);
        if (listDirectory(dir()) != "SysTime.ini") {
            ++runsWithLeftovers;
            for (const auto& entry : std::filesystem::directory_iterator(dir()))
                if (entry.path().filename() != "SysTime.ini") std::filesystem::remove(entry.path());
        }
    }
    std::cout << steps << " saves killed, one at each step: " << endedOld << " left Year=2011, "
              << steps - endedOld << " Year=2012; " << runsWithLeftovers << " runs left a temporary file\n";
    // A kill before the rename leaves the old file; one after the temporary file was
    // made and before the rename leaves that file too.
    EXPECT_EQ(endedOld, renamedAt);
    EXPECT_EQ(runsWithLeftovers, renamedAt - createdAt);

    // What a kill just before the rename leaves, the next save removes.
    writeFile(path("SysTime.ini"), settingsWith(2011));
    ASSERT_TRUE(WIFSIGNALED(saveKilledAt(renamedAt)));
    ASSERT_NE(listDirectory(dir()), "SysTime.ini");
    SaveYear(2013);
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
    EXPECT_EQ(fileContent(path("SysTime.ini")), settingsWith(2013));
}

}  // namespace
