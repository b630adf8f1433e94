// Whose file a save may replace, and what the replacement keeps: saves by root and, in
// a child process that has dropped to uid and gid 65534, by an ordinary user, on files
// of either in the user's own settings directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/case_name.h"
#include "support/child_process.h"
#include "support/config_home.h"
#include "year_store/year_store.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kUser = 65534;
constexpr uid_t kRoot = 0;
constexpr gid_t kOtherGroup = 100;

// Drops this process to kUser, without supplementary groups; false when it could not.
bool dropToUser() { return setgroups(0, nullptr) == 0 && setgid(kUser) == 0 && setuid(kUser) == 0; }

// Why files of other users and a drop to kUser are not real here, or nothing when they
// are: a child that has dropped to kUser must then be kUser and be refused a file that
// root owns with mode 0600. Namespace root (unshare -r) has no uid 65534 to drop to;
// under fakeroot the drop is pretended and every file is still the caller's own.
std::optional<std::string> whyOtherUsersAreNotReal() {
    if (geteuid() != kRoot) return "not root";
    std::string dir = (fs::temp_directory_path() / "systime-users-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) return "no temporary directory";
    const fs::path file = fs::path(dir) / "root-only";
    writeFile(file, "x");
    std::optional<std::string> why;
    if (chmod(dir.c_str(), 0755) != 0 || chown(file.c_str(), kRoot, kRoot) != 0 ||
        chmod(file.c_str(), 0600) != 0) {
        why = "cannot give a file to root";
    } else {
        const int status = runInChild([&file] {
            if (!dropToUser()) return 1;
            if (getuid() != kUser || geteuid() != kUser || getgid() != kUser) return 2;
            const int fd = open(file.c_str(), O_RDONLY);
            return fd < 0 && errno == EACCES ? 0 : 3;
        });
        switch (exitCode(status)) {
        case 0: break;
        case 1: why = "cannot drop to uid 65534, as in a user namespace that maps no other user"; break;
        case 2: why = "a drop to uid 65534 leaves another uid"; break;
        case 3: why = "uid 65534 can read a file of root's with mode 0600: the users are pretended"; break;
        default: why = "the probe's child ended with " + describeStatus(status); break;
        }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return why;
}

// Whether this process is root of the whole machine: in the first user namespace, whose
// uid map is the identity of every uid, and not under fakeroot. There the probe above
// must find other users real, or the tests would be skipped where they should run.
bool isRootOfTheMachine() {
    std::ifstream map("/proc/self/uid_map");
    std::uint64_t inside = 1, outside = 1, count = 0;
    map >> inside >> outside >> count;
    return geteuid() == kRoot && inside == 0 && outside == 0 && count == 4294967295u &&
           std::getenv("FAKEROOTKEY") == nullptr;
}

// Saves the year as root, here, or as kUser in a child without supplementary groups.
// Returns 0 on success, else the errno of the write error's cause; 255 when the child
// could not drop its privileges or failed otherwise.
int saveAs(uid_t saver, int year) {
    auto save = [year] {
        try {
            SaveYear(year);
            return 0;
        } catch (const EIniFileException& error) {
            return error.cause().value() > 0 && error.cause().value() < 255 ? error.cause().value() : 255;
        }
    };
    if (saver == kRoot) return save();
    const int status = runInChild([&save] { return dropToUser() ? save() : 255; });
    return exitCode(status) >= 0 ? exitCode(status) : 255;
}

struct PermissionCase {
    const char* name;
    uid_t saver;
    uid_t owner;  // of the settings file
    gid_t group;
    mode_t mode;
    int expected;                // 0 when the save succeeds, else the errno of its cause
    bool viaLink = false;        // SysTime.ini is a symbolic link to the file
    bool rootDirectory = false;  // the settings directory is root's, not the user's
};

void PrintTo(const PermissionCase& c, std::ostream* out) { *out << c.name; }

const PermissionCase kPermissionCases[] = {
    // Root: a mode without a write bit is read-only to it too; what it may replace keeps
    // its owner, group and mode, so the user can still read and save it.
    {"root_own_read_only", kRoot, kRoot, kRoot, 0444, EACCES},
    {"root_user_read_only", kRoot, kUser, kUser, 0444, EACCES},
    {"root_user_owner_only", kRoot, kUser, kUser, 0600, 0},
    {"root_user_group_readable", kRoot, kUser, kOtherGroup, 0640, 0},
    {"root_user_writable_by_all", kRoot, kUser, kUser, 0666, 0},
    {"root_user_read_only_via_link", kRoot, kUser, kUser, 0444, EACCES, true},
    // The user.
    {"user_own_read_only", kUser, kUser, kUser, 0444, EACCES},
    {"user_own_owner_only", kUser, kUser, kUser, 0600, 0},
    {"user_own_via_link", kUser, kUser, kUser, 0600, 0, true},
    {"user_own_read_only_via_link", kUser, kUser, kUser, 0444, EACCES, true},
    {"user_root_read_only", kUser, kRoot, kRoot, 0444, EACCES},
    {"user_root_writable_by_owner", kUser, kRoot, kRoot, 0644, EACCES},
    // Writable to the user, but a replacement could not keep its owner or group: saved
    // in place, and the owner, group and mode stay.
    {"user_root_writable_by_all", kUser, kRoot, kRoot, 0666, 0},
    {"user_own_in_a_group_not_its_own", kUser, kUser, kRoot, 0664, 0},
    {"user_group_writable_shared", kUser, kRoot, kUser, 0664, 0},
    // No temporary file can be made beside it: saved in place.
    {"user_own_in_a_directory_not_its_own", kUser, kUser, kUser, 0600, 0, false, true},
    {"user_own_read_only_in_a_directory_not_its_own", kUser, kUser, kUser, 0400, EACCES, false, true},
};

class SavePermission : public ConfigHomeTest, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(SavePermission, ReplacesOnlyWhatMayBeWrittenAndKeepsItsOwner) {
    static const std::optional<std::string> whyNot = whyOtherUsersAreNotReal();
    if (whyNot && isRootOfTheMachine()) FAIL() << "root of the machine, yet " << *whyNot;
    if (whyNot)
        GTEST_SKIP() << "needs root that can own files of others and drop to another user: " << *whyNot;
    const PermissionCase& c = GetParam();
    // The user's own settings directory, or root's, which the user may only enter.
    ASSERT_EQ(c.rootDirectory ? chmod(dir().c_str(), 0755) : chown(dir().c_str(), kUser, kUser), 0);
    const std::string old = "[Clock]\nZone=1\n[SystemTime]\nYear=2011\n";
    const fs::path file = path(c.viaLink ? "real.ini" : "SysTime.ini");
    writeFile(file, old);
    ASSERT_EQ(chown(file.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    if (c.viaLink) fs::create_symlink("real.ini", path("SysTime.ini"));
    const std::string listing = listDirectory(dir());

    EXPECT_EQ(saveAs(c.saver, 2012), c.expected);

    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, c.owner);
    EXPECT_EQ(after.st_gid, c.group);
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(fileContent(file), c.expected == 0 ? "[Clock]\nZone=1\n[SystemTime]\nYear=2012\n" : old);
    EXPECT_EQ(listDirectory(dir()), listing) << "a temporary file was left behind";
    if (c.viaLink) {
        EXPECT_TRUE(fs::is_symlink(path("SysTime.ini")));
    }
    if (c.expected == 0 && c.owner == kUser && c.group == kUser) {
        EXPECT_EQ(saveAs(kUser, 2013), 0) << "the user can no longer save the file";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SavePermission, ::testing::ValuesIn(kPermissionCases), kByCaseName);

}  // namespace
