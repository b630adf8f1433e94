// What a replacement keeps besides the bytes, and no more: not the default ACL of its
// directory, the inode flags that chattr sets, a root-only attribute where root saves;
// and a directory whose entries cannot be removed, where the file is saved in place.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/child_process.h"
#include "support/config_home.h"
#include "support/file_faults.h"
#include "support/save_error.h"
#include "support/scoped_file_ops.h"
#include "year_store/year_store.h"

namespace fs = std::filesystem;

namespace {

const std::string kOld = "[Other]\nA=b\n[SystemTime]\nYear=2011\n";
const std::string kNew = "[Other]\nA=b\n[SystemTime]\nYear=2012\n";

// Runs a shell command; true when it succeeded.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The value of the extended attribute name of the file at path, or nothing when it has none.
std::optional<std::string> attribute(const fs::path& path, const char* name) {
    const ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(std::size_t(size), '\0');
    const ssize_t got = getxattr(path.c_str(), name, value.data(), value.size());
    if (got < 0) return std::nullopt;
    value.resize(std::size_t(got));
    return value;
}

// The inode flags of the file at path, or nothing where its file system has none.
std::optional<int> inodeFlags(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    const bool got = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return got ? std::optional(flags) : std::nullopt;
}

using KeptAttributes = ConfigHomeTest;

// The directory's default ACL lets nobody read and write every new file in it; a file
// saved there keeps exactly its own ACL (none, or its own entries), so no access widens.
struct DefaultAclCase {
    const char* name;
    const char* ownAcl;  // setfacl -m entries of the file itself, or none
};
void PrintTo(const DefaultAclCase& c, std::ostream* out) { *out << c.name; }

const DefaultAclCase kDefaultAclCases[] = {
    {"file_without_an_acl", nullptr},
    {"file_with_an_acl_of_its_own", "u:nobody:r"},
};

class DefaultAcl : public KeptAttributes, public ::testing::WithParamInterface<DefaultAclCase> {
protected:
    // Lays out the file and the directory's default ACL; false (the test skipped) where
    // the file system has no ACLs. acl is the file's own ACL, or nothing.
    bool prepare(std::optional<std::string>& acl) {
        const fs::path file = path("SysTime.ini");
        writeFile(file, kOld);
        EXPECT_EQ(chmod(file.c_str(), 0660), 0);
        if (!run("setfacl -d -m u:nobody:rw " + dir().string())) return false;
        if (GetParam().ownAcl) {
            EXPECT_TRUE(run("setfacl -m " + std::string(GetParam().ownAcl) + " " + file.string()));
        }
        acl = attribute(file, "system.posix_acl_access");
        EXPECT_EQ(acl.has_value(), GetParam().ownAcl != nullptr);
        return true;
    }
};

TEST_P(DefaultAcl, ReplacementDropsWhatTheDirectoryGaveIt) {
    const fs::path file = path("SysTime.ini");
    std::optional<std::string> acl;
    if (!prepare(acl)) GTEST_SKIP() << "cannot give " << dir() << " a default ACL for nobody here";

    SaveYear(2012);

    EXPECT_EQ(fileContent(file), kNew);
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), acl) << "the replacement's ACL is not the old one";
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0660));
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
}

// Whether uid 65534 may open for writing the file open at fd: asked of a child that drops
// to it, through /proc/self/fd, so the kernel judges the file's mode and ACL as they are.
// The child first tries a file of root's with mode 0600, which a real other user is
// refused.
enum class OtherUser { Refused, MayWrite, NotReal };
void PrintTo(OtherUser seen, std::ostream* out) {
    *out << (seen == OtherUser::Refused ? "refused" : seen == OtherUser::MayWrite ? "may write" : "not real");
}

int rootOnlyFd = -1;  // a deleted file of root's with mode 0600

OtherUser otherUserOpensForWriting(int fd) {
    const int status = runInChild([fd] {
        const int kept = fcntl(fd, F_DUPFD, 100);
        const int control = fcntl(rootOnlyFd, F_DUPFD, 100);
        if (kept < 0 || control < 0 || setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            return 2;
        prctl(PR_SET_DUMPABLE, 1);  // a drop makes /proc/self root's
        const auto opens = [](int at) {
            return open(("/proc/self/fd/" + std::to_string(at)).c_str(), O_WRONLY) >= 0;
        };
        if (getuid() != 65534 || opens(control)) return 2;
        return opens(kept) ? 1 : 0;
    });
    switch (exitCode(status)) {
    case 0: return OtherUser::Refused;
    case 1: return OtherUser::MayWrite;
    default: return OtherUser::NotReal;
    }
}

// What the other user could do with the replacement at some step of giving it the old
// file's attributes: the worst seen.
OtherUser worstSeen = OtherUser::Refused;

void afterStep(int fd) {
    const OtherUser now = otherUserOpensForWriting(fd);
    if (now != OtherUser::Refused && worstSeen != OtherUser::NotReal) worstSeen = now;
}

// The replacement is never open to more than the old file while it is made: nobody, whom
// the directory's default ACL lets write, may not open it for writing after any step,
// as a descriptor opened then would write the settings file later.
TEST_P(DefaultAcl, NoOneElseMayOpenTheReplacementMeanwhile) {
    std::optional<std::string> acl;
    if (!prepare(acl)) GTEST_SKIP() << "cannot give " << dir() << " a default ACL for nobody here";
    std::string control = (fs::temp_directory_path() / "systime-root-only-XXXXXX").string();
    rootOnlyFd = mkostemp(control.data(), O_CLOEXEC);
    ASSERT_GE(rootOnlyFd, 0);
    unlink(control.c_str());
    worstSeen = OtherUser::Refused;
    {
        ScopedFileOps ops;
        ops->fchown = [](int fd, uid_t owner, gid_t group) {
            const int result = profile::systemFileOps().fchown(fd, owner, group);
            afterStep(fd);
            return result;
        };
        ops->fchmod = [](int fd, mode_t mode) {
            const int result = profile::systemFileOps().fchmod(fd, mode);
            afterStep(fd);
            return result;
        };
        ops->setAttribute = [](int fd, const char* name, const void* value, size_t size) {
            const int result = profile::systemFileOps().setAttribute(fd, name, value, size);
            afterStep(fd);
            return result;
        };
        ops->removeAttribute = [](int fd, const char* name) {
            const int result = profile::systemFileOps().removeAttribute(fd, name);
            afterStep(fd);
            return result;
        };
        SaveYear(2012);
    }
    close(rootOnlyFd);
    EXPECT_EQ(fileContent(path("SysTime.ini")), kNew);
    if (worstSeen == OtherUser::NotReal) GTEST_SKIP() << "uid 65534 is no real other user here";
    EXPECT_EQ(worstSeen, OtherUser::Refused) << "nobody could open the replacement for writing";
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultAcl, ::testing::ValuesIn(kDefaultAclCases), kByCaseName);

// Where a step of making the replacement exactly the old file fails, the file is saved in
// place: the same inode, the new content, nothing left beside it.
const SaveFault kInPlaceFaults[] = {
    {"inherited_attribute_not_removable", SaveFault::RemoveAttribute, EPERM},
    {"inode_flags_not_settable", SaveFault::SetFlags, EPERM},
};

class ReplacementNotExact : public KeptAttributes, public ::testing::WithParamInterface<SaveFault> {};

TEST_P(ReplacementNotExact, SavesInPlace) {
    const fs::path file = path("SysTime.ini");
    writeFile(file, kOld);
    if (GetParam().step == SaveFault::RemoveAttribute) {
        if (!run("setfacl -d -m u:nobody:rw " + dir().string()))
            GTEST_SKIP() << "cannot give " << dir() << " a default ACL for nobody here";
    } else {
        const std::optional<int> flags = inodeFlags(file);
        if (!flags || !run("chattr +d " + file.string()))
            GTEST_SKIP() << "the file system of " << dir() << " has no inode flags";
    }
    const ino_t inode = inodeOf(file);
    {
        const InjectedFault fault(GetParam());
        SaveYear(2012);
    }
    EXPECT_EQ(fileContent(file), kNew);
    EXPECT_EQ(inodeOf(file), inode) << "the file was replaced all the same";
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
    EXPECT_EQ(attribute(file, "system.posix_acl_access"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplacementNotExact, ::testing::ValuesIn(kInPlaceFaults), kByCaseName);

// The inode flags that chattr sets on the file: those a user may set are carried over;
// append-only and immutable forbid writing the file, and the save fails.
struct FlagCase {
    const char* name;
    const char* chattr;
    int flags;     // that the file has after the save
    bool refused;  // the save fails, and the file is as it was
};
void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.name; }

const FlagCase kFlagCases[] = {
    {"sync_nodump_noatime_compress", "+S +d +A +c", FS_SYNC_FL | FS_NODUMP_FL | FS_NOATIME_FL | FS_COMPR_FL,
     false},
    {"nodump", "+d", FS_NODUMP_FL, false},
    {"append_only", "+a", FS_APPEND_FL, true},
    {"immutable", "+i", FS_IMMUTABLE_FL, true},
};

class InodeFlags : public KeptAttributes, public ::testing::WithParamInterface<FlagCase> {
protected:
    void TearDown() override {
        run("chattr -a -i " + path("SysTime.ini").string());
        KeptAttributes::TearDown();
    }
};

TEST_P(InodeFlags, AreKeptOrForbidTheSave) {
    const FlagCase& c = GetParam();
    const fs::path file = path("SysTime.ini");
    writeFile(file, kOld);
    if (!inodeFlags(file)) GTEST_SKIP() << "the file system of " << dir() << " has no inode flags";
    if (!run("chattr " + std::string(c.chattr) + " " + file.string()))
        GTEST_SKIP() << "the file system of " << dir() << " does not take chattr " << c.chattr;
    ASSERT_EQ(*inodeFlags(file) & c.flags, c.flags);

    EXPECT_EQ(saveError(2012), c.refused ? EPERM : 0);

    EXPECT_EQ(fileContent(file), c.refused ? kOld : kNew);
    ASSERT_TRUE(inodeFlags(file));
    EXPECT_EQ(*inodeFlags(file) & c.flags, c.flags) << "lsattr lost flags";
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
}

INSTANTIATE_TEST_SUITE_P(Cases, InodeFlags, ::testing::ValuesIn(kFlagCases), kByCaseName);

// A directory that is append-only: nothing in it can be renamed over or removed. An
// existing file is saved in place and a new one made by its name; no temporary file is
// ever made, so none is left that no one could remove.
class AppendOnlyDirectory : public KeptAttributes {
protected:
    void TearDown() override {
        run("chattr -a " + dir().string());
        KeptAttributes::TearDown();
    }
};

TEST_F(AppendOnlyDirectory, SavesInPlaceAndLeavesNoFile) {
    writeFile(path("SysTime.ini"), kOld);
    if (!inodeFlags(dir()) || !run("chattr +a " + dir().string()))
        GTEST_SKIP() << "the file system of " << dir() << " has no append-only directories";
    const ino_t inode = inodeOf(path("SysTime.ini"));

    SaveYear(2012);
    EXPECT_EQ(fileContent(path("SysTime.ini")), kNew);
    EXPECT_EQ(inodeOf(path("SysTime.ini")), inode);
    SaveYear(2013);
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");

    fs::create_directory(path("new"));
    ASSERT_TRUE(run("chattr +a " + path("new").string()));
    setenv("XDG_CONFIG_HOME", path("new").c_str(), 1);
    SaveYear(2014);
    EXPECT_EQ(fileContent(path("new/SysTime.ini")), "[SystemTime]\nYear=2014\n");
    EXPECT_EQ(listDirectory(path("new")), "SysTime.ini");
    run("chattr -a " + path("new").string());
}

// The directories whose entries a save flushed, by inode.
std::vector<ino_t> flushedDirectories;

int recordFlush(int fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) flushedDirectories.push_back(st.st_ino);
    return profile::systemFileOps().fsync(fd);
}

// A new file made in an append-only directory is flushed into it: a power loss does not
// take away a file whose save was reported.
TEST_F(AppendOnlyDirectory, NewFileIsFlushedIntoTheDirectory) {
    if (!inodeFlags(dir()) || !run("chattr +a " + dir().string()))
        GTEST_SKIP() << "the file system of " << dir() << " has no append-only directories";
    flushedDirectories.clear();
    {
        ScopedFileOps ops;
        ops->fsync = recordFlush;
        SaveYear(2012);
    }
    EXPECT_EQ(fileContent(path("SysTime.ini")), "[SystemTime]\nYear=2012\n");
    EXPECT_NE(std::find(flushedDirectories.begin(), flushedDirectories.end(), inodeOf(dir())),
              flushedDirectories.end())
        << "the directory was not flushed";
}

// An attribute of the trusted namespace, which only a privileged process can list: a
// save by one keeps it.
TEST_F(KeptAttributes, PrivilegedSaveKeepsTrustedAttributes) {
    const fs::path file = path("SysTime.ini");
    writeFile(file, kOld);
    if (setxattr(file.c_str(), "trusted.systime-test", "kept", 4, 0) != 0)
        GTEST_SKIP() << "cannot set a trusted attribute here (errno " << errno << ")";
    SaveYear(2012);
    EXPECT_EQ(fileContent(file), kNew);
    EXPECT_EQ(attribute(file, "trusted.systime-test"), "kept");
}

}  // namespace
