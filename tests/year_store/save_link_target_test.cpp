// Saves through a symbolic link of the user's own: the target is replaced in its own
// directory, all or nothing, and the link stays a link with its own text; where the
// target cannot be replaced as it is (a second hard link, a directory that is
// append-only or that the user may not write, no /proc to ask where the opened file
// is, the target removed or another file put there meanwhile), it is rewritten in
// place, and never is another file written. A kill leaves the target old or new, and
// the target's directory is locked too.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sys/syscall.h>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "profile/file_ops.h"
#include "profile/link_target.h"
#include "support/case_name.h"
#include "support/child_process.h"
#include "support/config_home.h"
#include "support/lock_holder.h"
#include "support/save_error.h"
#include "support/scoped_file_ops.h"
#include "year_store/year_store.h"

namespace fs = std::filesystem;

namespace {

const std::string kOld = "[Other]\nA=b\n[SystemTime]\nYear=2011\n";
const std::string kNew = "[Other]\nA=b\n[SystemTime]\nYear=2012\n";

// Runs a shell command quietly; true when it succeeded.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The inode of the file at path, links followed; 0 when there is none.
// The profile directory holds SysTime.ini, a link; its target is other/notes.ini.
class LinkedSettings : public ConfigHomeTest {
protected:
    void SetUp() override {
        ConfigHomeTest::SetUp();
        fs::create_directory(path("other"));
        writeFile(target(), kOld);
    }

    fs::path link() const { return path("SysTime.ini"); }
    fs::path target() const { return path("other/notes.ini"); }

    // Expects the link as it was made, with its own text, and nothing left beside it or
    // beside its target.
    void expectLinkKept(const std::string& text) {
        EXPECT_TRUE(fs::is_symlink(link()));
        EXPECT_EQ(fs::read_symlink(link()).string(), text);
        EXPECT_EQ(listDirectory(path("other")), "notes.ini") << "a temporary file was left";
    }
};

// Links to a plain file, the target in another directory or in the link's own: the
// target is replaced (a new inode), and the link keeps its text.
struct ReplacedCase {
    const char* name;
    const char* linkText;  // absolute when it starts with '/': then made below the directory
    const char* hop;       // a second link, at this name, which the first leads to; or none
    const char* hopText;
};
void PrintTo(const ReplacedCase& c, std::ostream* out) { *out << c.name; }

const ReplacedCase kReplacedCases[] = {
    {"relative_text", "other/notes.ini", nullptr, nullptr},
    {"absolute_text", "/other/notes.ini", nullptr, nullptr},
    {"link_to_a_link", "hops/hop", "hops/hop", "../other/notes.ini"},
    {"target_beside_the_link", "same.ini", nullptr, nullptr},
};

class LinkToAPlainFile : public LinkedSettings, public ::testing::WithParamInterface<ReplacedCase> {};

TEST_P(LinkToAPlainFile, TargetIsReplacedAndTheLinkKept) {
    const ReplacedCase& c = GetParam();
    std::string text = c.linkText;
    if (text.front() == '/') text = dir().string() + text;
    fs::path replaced = target();
    if (text == "same.ini") {
        replaced = path("same.ini");
        writeFile(replaced, kOld);
    }
    if (c.hop) {
        fs::create_directory(path("hops"));
        fs::create_symlink(c.hopText, path(c.hop));
    }
    fs::create_symlink(text, link());
    const ino_t before = inodeOf(replaced);

    ASSERT_EQ(saveError(2012), 0);

    EXPECT_EQ(fileContent(replaced), kNew);
    EXPECT_NE(inodeOf(replaced), before) << "rewritten in place, not replaced";
    EXPECT_EQ(LoadYear(), 2012);
    EXPECT_TRUE(fs::is_symlink(link()));
    EXPECT_EQ(fs::read_symlink(link()).string(), text);
    if (c.hop) {
        EXPECT_EQ(fs::read_symlink(path(c.hop)).string(), c.hopText);
    }
    const std::string besideLink = c.hop ? "SysTime.ini hops other" : "SysTime.ini other";
    EXPECT_EQ(listDirectory(dir()), text == "same.ini" ? "SysTime.ini other same.ini" : besideLink);
    EXPECT_EQ(listDirectory(path("other")), "notes.ini");
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkToAPlainFile, ::testing::ValuesIn(kReplacedCases), kByCaseName);

// The target's directory gives every new file nobody's access by a default ACL; the
// replacement at the target has exactly the old file's access, no more.
TEST_F(LinkedSettings, TargetInADirectoryWithADefaultAclIsReplacedWithItsOwnAccess) {
    ASSERT_EQ(chmod(target().c_str(), 0660), 0);
    if (!run("setfacl -d -m u:nobody:rw " + path("other").string()))
        GTEST_SKIP() << "cannot give " << path("other") << " a default ACL for nobody here";
    fs::create_symlink("other/notes.ini", link());
    const ino_t before = inodeOf(target());

    ASSERT_EQ(saveError(2012), 0);

    EXPECT_EQ(fileContent(target()), kNew);
    EXPECT_NE(inodeOf(target()), before) << "rewritten in place, not replaced";
    EXPECT_LT(getxattr(target().c_str(), "system.posix_acl_access", nullptr, 0), 0)
        << "the replacement kept the ACL that its directory gave it";
    EXPECT_EQ(fs::status(target()).permissions(), fs::perms(0660));
    expectLinkKept("other/notes.ini");
}

// A target with a second hard link stays one file: rewritten in place, both names show
// the new content.
TEST_F(LinkedSettings, TargetWithASecondHardLinkIsSavedInPlace) {
    fs::create_hard_link(target(), path("second.ini"));
    fs::create_symlink("other/notes.ini", link());
    const ino_t before = inodeOf(target());

    ASSERT_EQ(saveError(2012), 0);

    EXPECT_EQ(inodeOf(target()), before);
    EXPECT_EQ(fileContent(target()), kNew);
    EXPECT_EQ(fileContent(path("second.ini")), kNew);
    expectLinkKept("other/notes.ini");
}

// The user's own link leads to the user's own file in a directory that only root may
// write: no temporary file can be made beside the target, and it is saved in place.
TEST_F(LinkedSettings, TargetInADirectoryTheUserMayNotWriteIsSavedInPlace) {
    constexpr uid_t kUser = 65534;
    ASSERT_EQ(chmod(dir().c_str(), 0755), 0);
    ASSERT_EQ(chmod(path("other").c_str(), 0755), 0);
    ASSERT_EQ(chown(target().c_str(), kUser, kUser), 0);
    fs::create_directory(path("users"));
    ASSERT_EQ(chown(path("users").c_str(), kUser, kUser), 0);
    fs::create_symlink("../other/notes.ini", path("users/SysTime.ini"));
    ASSERT_EQ(lchown(path("users/SysTime.ini").c_str(), kUser, kUser), 0);
    setenv("XDG_CONFIG_HOME", path("users").c_str(), 1);
    const ino_t before = inodeOf(target());
    constexpr int kCannotDrop = 77;
    constexpr int kPretended = 78;
    const std::string probe = path("other/probe");
    const int status = runInChild([&probe]() -> int {
        if (setgroups(0, nullptr) != 0 || setgid(kUser) != 0 || setuid(kUser) != 0) return kCannotDrop;
        // Where the users are only pretended, the directory is writable all the same.
        if (const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0) {
            close(fd);
            return kPretended;
        }
        return saveError(2012);
    });
    if (exitCode(status) == kCannotDrop) GTEST_SKIP() << "cannot start a child as uid " << kUser;
    if (exitCode(status) == kPretended) GTEST_SKIP() << "uid " << kUser << " may write root's directory here";
    ASSERT_EQ(exitCode(status), 0) << describeStatus(status);

    EXPECT_EQ(inodeOf(target()), before);
    EXPECT_EQ(fileContent(target()), kNew);
    EXPECT_TRUE(fs::is_symlink(path("users/SysTime.ini")));
    EXPECT_EQ(listDirectory(path("other")), "notes.ini");
    EXPECT_EQ(listDirectory(path("users")), "SysTime.ini");
}

// The target's directory is append-only: no temporary file may be made there, which
// could never be removed; the target is saved in place.
class AppendOnlyTargetDirectory : public LinkedSettings {
protected:
    void TearDown() override {
        run("chattr -a " + path("other").string());
        LinkedSettings::TearDown();
    }
};

TEST_F(AppendOnlyTargetDirectory, TargetIsSavedInPlaceAndNothingIsLeft) {
    fs::create_symlink("other/notes.ini", link());
    if (!run("lsattr -d " + path("other").string()) || !run("chattr +a " + path("other").string()))
        GTEST_SKIP() << "the file system of " << dir() << " has no append-only directories";
    const ino_t before = inodeOf(target());

    ASSERT_EQ(saveError(2012), 0);

    EXPECT_EQ(inodeOf(target()), before);
    EXPECT_EQ(fileContent(target()), kNew);
    expectLinkKept("other/notes.ini");
}

// The target changes after the save opened it: another file is put at its name, or it
// is removed, right after the open or just before the replacement would be renamed over
// it. The opened file is saved in place, and whatever is at the target's name then is
// left as it is.
enum class ChangeAt { Open, FirstFlush };
struct ChangedCase {
    const char* name;
    ChangeAt when;
    bool removed;  // else another file is put there
};
void PrintTo(const ChangedCase& c, std::ostream* out) { *out << c.name; }

const ChangedCase kChangedCases[] = {
    {"other_file_put_there_after_the_open", ChangeAt::Open, false},
    {"target_removed_after_the_open", ChangeAt::Open, true},
    {"other_file_put_there_before_the_rename", ChangeAt::FirstFlush, false},
};

const ChangedCase* gChange = nullptr;
std::string gTargetPath;
std::string gPlantedPath;
bool gChanged = false;

void changeTarget(ChangeAt at) {
    if (gChanged || gChange->when != at) return;
    gChanged = true;
    if (gChange->removed) unlink(gTargetPath.c_str());
    else std::rename(gPlantedPath.c_str(), gTargetPath.c_str());
}

class TargetChanged : public LinkedSettings, public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(TargetChanged, OpenedFileIsSavedInPlaceAndNothingElseWritten) {
    const std::string kPlanted = "[SystemTime]\nYear=1999\n";
    writeFile(path("planted"), kPlanted);
    fs::create_symlink("other/notes.ini", link());
    // The file the save opens, held to see what the save wrote into it.
    const int opened = open(target().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    gChange = &GetParam();
    gTargetPath = target();
    gPlantedPath = path("planted");
    gChanged = false;
    const ino_t planted = inodeOf(path("planted"));
    {
        const ScopedFileOps ops;
        ops->openAt = [](int dirFd, const char* name, int flags, mode_t mode) {
            const int fd = profile::systemFileOps().openAt(dirFd, name, flags, mode);
            if (fd >= 0 && std::string(name) == "SysTime.ini") changeTarget(ChangeAt::Open);
            return fd;
        };
        // The replacement's own flush comes after the target's entry was found and
        // before it is checked again for the rename.
        ops->fsync = [](int fd) {
            changeTarget(ChangeAt::FirstFlush);
            return profile::systemFileOps().fsync(fd);
        };
        EXPECT_EQ(saveError(2012), 0);
    }
    ASSERT_TRUE(gChanged) << "the save did not come to the point of the change";
    char content[128] = {};
    const ssize_t n = pread(opened, content, sizeof content - 1, 0);
    close(opened);
    EXPECT_EQ(std::string(content, std::size_t(std::max<ssize_t>(n, 0))), kNew)
        << "the opened file was not saved in place";
    EXPECT_TRUE(fs::is_symlink(link()));
    if (GetParam().removed) {
        EXPECT_EQ(listDirectory(path("other")), "") << "a file was made at the target's name";
    } else {
        EXPECT_EQ(inodeOf(target()), planted);
        EXPECT_EQ(fileContent(target()), kPlanted) << "the file put there was written";
        expectLinkKept("other/notes.ini");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TargetChanged, ::testing::ValuesIn(kChangedCases), kByCaseName);

// Without /proc the kernel cannot be asked where the opened file is: the target is
// saved in place, as the store resolves no link by itself. /proc is taken away in a
// mount namespace of a child's own.
TEST_F(LinkedSettings, WithoutProcTheTargetIsSavedInPlace) {
    fs::create_symlink("other/notes.ini", link());
    const ino_t before = inodeOf(target());
    constexpr int kNoNamespace = 77;
    const int status = runInChild([]() -> int {
        if (unshare(CLONE_NEWNS) != 0) return kNoNamespace;
        // Private first, so that nothing done here reaches the machine's own mounts.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kNoNamespace;
        if (umount2("/proc", MNT_DETACH) != 0) return kNoNamespace;
        if (access("/proc/self/fd", F_OK) == 0) return kNoNamespace;
        return saveError(2012);
    });
    if (exitCode(status) == kNoNamespace) GTEST_SKIP() << "cannot take /proc away in a mount namespace here";
    ASSERT_EQ(exitCode(status), 0) << describeStatus(status);

    EXPECT_EQ(inodeOf(target()), before) << "replaced although the target could not be found";
    EXPECT_EQ(fileContent(target()), kNew);
    expectLinkKept("other/notes.ini");
}

// A save through the link killed at each of its file operations in turn: the target
// is the old file or the new one, the link a link, and what a kill left beside the
// target is removed by the next save.
int gKillCountdown = 0;

void countStep() {
    if (--gKillCountdown == 0) raise(SIGKILL);
}

profile::FileOps killingOps() {
    profile::FileOps ops = profile::systemFileOps();
    using profile::systemFileOps;
    ops.openAt = [](int d, const char* n, int f, mode_t m) {
        return countStep(), systemFileOps().openAt(d, n, f, m);
    };
    ops.createAt = [](int d, const char* n, mode_t m) {
        return countStep(), systemFileOps().createAt(d, n, m);
    };
    ops.fchown = [](int fd, uid_t u, gid_t g) { return countStep(), systemFileOps().fchown(fd, u, g); };
    ops.fchmod = [](int fd, mode_t m) { return countStep(), systemFileOps().fchmod(fd, m); };
    ops.setAttribute = [](int fd, const char* n, const void* v, size_t s) {
        return countStep(), systemFileOps().setAttribute(fd, n, v, s);
    };
    ops.removeAttribute = [](int fd, const char* n) {
        return countStep(), systemFileOps().removeAttribute(fd, n);
    };
    ops.setFlags = [](int fd, int f) { return countStep(), systemFileOps().setFlags(fd, f); };
    ops.writeAt = [](int fd, const iovec* p, int c, off_t o) {
        return countStep(), systemFileOps().writeAt(fd, p, c, o);
    };
    ops.truncate = [](int fd, off_t s) { return countStep(), systemFileOps().truncate(fd, s); };
    ops.fsync = [](int fd) { return countStep(), systemFileOps().fsync(fd); };
    ops.close = [](int fd) { return countStep(), systemFileOps().close(fd); };
    ops.renameAt = [](int fd, const char* f, int td, const char* t) {
        return countStep(), systemFileOps().renameAt(fd, f, td, t);
    };
    ops.lock = [](int fd, int op) { return countStep(), systemFileOps().lock(fd, op); };
    return ops;
}

TEST_F(LinkedSettings, KilledAtEachStepLeavesTheTargetOldOrNew) {
    fs::create_symlink("other/notes.ini", link());
    int killed = 0;
    int leftNew = 0;
    int leftovers = 0;
    for (int step = 1;; ++step) {
        ASSERT_LT(step, 200) << "the save never finished";
        writeFile(target(), kOld);
        gKillCountdown = step;
        const int status = runInChild([] {
            const ScopedFileOps ops(killingOps());
            return saveError(2012);
        });
        if (WIFEXITED(status)) {
            ASSERT_EQ(exitCode(status), 0);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << describeStatus(status);
        ++killed;
        const std::optional<std::string> content = fileContent(target());
        ASSERT_TRUE(content == kOld || content == kNew) << "killed at step " << step << ":\n"
                                                        << content.value_or("no file");
        leftNew += content == kNew;
        leftovers += listDirectory(path("other")) != "notes.ini";
        ASSERT_TRUE(fs::is_symlink(link()));
    }
    std::cout << killed << " saves through a link killed, one at each file operation: " << killed - leftNew
              << " left the old target, " << leftNew << " the new; " << leftovers
              << " left a temporary file\n";
    EXPECT_GT(killed, 5);
    EXPECT_GT(killed - leftNew, 0);

    ASSERT_EQ(saveError(2012), 0);
    EXPECT_EQ(fileContent(target()), kNew);
    expectLinkKept("other/notes.ini");
}

// Another saver holds the lock of the target's directory: a save through the link waits
// for it too, after the link's own directory's lock, and gives up after the bounded wait
// with the target unchanged; its caller is told once that it waits, for both locks.
TEST_F(LinkedSettings, SaveWaitsForTheTargetDirectorysLockToo) {
    fs::create_symlink("other/notes.ini", link());
    LockHolder linkDirectory(dir(), LockHolder::AfterAWhile);
    LockHolder targetDirectory(path("other"));
    int waits = 0;
    try {
        SaveYear(2012, [&waits] { ++waits; });
        FAIL() << "the save did not wait for the lock of the target's directory";
    } catch (const EIniFileException& error) {
        EXPECT_EQ(error.cause(), std::errc::operation_would_block);
    }
    EXPECT_TRUE(linkDirectory.ended());
    EXPECT_EQ(waits, 1) << "the caller was not told once that the save waits";
    EXPECT_EQ(fileContent(target()), kOld);
    expectLinkKept("other/notes.ini");

    targetDirectory.release();
    ASSERT_EQ(saveError(2012), 0);
    EXPECT_EQ(fileContent(target()), kNew);
}

// The target's directory is opened with no link followed on the way, by openat2 and by
// the components one at a time that stand in for it on an older kernel.
struct DirectoryCase {
    const char* name;
    const char* path;  // below the test's directory
    bool opens;
};
void PrintTo(const DirectoryCase& c, std::ostream* out) { *out << c.name; }

const DirectoryCase kDirectoryCases[] = {
    {"plain_directory", "other", true},
    {"nested_directory", "other/inner", true},
    {"link_as_last_component", "via", false},
    {"link_on_the_way", "via/inner", false},
    {"a_file_on_the_way", "other/file/inner", false},
};

class DirectoryWithoutLinks : public ConfigHomeTest, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(DirectoryWithoutLinks, OpensOnlyWhereNoComponentIsALink) {
    fs::create_directories(path("other/inner"));
    writeFile(path("other/file"), "");
    fs::create_directory_symlink("other", path("via"));
    for (int (*open)(const fs::path&) :
         {profile::openDirectoryWithoutLinks, profile::openDirectoryByComponents}) {
        const int fd = open(path(GetParam().path));
        EXPECT_EQ(fd >= 0, GetParam().opens);
        struct stat opened {};
        struct stat expected {};
        if (fd >= 0) {
            EXPECT_EQ(fstat(fd, &opened), 0);
            EXPECT_EQ(stat(path(GetParam().path).c_str(), &expected), 0);
            EXPECT_EQ(opened.st_ino, expected.st_ino) << "another directory opened";
            close(fd);
        }
        EXPECT_LT(open(fs::path(GetParam().path)), 0) << "a relative path opened";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectoryWithoutLinks, ::testing::ValuesIn(kDirectoryCases), kByCaseName);

// Where openat2 is refused as unknown (ENOSYS: an older kernel, an emulator) or by a
// sandbox's system call filter (EPERM), the directory is opened one component at a time,
// still refusing a link on the way.
class RefusedOpenat2 : public ConfigHomeTest, public ::testing::WithParamInterface<int> {};

TEST_P(RefusedOpenat2, OpensByComponents) {
    fs::create_directories(path("other/inner"));
    fs::create_directory_symlink("other", path("via"));
    const fs::path plain = path("other/inner");
    const fs::path linked = path("via/inner");
    const int refusal = GetParam();
    const int status = runInChild([&plain, &linked, refusal]() -> int {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (std::uint32_t(refusal) & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program{std::uint16_t(std::size(filter)), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            return 77;
        errno = 0;
        if (syscall(SYS_openat2, AT_FDCWD, "/", nullptr, 0) >= 0 || errno != refusal) return 3;
        const int fd = profile::openDirectoryWithoutLinks(plain);
        if (fd < 0) return 1;
        close(fd);
        return profile::openDirectoryWithoutLinks(linked) < 0 ? 0 : 2;
    });
    if (exitCode(status) == 77) GTEST_SKIP() << "no system call filter can be set here";
    EXPECT_EQ(exitCode(status), 0) << "1: the directory was not opened, 2: a link on the way was followed, "
                                      "3: the filter did not refuse openat2; "
                                   << describeStatus(status);
}

INSTANTIATE_TEST_SUITE_P(Errors, RefusedOpenat2, ::testing::Values(ENOSYS, EPERM), [](const auto& info) {
    return std::string(info.param == ENOSYS ? "enosys" : "eperm");
});

}  // namespace
