// The profile store on the file system: where names resolve, the directories and modes
// a write makes and keeps, text it refuses, and leftovers it clears. What is not a file,
// and links, are in hostile_files_test.cpp, for both stores.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "profile/file_ops.h"
#include "profile/profile.h"
#include "support/config_home.h"
#include "support/scoped_env.h"
#include "support/scoped_file_ops.h"

namespace fs = std::filesystem;

namespace {

using ProfileDirectory = ConfigHomeTest;

// Only a name without a slash is placed in the config home. A name with a slash comes back as
// given, so "sub/x.ini" stays relative instead of landing under dir().
TEST_F(ProfileDirectory, BareNamesResolveInTheConfigHome) {
    EXPECT_EQ(profile::resolve("SysTime.ini"), dir() / "SysTime.ini");
    EXPECT_EQ(profile::resolve("/etc/x.ini"), fs::path("/etc/x.ini"));
    EXPECT_EQ(profile::resolve("sub/x.ini"), fs::path("sub/x.ini"));
}

// A relative XDG_CONFIG_HOME counts as none at all: both blocks must give .config under HOME,
// which is pointed at the test's own directory.
TEST_F(ProfileDirectory, RelativeConfigHomeFallsBackToHome) {
    const ScopedEnv home("HOME", dir().string());
    {
        const ScopedEnv configHome("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(profile::directory(), dir() / ".config");
    }
    {
        const ScopedEnv configHome("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(profile::directory(), dir() / ".config");
    }
}

TEST_F(ProfileDirectory, MissingDirectoryIsCreatedPrivateByAWriteOnly) {
    const fs::path config = dir() / "a" / "b";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    // The read comes first, while both levels are still missing: it must give the empty text and
    // leave no "a" behind. After the write this could no longer be seen.
    EXPECT_EQ(profile::readValue("SysTime.ini", "SystemTime", "Year"), "");
    EXPECT_FALSE(fs::exists(dir() / "a")) << "a read created the directory";

    ASSERT_EQ(profile::writeValue("SysTime.ini", "SystemTime", "Year", "2011"), std::error_code());
    EXPECT_EQ(fileContent(config / "SysTime.ini"), "[SystemTime]\nYear=2011\n");
    EXPECT_EQ(fs::status(config).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir() / "a").permissions(), fs::perms::owner_all);
}

// The directory-changing steps of a save, as "mkdir PATH", "fsync PATH" and
// "rename FROM TO", with paths relative to base and a temporary file's random letters
// left out.
std::vector<std::string> steps;
// Global, like steps, because the lambdas of kRecordingOps capture nothing and can reach only such
// variables.
fs::path base;

// The marker ".new-" has five characters, so cutting at random + 5 keeps it and drops what
// follows: ".SysTime.ini.new-abc123" gives ".SysTime.ini.new-". The base directory itself gives
// ".".
std::string shown(const fs::path& p) {
    std::string text = p.lexically_relative(base).string();
    if (const auto random = text.find(".new-"); random != std::string::npos) text.resize(random + 5);
    return text;
}

// fsync and renameAt get descriptors, not paths; the link under /proc/self/fd tells which file or
// directory a descriptor has open.
fs::path pathOfDescriptor(int fd) { return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)); }

// Each replaced operation notes its step and then calls the system's own, so the save really
// happens and its files can be checked afterwards. The operations not replaced here stay the
// system's.
const profile::FileOps kRecordingOps = [] {
    profile::FileOps ops = profile::systemFileOps();
    ops.mkdir = [](const char* path, mode_t mode) {
        steps.push_back("mkdir " + shown(path));
        return profile::systemFileOps().mkdir(path, mode);
    };
    ops.fsync = [](int fd) {
        steps.push_back("fsync " + shown(pathOfDescriptor(fd)));
        return profile::systemFileOps().fsync(fd);
    };
    ops.renameAt = [](int fromDir, const char* from, int toDir, const char* to) {
        // The names are relative to the two directory descriptors, so each is joined to its
        // directory's path before it is shown.
        steps.push_back("rename " + shown(pathOfDescriptor(fromDir) / from) + " " +
                        shown(pathOfDescriptor(toDir) / to));
        return profile::systemFileOps().renameAt(fromDir, from, toDir, to);
    };
    return ops;
}();

// A new directory's entry lasts through a crash only once its parent is flushed, hence an fsync of
// the parent after each mkdir. The temporary file is flushed before the rename, so that the final
// name cannot come to stand for unwritten content, and the last fsync keeps the rename itself.
TEST_F(ProfileDirectory, EachNewDirectoryIsFlushedIntoItsParentBeforeTheRename) {
    const fs::path config = dir() / "a" / "b" / "c";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The links under /proc hold resolved paths and shown() compares paths as text only, so a
    // symbolic link within dir() would spoil the recorded names.
    base = fs::canonical(dir());
    steps.clear();
    std::error_code error;
    {
        const ScopedFileOps recording(kRecordingOps);
        error = profile::writeValue("SysTime.ini", "SystemTime", "Year", "2011");
    }
    ASSERT_FALSE(error) << error.message();

    const std::vector<std::string> expected = {
        "mkdir a",
        "fsync .",
        "mkdir a/b",
        "fsync a",
        "mkdir a/b/c",
        "fsync a/b",
        "fsync a/b/c/.SysTime.ini.new-",
        "rename a/b/c/.SysTime.ini.new- a/b/c/SysTime.ini",
        "fsync a/b/c",
    };
    EXPECT_EQ(steps, expected);
    for (const fs::path& level : {dir() / "a", dir() / "a/b", config})
        EXPECT_EQ(fs::status(level).permissions(), fs::perms::owner_all) << level;
    EXPECT_EQ(fileContent(config / "SysTime.ini"), "[SystemTime]\nYear=2011\n");
}

// The save renames a new file over the old one, so the mode must be carried over. 0640 differs
// from the 0600 a replacement is created with, so a mode left uncopied would show.
TEST_F(ProfileDirectory, WriteKeepsTheFileMode) {
    writeFile(path("SysTime.ini"), "[SystemTime]\nYear=1\n");
    fs::permissions(path("SysTime.ini"), fs::perms(0640));
    ASSERT_EQ(profile::writeValue("SysTime.ini", "SystemTime", "Year", "2"), std::error_code());
    EXPECT_EQ(fs::status(path("SysTime.ini")).permissions(), fs::perms(0640));
}

// The mode of each temporary file that a save creates, before it is given the kept one.
std::vector<mode_t> createdModes;

// A replacement starts as 0600, so that no other user can open it before the kept mode is set. A
// file with no predecessor asks for 0666 and leaves the rest to the umask. The expected modes
// stand in the order of the two writes.
TEST_F(ProfileDirectory, ReplacementIsTheOwnersAloneUntilItHasTheKeptMode) {
    writeFile(path("SysTime.ini"), "[SystemTime]\nYear=1\n");
    fs::permissions(path("SysTime.ini"), fs::perms(0644));
    createdModes.clear();
    const ScopedFileOps ops;
    ops->createAt = [](int dirFd, const char* name, mode_t mode) {
        createdModes.push_back(mode);
        return profile::systemFileOps().createAt(dirFd, name, mode);
    };
    // An error code is true on failure, so the negation means the write succeeded.
    const bool replaced = !profile::writeValue("SysTime.ini", "SystemTime", "Year", "2");
    const bool created = !profile::writeValue(path("new.ini"), "SystemTime", "Year", "2");
    ASSERT_TRUE(replaced && created);
    EXPECT_EQ(createdModes, (std::vector<mode_t>{0600, 0666}));
    EXPECT_EQ(fs::status(path("SysTime.ini")).permissions(), fs::perms(0644));
}

TEST_F(ProfileDirectory, NewFileGetsTheUmaskMode) {
    // The umask belongs to the whole process, so it is put back before ASSERT_TRUE, which leaves
    // the test on failure. The expected mode is 0666 without the bits of 027, that is 0640.
    const mode_t saved = umask(027);
    const bool written = !profile::writeValue("SysTime.ini", "SystemTime", "Year", "2");
    umask(saved);
    ASSERT_TRUE(written);
    EXPECT_EQ(fs::status(path("SysTime.ini")).permissions(), fs::perms(0640));
}

// Each text would change how the line is read: the line feed would start a section [Evil], and the
// key "Ye=ar" would give "Ye=ar=2", with the equals sign in the wrong place. A refusal returns an
// error and leaves the file as it was.
TEST_F(ProfileDirectory, TextThatWouldBreakTheLineIsRefused) {
    writeFile(path("SysTime.ini"), "[SystemTime]\nYear=1\n");
    EXPECT_TRUE(profile::writeValue("SysTime.ini", "SystemTime", "Year", "1\n[Evil]"));
    EXPECT_TRUE(profile::writeValue("SysTime.ini", "SystemTime", "Ye=ar", "2"));
    EXPECT_TRUE(profile::writeValue("SysTime.ini", "System]Time", "Year", "2"));
    EXPECT_TRUE(profile::writeValue("SysTime.ini", "System\rTime", "Year", "2"));
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=1\n");
}

TEST_F(ProfileDirectory, LeftoverTemporaryFilesAreRemovedByTheNextSave) {
    // Six characters after ".new-" mark a leftover that the save removes; "keep" has four, so that
    // file must stay.
    writeFile(path(".SysTime.ini.new-abc123"), "[SystemTime]\nYear=19");
    writeFile(path(".SysTime.ini.new-keep"), "not ours: wrong length");
    ASSERT_EQ(profile::writeValue("SysTime.ini", "SystemTime", "Year", "2011"), std::error_code());
    EXPECT_EQ(listDirectory(dir()), ".SysTime.ini.new-keep SysTime.ini");
}

}  // namespace
