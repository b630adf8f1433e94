// Saves through symbolic links judged by the kernel: with fs.protected_symlinks and
// fs.protected_regular on, a link or a file that another user planted in a shared sticky
// directory is refused as it is to any program that would create the file, also while
// that user flips the name between a file and a link; a link
// the kernel lets the saver follow is saved into its target; and the sweep of leftover
// temporary files never reaches beside a link's target.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "support/case_name.h"
#include "support/child_process.h"
#include "support/config_home.h"
#include "support/file_faults.h"
#include "support/save_error.h"
#include "year_store/year_store.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 65534;
constexpr const char* kKnobs[] = {"/proc/sys/fs/protected_symlinks", "/proc/sys/fs/protected_regular"};

// Turns fs.protected_symlinks and fs.protected_regular on for its life and puts back
// what they were; ok() is false where the machine does not let this process change them.
// The tests that turn them on run one at a time, each holding the lock of one file, so
// that none puts back a value while another relies on the protection.
class ProtectedNames {
public:
    ProtectedNames()
        : lock_(open((fs::temp_directory_path() / "systime-protected-symlinks.lock").c_str(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (lock_ < 0 || flock(lock_, LOCK_EX) != 0) return;
        ok_ = true;
        for (std::size_t i = 0; i < std::size(kKnobs); ++i) {
            std::ifstream in(kKnobs[i]);
            std::string value;
            if (!(in >> value)) {
                ok_ = false;
                return;
            }
            old_[i] = value;
            ok_ = ok_ && write(kKnobs[i], "1");
        }
    }
    ~ProtectedNames() {
        for (std::size_t i = 0; i < std::size(kKnobs); ++i)
            if (old_[i]) write(kKnobs[i], *old_[i]);
        if (lock_ >= 0) close(lock_);
    }
    ProtectedNames(const ProtectedNames&) = delete;
    ProtectedNames& operator=(const ProtectedNames&) = delete;
    bool ok() const { return ok_; }

private:
    static bool write(const char* knob, const std::string& value) {
        std::ofstream out(knob);
        out << value << '\n';
        out.flush();
        return bool(out);
    }
    int lock_;
    std::optional<std::string> old_[std::size(kKnobs)];
    bool ok_ = false;
};

// Drops this process to kOtherUser, without supplementary groups; false when it could not.
bool dropToOtherUser() {
    return setgroups(0, nullptr) == 0 && setgid(kOtherUser) == 0 && setuid(kOtherUser) == 0;
}

// Runs body in a child that has dropped to kOtherUser; 255 when it could not drop.
ChildProcess asOtherUser(const std::function<int()>& body) {
    return ChildProcess([body] { return dropToOtherUser() ? body() : 255; });
}

const std::string kVictim = "[Secret]\nKey=root only\n";
const std::string kPlanted = "[SystemTime]\nYear=1\n";

// A settings directory shared by everyone (sticky, world-writable, root's, as /tmp is)
// beside root's private directory rootonly/ holding root's 0600 file victim.
class PlantedLink : public ConfigHomeTest {
protected:
    void SetUp() override {
        ConfigHomeTest::SetUp();
        if (!knob_.ok()) GTEST_SKIP() << "fs.protected_symlinks and fs.protected_regular cannot be set here";
        // The other user must reach the shared directory, never rootonly/.
        ASSERT_EQ(chmod(dir().c_str(), 0755), 0);
        fs::create_directory(path("rootonly"));
        ASSERT_EQ(chmod(path("rootonly").c_str(), 0700), 0);
        writeFile(path("rootonly/victim"), kVictim);
        ASSERT_EQ(chmod(path("rootonly/victim").c_str(), 0600), 0);
        fs::create_directory(path("shared"));
        ASSERT_EQ(chmod(path("shared").c_str(), 01777), 0);
        setenv("XDG_CONFIG_HOME", path("shared").c_str(), 1);
        // Decided by what the machine lets this process do, not by who it is: a child
        // that dropped to the other user must really be refused root's file, which under
        // fakeroot it is not.
        const std::string victim = path("rootonly/victim");
        const int probe = exitCode(asOtherUser([&victim] {
                                       const int fd = open(victim.c_str(), O_RDONLY | O_CLOEXEC);
                                       return fd < 0 && errno == EACCES ? 0 : 1;
                                   }).wait());
        if (probe == 255) GTEST_SKIP() << "cannot start a child as uid " << kOtherUser;
        if (probe != 0)
            GTEST_SKIP() << "uid " << kOtherUser << " can read root's 0600 file: the users are pretended";
    }

    // Makes shared/SysTime.ini a link to target, owned by the other user; with no target,
    // a file of the other user's that anyone may write, holding kPlanted.
    void plantAsOtherUser(const char* target) {
        const std::string name = path("shared/SysTime.ini");
        const std::string to = target ? (path("rootonly") / target).string() : "";
        ASSERT_EQ(exitCode(asOtherUser([&] {
                               if (target) return symlink(to.c_str(), name.c_str()) == 0 ? 0 : 1;
                               writeFile(name, kPlanted);
                               return chmod(name.c_str(), 0666) == 0 ? 0 : 1;
                           }).wait()),
                  0);
    }

private:
    ProtectedNames knob_;
};

// The other user's link in the shared directory, to an existing file or to none, or
// the other user's own file there: root's save is refused as the kernel refuses
// `echo x >> SysTime.ini`, and nothing is made or changed.
struct PlantedCase {
    const char* name;
    const char* target;  // in rootonly/; none: a regular file
};
void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }

const PlantedCase kPlantedCases[] = {
    {"link_to_roots_file", "victim"},
    {"dangling_link_into_roots_directory", "new.ini"},
    {"file_of_the_other_users_that_anyone_may_write", nullptr},
};

class PlantedLinkRefused : public PlantedLink, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedLinkRefused, RootsSaveIsRefusedAndChangesNothing) {
    plantAsOtherUser(GetParam().target);
    // What the kernel says to a shell's append through the link.
    FILE* shell = fopen(path("shared/SysTime.ini").c_str(), "a");
    const int shellError = shell ? 0 : errno;
    if (shell) fclose(shell);
    ASSERT_EQ(shellError, EACCES) << "the kernel does not protect the name here";

    EXPECT_EQ(saveError(2025), EACCES);
    EXPECT_EQ(fileContent(path("rootonly/victim")), kVictim);
    EXPECT_EQ(listDirectory(path("rootonly")), "victim") << "a file was made in root's directory";
    EXPECT_EQ(listDirectory(path("shared")), "SysTime.ini") << "a temporary file was left";
    EXPECT_EQ(fs::is_symlink(path("shared/SysTime.ini")), GetParam().target != nullptr);
    if (!GetParam().target) {
        EXPECT_EQ(fileContent(path("shared/SysTime.ini")), kPlanted);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedLinkRefused, ::testing::ValuesIn(kPlantedCases), kByCaseName);

// The other user flips SysTime.ini between a file of its own and a link to the victim
// as fast as it can, while root saves again and again: no save reaches the victim.
TEST_F(PlantedLink, NameFlippedBetweenFileAndLinkNeverLetsASaveReachTheVictim) {
    const std::string shared = path("shared");
    const std::string victim = path("rootonly/victim");
    // The other user's own file to begin with, which it may rename over.
    writeFile(path("shared/SysTime.ini"), "[SystemTime]\nYear=1\n");
    ASSERT_EQ(chown(path("shared/SysTime.ini").c_str(), kOtherUser, kOtherUser), 0);
    ChildProcess flipper = asOtherUser([&] {
        const std::string name = shared + "/SysTime.ini";
        const std::string file = shared + "/flip.file";
        const std::string link = shared + "/flip.link";
        for (;;) {
            std::FILE* out = std::fopen(file.c_str(), "w");
            if (out == nullptr) return 1;
            std::fputs("[SystemTime]\nYear=1\n", out);
            std::fclose(out);
            rename(file.c_str(), name.c_str());
            unlink(link.c_str());
            if (symlink(victim.c_str(), link.c_str()) == 0) rename(link.c_str(), name.c_str());
        }
    });
    ASSERT_TRUE(flipper.started());
    int saved = 0;
    int refused = 0;
    for (int i = 0; i < 300; ++i) (saveError(2025 + i % 2) == 0 ? saved : refused)++;
    const int status = flipper.stop(SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the other user stopped flipping: " << describeStatus(status);

    std::cout << "300 saves while the name flipped: " << saved << " saved, " << refused << " refused\n";
    EXPECT_EQ(fileContent(path("rootonly/victim")), kVictim);
    EXPECT_EQ(listDirectory(path("rootonly")), "victim");
    EXPECT_GT(saved + refused, 0);
}

// Links that the kernel lets root follow even with the protection on: root's own in the
// shared directory, and the other user's in that user's own directory. The target is
// replaced, and the link stays a link.
struct FollowedCase {
    const char* name;
    bool othersDirectory;  // the link is the other user's, in the other user's directory
};
void PrintTo(const FollowedCase& c, std::ostream* out) { *out << c.name; }

const FollowedCase kFollowedCases[] = {
    {"roots_own_link_in_the_shared_directory", false},
    {"users_link_in_the_users_own_directory", true},
};

class LinkTheKernelFollows : public PlantedLink, public ::testing::WithParamInterface<FollowedCase> {};

TEST_P(LinkTheKernelFollows, SaveGoesIntoTheTarget) {
    writeFile(path("rootonly/target.ini"), "[Other]\nA=1\n[SystemTime]\nYear=2011\n");
    if (GetParam().othersDirectory) {
        fs::create_directory(path("users"));
        ASSERT_EQ(chown(path("users").c_str(), kOtherUser, kOtherUser), 0);
        setenv("XDG_CONFIG_HOME", path("users").c_str(), 1);
        fs::create_symlink(path("rootonly/target.ini"), path("users/SysTime.ini"));
        ASSERT_EQ(lchown(path("users/SysTime.ini").c_str(), kOtherUser, kOtherUser), 0);
    } else {
        fs::create_symlink(path("rootonly/target.ini"), path("shared/SysTime.ini"));
    }
    EXPECT_EQ(LoadYear(), 2011);
    struct stat before {};
    ASSERT_EQ(stat(path("rootonly/target.ini").c_str(), &before), 0);
    EXPECT_EQ(saveError(2025), 0);
    EXPECT_EQ(fileContent(path("rootonly/target.ini")), "[Other]\nA=1\n[SystemTime]\nYear=2025\n");
    struct stat after {};
    ASSERT_EQ(stat(path("rootonly/target.ini").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the target was rewritten in place, not replaced";
    EXPECT_EQ(listDirectory(path("rootonly")), "target.ini victim");
    const fs::path link = GetParam().othersDirectory ? path("users/SysTime.ini") : path("shared/SysTime.ini");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(listDirectory(link.parent_path()), "SysTime.ini");
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkTheKernelFollows, ::testing::ValuesIn(kFollowedCases), kByCaseName);

using LinkedFile = ConfigHomeTest;

// Another program's temporary file beside the link's target looks like a save's; the
// save through the link leaves it alone.
TEST_F(LinkedFile, SaveThroughALinkLeavesFilesBesideItsTargetAlone) {
    fs::create_directory(path("other"));
    writeFile(path("other/notes"), "[SystemTime]\nYear=2011\n");
    writeFile(path("other/.notes.new-abcdef"), "another program's");
    fs::create_symlink("other/notes", path("SysTime.ini"));
    SaveYear(2012);
    EXPECT_EQ(fileContent(path("other/notes")), "[SystemTime]\nYear=2012\n");
    EXPECT_EQ(fileContent(path("other/.notes.new-abcdef")), "another program's");
    EXPECT_EQ(listDirectory(path("other")), ".notes.new-abcdef notes");
}

// A save through a link that leads nowhere fails once the kernel has created the target:
// the target is left empty, never with part of the content, so it reads as no year.
const SaveFault kDanglingFaults[] = {
    {"disk_full", SaveFault::Write, ENOSPC},
    {"short_write_then_disk_full", SaveFault::ShortWrite, ENOSPC, 2},
    {"flush_fails", SaveFault::FlushFile, EIO},
};

class DanglingLinkFault : public ConfigHomeTest, public ::testing::WithParamInterface<SaveFault> {};

TEST_P(DanglingLinkFault, LeavesTheNewTargetEmpty) {
    fs::create_symlink("target.ini", path("SysTime.ini"));
    {
        const InjectedFault fault(GetParam());
        EXPECT_NE(saveError(2012), 0);
    }
    EXPECT_EQ(fileContent(path("target.ini")), "");
    EXPECT_EQ(LoadYear(), 2003);
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini target.ini");
}

INSTANTIATE_TEST_SUITE_P(Cases, DanglingLinkFault, ::testing::ValuesIn(kDanglingFaults), kByCaseName);

}  // namespace
