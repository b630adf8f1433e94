// What a replacement keeps of the old file besides its bytes: owner, group and mode,
// exactly its extended attributes (none that it inherited), and its inode flags.
#include "profile/attributes.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "profile/file_ops.h"

namespace profile {

std::optional<int> inodeFlags(int fd) {
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) return flags;
    if (errno == ENOTTY || errno == ENOTSUP || errno == EINVAL || errno == ENOSYS) return 0;
    return std::nullopt;
}

namespace {

// The names of the extended attributes of the file at fd that this process may list,
// each ended by a NUL; nothing when they cannot be listed.
std::optional<std::string> attributeNames(int fd) {
    for (;;) {
        const ssize_t listed = flistxattr(fd, nullptr, 0);
        if (listed < 0) return errno == ENOTSUP ? std::optional<std::string>("") : std::nullopt;
        std::string names(std::size_t(listed), '\0');
        const ssize_t size = flistxattr(fd, names.data(), names.size());
        if (size >= 0) {
            names.resize(std::size_t(size));
            return names;
        }
        if (errno != ERANGE) return std::nullopt;  // ERANGE: one was added meanwhile
    }
}

// The names in a list of attributeNames.
std::vector<std::string_view> namesIn(const std::string& names) {
    std::vector<std::string_view> list;
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1)
        list.push_back(names.c_str() + at);
    return list;
}

// Gives the new file at to exactly the extended attributes of the file at from, ACLs
// among them: those it got from its directory (a default ACL) and the old file lacks are
// removed, the old file's are set. False when one cannot be read, removed or set.
bool copyAttributes(int from, int to) {
    const std::optional<std::string> kept = attributeNames(from);
    const std::optional<std::string> inherited = attributeNames(to);
    if (!kept || !inherited) return false;
    const std::vector<std::string_view> keptList = namesIn(*kept);
    for (const std::string_view name : namesIn(*inherited)) {
        if (std::find(keptList.begin(), keptList.end(), name) == keptList.end() &&
            fileOps().removeAttribute(to, name.data()) != 0)
            return false;
    }
    for (const std::string_view name : keptList) {
        const ssize_t length = fgetxattr(from, name.data(), nullptr, 0);
        if (length < 0) return false;
        std::string value(std::size_t(length), '\0');
        const ssize_t got = fgetxattr(from, name.data(), value.data(), value.size());
        if (got < 0 || fileOps().setAttribute(to, name.data(), value.data(), std::size_t(got)) != 0)
            return false;
    }
    return true;
}

// The inode flags (chattr(1)) that a user may set on a file, and that a replacement
// carries over. The append-only and immutable flags are not among them: a file that has
// either cannot be opened for writing.
constexpr int kCarriedFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                              FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_DIRSYNC_FL |
                              FS_TOPDIR_FL | FS_NOCOW_FL | FS_NOCOMP_FL | FS_PROJINHERIT_FL;

// Gives the new, still empty file at to the carried inode flags of the file at from (a
// flag such as no-copy-on-write takes only on an empty file); false when they cannot be
// read or did not take.
bool copyFlags(int from, int to) {
    const std::optional<int> old = inodeFlags(from);
    const std::optional<int> made = inodeFlags(to);
    if (!old || !made) return false;
    const int wanted = (*made & ~kCarriedFlags) | (*old & kCarriedFlags);
    if (wanted == *made) return true;
    const std::optional<int> got = fileOps().setFlags(to, wanted) == 0 ? inodeFlags(to) : std::nullopt;
    return got && (*got & kCarriedFlags) == (*old & kCarriedFlags);
}

}  // namespace

bool carryOver(const OpenFile& old, int to) {
    // The mode comes after the attributes: while an inherited ACL is on the file, the
    // mode it was made with (0600) keeps that ACL's mask empty, so no entry of it grants
    // anything; set after the old file's ACL, the mode gives its mask the old one.
    return fileOps().fchown(to, old.owner, old.group) == 0 && copyAttributes(old.fd, to) &&
           fileOps().fchmod(to, old.mode) == 0 && copyFlags(old.fd, to);
}

}  // namespace profile
