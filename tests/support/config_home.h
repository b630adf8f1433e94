#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/scoped_env.h"

// A fresh temporary directory, made the profile directory for the test's duration by
// pointing XDG_CONFIG_HOME at it; removed afterwards, and XDG_CONFIG_HOME is again what
// it was before the test, whatever the test set it to.
class ConfigHomeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The path of name in the temporary directory.
    std::filesystem::path path(const std::string& name) const { return dir_ / name; }

    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::optional<ScopedEnv> configHome_;
};

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> fileContent(const std::filesystem::path& path);

// Creates or replaces a file with exactly content.
void writeFile(const std::filesystem::path& path, const std::string& content);

// The names of the entries in dir, sorted.
std::string listDirectory(const std::filesystem::path& dir);

// The inode number of the file at path, links followed; 0 when there is none: a file
// replaced by a save has a new one, a file saved in place keeps its own.
ino_t inodeOf(const std::filesystem::path& path);

// Every entry below dir, links not followed, by its path relative to dir: "directory",
// "fifo", "link to TARGET", "file: CONTENT" or "other". Two trees that are equal hold
// the same names, kinds, contents and link targets.
std::map<std::string, std::string> treeOf(const std::filesystem::path& dir);

// A settings file that holds year among other sections, a comment and blank lines: what
// a save must keep around the value it changes.
std::string settingsWith(int year);
