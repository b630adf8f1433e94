// Several processes saving different keys of one file at once: no save is lost, and a
// reader never sees a torn file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <system_error>
#include <vector>

#include "profile/profile.h"
#include "support/child_process.h"
#include "support/config_home.h"
#include "year_store/year_store.h"

namespace {

using ConcurrentSaves = ConfigHomeTest;

constexpr int kWriters = 6;
constexpr int kSavesEach = 120;

std::string keyOf(int writer) { return "Key" + std::to_string(writer); }

// One save of writer's key: writer 0 is the program's own save, the others write keys
// beside it. The error, or none.
std::error_code save(int writer, int n) {
    if (writer != 0)
        return profile::writeValue("SysTime.ini", "SystemTime", keyOf(writer), std::to_string(n));
    try {
        SaveYear(n);
        return {};
    } catch (const EIniFileException& error) {
        return error.cause();
    }
}

// Saves n = 1, 2, … in turn. A save whose wait for the lock ran out failed as it says,
// and the writer tries it again: on a machine slow enough, five other savers can hold
// the lock for longer than the bound. Returns 0, or 1 after any other failure.
int runWriter(int writer) {
    int waitsRunOut = 0;
    for (int n = 1; n <= kSavesEach; ++n) {
        for (std::error_code error; (error = save(writer, n));) {
            if (error != std::errc::operation_would_block) return 1;
            ++waitsRunOut;
        }
    }
    if (waitsRunOut > 0) std::cout << "writer " << writer << ": " << waitsRunOut << " waits ran out\n";
    return 0;
}

// Reads the file over and over until every writer is done: each read must be whole,
// and no value may go back or vanish. Returns 0 when all reads were sound.
int runReader(const std::filesystem::path& file) {
    alarm(120);  // a writer that never finishes ends the reader too
    const std::regex line(R"(\[SystemTime\]|Year=\d+|Key\d=\d+)");
    std::map<std::string, int> seen;
    for (;;) {
        const std::optional<std::string> content = fileContent(file);
        if (!content) continue;
        std::istringstream lines(*content);
        std::string text;
        std::map<std::string, int> now;
        while (std::getline(lines, text)) {
            if (!std::regex_match(text, line)) return 2;
            if (const auto eq = text.find('='); eq != std::string::npos)
                now[text.substr(0, eq)] = std::stoi(text.substr(eq + 1));
        }
        for (const auto& [key, value] : seen)
            if (!now.contains(key) || now[key] < value) return 3;
        seen = now;
        if (seen.size() == kWriters &&
            std::all_of(seen.begin(), seen.end(), [](const auto& kv) { return kv.second == kSavesEach; }))
            return 0;
    }
}

// Starts the writers, each a process of its own.
std::vector<ChildProcess> startWriters() {
    std::vector<ChildProcess> writers;
    for (int writer = 0; writer < kWriters; ++writer)
        writers.emplace_back([writer] { return runWriter(writer); });
    return writers;
}

// Waits for the writers, and expects every save of each done and the file holding the
// last value of every key.
void expectEverySave(std::vector<ChildProcess>& writers, const std::filesystem::path& file) {
    for (ChildProcess& writer : writers) {
        const int status = writer.wait();
        EXPECT_EQ(exitCode(status), 0) << "a save failed: " << describeStatus(status);
    }
    const std::optional<std::string> saved = fileContent(file);
    ASSERT_TRUE(saved) << "no settings file after the saves";
    const std::string& content = *saved;
    for (int writer = 0; writer < kWriters; ++writer) {
        const std::string key = writer == 0 ? "Year" : keyOf(writer);
        EXPECT_NE(content.find(key + "=" + std::to_string(kSavesEach) + "\n"), std::string::npos) << key;
    }
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), kWriters + 1) << content;
}

TEST_F(ConcurrentSaves, LoseNoKeyAndNeverTearTheFile) {
    std::vector<ChildProcess> writers = startWriters();
    ChildProcess reader([file = path("SysTime.ini")] { return runReader(file); });

    expectEverySave(writers, path("SysTime.ini"));
    const int status = reader.wait();
    EXPECT_EQ(exitCode(status), 0) << "the reader saw a torn or older file: " << describeStatus(status);
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
    std::cout << kWriters * kSavesEach << " concurrent saves by " << kWriters << " processes\n";
}

// A file with a second link is rewritten in place: concurrent saves lose no key there
// either, and the other name shows them all. (A reader may see a save half done.)
TEST_F(ConcurrentSaves, InPlaceLoseNoKey) {
    writeFile(path("SysTime.ini"), "");
    std::filesystem::create_hard_link(path("SysTime.ini"), path("other-name.ini"));
    std::vector<ChildProcess> writers = startWriters();
    expectEverySave(writers, path("SysTime.ini"));
    EXPECT_EQ(fileContent(path("other-name.ini")), fileContent(path("SysTime.ini")));
    EXPECT_EQ(std::filesystem::hard_link_count(path("SysTime.ini")), 2u);
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini other-name.ini");
    std::cout << kWriters * kSavesEach << " concurrent in-place saves by " << kWriters << " processes\n";
}

}  // namespace
