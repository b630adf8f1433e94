// A save killed with SIGKILL at each of its system calls in turn, for every kind of
// file: the replace path leaves the old file or the new one, byte for byte; the in-place
// path leaves the old year or the new, and every other key as it was (for a long tail
// moved in pieces, every key but those where two moved pieces meet). strace places each
// kill: it sends SIGKILL on entry to the nth call of a name, counted from the start of
// the saver, and its log shows that the kill landed there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/config_home.h"
#include "year_store/file_kinds.h"
#include "year_store/year_store.h"

namespace fs = std::filesystem;

namespace {

// One system call of a save: its name, and which call of that name it is in the run.
struct Call {
    std::string name;
    int nth;
};

// Runs the saver under strace with the options given, its output discarded; the status
// of strace, which ends as the saver ended.
int runSaverTraced(std::vector<std::string> options) {
    std::vector<std::string> arguments{"strace", "-f", "-qq"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    for (const char* word : {"--", KILL_SAVER}) arguments.emplace_back(word);
    arguments.push_back(std::to_string(kNewYear));
    const pid_t child = fork();
    if (child == 0) {
        // A leak check cannot run in a traced process: the saver is checked elsewhere.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        // The sanitizers' run-time reads the memory map at start-up, into a buffer that
        // grows when the map is long, and how long it is depends on where the libraries
        // were placed: now and then one mmap(2) more comes before the save. Placed the
        // same in every run, the nth call of a name is the same call. (Where a sandbox
        // forbids this, the runs go on as they are.)
        personality(ADDR_NO_RANDOMIZE);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (std::string& word : arguments) argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp("strace", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// The names of the system calls in an strace log, in order.
std::vector<std::string> callNames(const fs::path& log) {
    std::ifstream in(log);
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        std::size_t at = line.find_first_not_of("0123456789");
        if (at == std::string::npos || line.compare(at, 1, " ") == 0) at = line.find_first_not_of(' ', at);
        if (at == std::string::npos || line.compare(at, 3, "+++") == 0 || line.compare(at, 3, "---") == 0 ||
            line.compare(at, 4, "<...") == 0)
            continue;
        const std::size_t paren = line.find('(', at);
        if (paren != std::string::npos) names.push_back(line.substr(at, paren - at));
    }
    return names;
}

// The calls that follow the saver's getppid(2), which marks where its save begins.
std::vector<Call> callsOfTheSave(const std::vector<std::string>& names) {
    std::map<std::string, int> seen;
    std::vector<Call> calls;
    bool saving = false;
    for (const std::string& name : names) {
        const int nth = ++seen[name];
        if (saving) calls.push_back({name, nth});
        saving = saving || name == "getppid";
    }
    return calls;
}

bool killedBySigkill(int status) {
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
           (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
}

class KillSweep : public ConfigHomeTest, public ::testing::WithParamInterface<FileKind> {
protected:
    void SetUp() override {
        ConfigHomeTest::SetUp();
        // A builder may have no strace, or forbid tracing (ptrace) altogether.
        static const bool canTrace = system("strace -f -qq -o /dev/null true >/dev/null 2>&1") == 0;
        if (!canTrace)
            GTEST_SKIP() << "strace cannot trace a program here (not installed, or tracing forbidden)";
        std::string pattern = (fs::temp_directory_path() / "systime-trace-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        ASSERT_GE(fd, 0);
        close(fd);
        log_ = pattern;
    }
    void TearDown() override {
        fs::remove(log_);
        ConfigHomeTest::TearDown();
    }
    fs::path log_;
};

TEST_P(KillSweep, EveryCallOfASaveLeavesTheOldYearOrTheNew) {
    const FileKind& kind = GetParam();
    const fs::path file = path(kind.fileName);
    makeKind(kind, dir());
    const std::string listed = listDirectory(dir());
    ASSERT_EQ(runSaverTraced({"-o", log_}), 0) << "the save without a kill failed";
    const std::string saved = fileContent(file).value_or("");
    ASSERT_EQ(LoadYear(), kNewYear);
    const std::string listedAfter = listDirectory(dir());
    ASSERT_EQ(listedAfter, kind.content.empty() ? kYearFileName : listed);
    const std::vector<Call> calls = callsOfTheSave(callNames(log_));
    ASSERT_GT(calls.size(), 5u) << "the log shows no save";
    ASSERT_TRUE(std::ranges::any_of(calls, [](const Call& call) { return call.name.starts_with("pwrite"); }));

    std::vector<std::size_t> writes;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name.starts_with("pwrite")) writes.push_back(i);
    int leftOld = 0, leftNew = 0, keysChanged = 0, leftovers = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Call& call = calls[i];
        const std::string where = call.name + " #" + std::to_string(call.nth);
        makeKind(kind, dir());
        const int status = runSaverTraced(
            {"-o", log_.string(), "-e",
             "inject=" + call.name + ":signal=SIGKILL:when=" + std::to_string(call.nth)});
        ASSERT_TRUE(killedBySigkill(status)) << "no kill at " << where << ", status " << status;
        const std::vector<Call> reached = callsOfTheSave(callNames(log_));
        ASSERT_TRUE(reached.size() == i + 1 && reached.back().name == call.name)
            << "the kill meant for " << where << " (call " << i + 1 << " of the save) landed at call "
            << reached.size() << (reached.empty() ? "" : ", " + reached.back().name);

        const std::optional<std::string> left = fileContent(file);
        const int year = LoadYear();
        ASSERT_TRUE(year == kind.oldYear || year == kNewYear) << "killed at " << where << ": " << year;
        leftNew += year == kNewYear;
        leftOld += year != kNewYear;
        if (!kind.inPlace) {
            ASSERT_TRUE(left.value_or("") == kind.content || left == saved)
                << "killed at " << where << ", a torn file";
        } else if (!keysAsBefore(left.value_or(""), kind.content, saved)) {
            ASSERT_FALSE(kind.keysKeptAlways) << "killed at " << where << ", a key changed";
            // A long tail moves in pieces: a key changes only where a kill falls after the
            // first write and before the last.
            ASSERT_TRUE(i > writes.front() && i <= writes.back())
                << "killed at " << where << ", a key changed";
            ++keysChanged;
        }
        // What a killed save leaves behind, the next one removes.
        if (const std::string now = listDirectory(dir()); now != listed && now != listedAfter) {
            ++leftovers;
            ASSERT_EQ(runSaverTraced({"-o", "/dev/null"}), 0);
            ASSERT_EQ(listDirectory(dir()), listedAfter) << "after a kill at " << where;
        }
    }
    std::cout << kind.name << ": " << calls.size() << " kills, " << leftOld << " left the old year, "
              << leftNew << " the new; " << keysChanged << " changed another key; " << leftovers
              << " left a file that the next save removed\n";
    EXPECT_EQ(leftOld + leftNew, int(calls.size()));
    EXPECT_GT(leftOld, 0);
    EXPECT_GT(leftNew, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KillSweep, ::testing::ValuesIn(fileKinds()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
