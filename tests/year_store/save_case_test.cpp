// The settings file in another case: found through the directory's listing, passing over
// entries that are no files, and saved under its own spelling, also on a file system
// that ignores case (an exfat image, and one imitated through the file operations).
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "profile/file_ops.h"
#include "profile/ini_text.h"
#include "support/case_name.h"
#include "support/config_home.h"
#include "support/scoped_file_ops.h"
#include "year_store/year_store.h"

namespace fs = std::filesystem;

namespace {

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// An entry that is no regular file, in one case, beside the settings file in another:
// the file is read and saved, the other entry stays as it was.
struct NotAFileCase {
    const char* name;
    const char* other;  // the entry that is no file
    enum Kind { Directory, Fifo, LinkToDirectory } kind;
    const char* file;
};
void PrintTo(const NotAFileCase& c, std::ostream* out) { *out << c.name; }

const NotAFileCase kNotAFileCases[] = {
    {"directory_in_capitals", "SYSTIME.INI", NotAFileCase::Directory, "systime.ini"},
    {"directory_of_the_exact_name", "SysTime.ini", NotAFileCase::Directory, "SYSTIME.INI"},
    {"fifo_in_capitals", "SYSTIME.INI", NotAFileCase::Fifo, "systime.ini"},
    {"link_to_a_directory_in_capitals", "SYSTIME.INI", NotAFileCase::LinkToDirectory, "systime.ini"},
};

class NotAFileBeside : public ConfigHomeTest, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFileBeside, TheFileIsReadAndSaved) {
    const NotAFileCase& c = GetParam();
    switch (c.kind) {
    case NotAFileCase::Directory: fs::create_directory(path(c.other)); break;
    case NotAFileCase::Fifo: ASSERT_EQ(mkfifo(path(c.other).c_str(), 0600), 0); break;
    case NotAFileCase::LinkToDirectory:
        fs::create_directory(path("sub"));
        fs::create_symlink("sub", path(c.other));
        break;
    }
    writeFile(path(c.file), "[SystemTime]\nYear=1999\n");
    const std::string listing = listDirectory(dir());

    EXPECT_EQ(LoadYear(), 1999);
    SaveYear(2024);
    EXPECT_EQ(fileContent(path(c.file)), "[SystemTime]\nYear=2024\n");
    EXPECT_EQ(LoadYear(), 2024);
    EXPECT_EQ(listDirectory(dir()), listing);
    EXPECT_EQ(fs::symlink_status(path(c.other)).type(),
              c.kind == NotAFileCase::Directory ? fs::file_type::directory
              : c.kind == NotAFileCase::Fifo    ? fs::file_type::fifo
                                                : fs::file_type::symlink);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotAFileBeside, ::testing::ValuesIn(kNotAFileCases), kByCaseName);

// Opens name in the directory open at dirFd as a file system that ignores case does: an
// entry in any case answers to it.
int openIgnoringCase(int dirFd, const char* name, int flags, mode_t mode) {
    const int fd = profile::systemFileOps().openAt(dirFd, name, flags & ~O_CREAT, mode);
    if (fd >= 0 || errno != ENOENT) return fd;
    DIR* entries = fdopendir(openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string found;
    while (const dirent* entry = entries ? readdir(entries) : nullptr)
        if (profile::equalsIgnoringCase(entry->d_name, name)) found = entry->d_name;
    if (entries) closedir(entries);
    if (!found.empty()) return profile::systemFileOps().openAt(dirFd, found.c_str(), flags & ~O_CREAT, mode);
    return profile::systemFileOps().openAt(dirFd, name, flags, mode);
}

using CaseIgnoringFileSystem = ConfigHomeTest;

// The exact name opens the file in capitals: the save still goes to the capitals' entry,
// not to a new one of the exact name, and replaces it whole, as any file.
TEST_F(CaseIgnoringFileSystem, OpenedFileIsSavedUnderItsOwnSpelling) {
    writeFile(path("SYSTIME.INI"), "[Other]\nA=b\n[SystemTime]\nYear=2011\n");
    struct stat before {};
    ASSERT_EQ(stat(path("SYSTIME.INI").c_str(), &before), 0);
    {
        const ScopedFileOps ops;
        ops->openAt = openIgnoringCase;
        SaveYear(2012);
    }
    EXPECT_EQ(listDirectory(dir()), "SYSTIME.INI");
    EXPECT_EQ(fileContent(path("SYSTIME.INI")), "[Other]\nA=b\n[SystemTime]\nYear=2012\n");
    struct stat after {};
    ASSERT_EQ(stat(path("SYSTIME.INI").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "rewritten in place: the name it took was not the file's";
}

// An exfat image, mounted by the kernel or through FUSE, as the settings directory.
class ExfatDirectory : public ConfigHomeTest {
protected:
    void SetUp() override {
        ConfigHomeTest::SetUp();
        const std::string image = path("exfat.img");
        mount_ = path("mnt");
        fs::create_directory(mount_);
        if (!run("truncate -s 8M " + image) || !run("mkfs.exfat " + image))
            GTEST_SKIP() << "cannot make an exfat image (mkfs.exfat from exfatprogs)";
        if (run("mount -t exfat -o loop " + image + " " + mount_.string())) {
            mounted_ = true;
        } else {
            // FUSE's exfat takes a block device: a loop device over the image.
            char loop[64] = {};
            FILE* out = popen(("losetup -f --show " + image + " 2>/dev/null").c_str(), "r");
            if (out != nullptr) {
                if (fgets(loop, sizeof loop, out) == nullptr) loop[0] = '\0';
                pclose(out);
            }
            loop_ = std::string(loop).substr(0, std::string(loop).find('\n'));
            if (loop_.empty()) GTEST_SKIP() << "no exfat in the kernel, and no loop device for FUSE's";
            if (!run("mount.exfat-fuse " + loop_ + " " + mount_.string()))
                GTEST_SKIP() << "no exfat in the kernel or through FUSE (exfat-fuse)";
            mounted_ = true;
        }
        setenv("XDG_CONFIG_HOME", mount_.c_str(), 1);
    }
    void TearDown() override {
        if (mounted_) run("umount " + mount_.string());
        if (!loop_.empty()) run("losetup -d " + loop_);
        ConfigHomeTest::TearDown();
    }
    fs::path mount_;

private:
    bool mounted_ = false;
    std::string loop_;
};

TEST_F(ExfatDirectory, FileInAnotherCaseKeepsItsSpelling) {
    for (const char* spelling : {"SYSTIME.INI", "systime.INI"}) {
        writeFile(mount_ / spelling, "[Other]\nA=b\n[SystemTime]\nYear=2011\n");
        EXPECT_EQ(LoadYear(), 2011) << spelling;
        SaveYear(2012);
        EXPECT_EQ(listDirectory(mount_), spelling);
        EXPECT_EQ(fileContent(mount_ / spelling), "[Other]\nA=b\n[SystemTime]\nYear=2012\n");
        fs::remove(mount_ / spelling);
    }
    SaveYear(2013);
    EXPECT_EQ(listDirectory(mount_), "SysTime.ini") << "a new file gets the exact name";
}

}  // namespace
