// Saves killed with SIGKILL at many points leave the old file or the new one, byte for
// byte, and whatever they leave behind is cleared by the next save.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <random>

#include "support/child_process.h"
#include "support/config_home.h"
#include "year_store/year_store.h"

namespace {

using KilledSave = ConfigHomeTest;

// The file and anything a killed save left beside it carry over from run to run, so later children
// also start from the state an earlier kill produced.
TEST_F(KilledSave, LeavesTheOldFileOrTheNew) {
    constexpr int kRuns = 400;
    writeFile(path("SysTime.ini"), settingsWith(2011));
    // The fixed seed repeats the same delays on every execution; where each kill lands still
    // depends on scheduling.
    std::mt19937 random(20261221);
    int runsWithLeftovers = 0;
    int endedOld = 0;
    for (int run = 0; run < kRuns; ++run) {
        ChildProcess child([]() -> int {
            // Saves 2012, 2011, 2012 and so on without end, so only a signal or a failure can stop
            // the child.
            for (int year = 2012;; year = year == 2012 ? 2011 : 2012) SaveYear(year);
        });
        ASSERT_TRUE(child.started());
        // Waits 0 to 4000 microseconds, so a kill may come before the first save or after several.
        usleep(std::uniform_int_distribution<useconds_t>(0, 4000)(random));
        const int status = child.stop(SIGKILL);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself: " << describeStatus(status);

        const std::optional<std::string> content = fileContent(path("SysTime.ini"));
        // A missing file is an empty optional, equal to neither text, and fails here too.
        ASSERT_TRUE(content == settingsWith(2011) || content == settingsWith(2012))
            << "run " << run << " left:\n"
            << content.value_or("no file");
        const int loaded = LoadYear();
        ASSERT_TRUE(loaded == 2011 || loaded == 2012) << loaded;
        endedOld += content == settingsWith(2011);
        runsWithLeftovers += listDirectory(dir()) != "SysTime.ini";
    }
    std::cout << kRuns << " saves killed: " << endedOld << " left Year=2011, " << kRuns - endedOld
              << " Year=2012; " << runsWithLeftovers << " runs left a temporary file\n";

    // No child writes 2013, so finding it proves that this uninterrupted save took effect.
    SaveYear(2013);
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
    EXPECT_EQ(fileContent(path("SysTime.ini")), settingsWith(2013));
}

}  // namespace
