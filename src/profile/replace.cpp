// The replace path: a temporary file beside the old one, given exactly what the old file
// has, flushed and renamed over it once the name is checked to be the opened file, the
// directory flushed after; the directories a new file needs; and the sweep of temporary
// files that a killed save left.
#include "profile/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace profile {
namespace {

// Writes the edited content of the file to the new file at to.
std::error_code writeEdited(const OpenFile& file, const TextEdit& edit, int to, char* buffer) {
    const std::string_view held = file.held();
    if (file.whole())
        return writeAllAt(to, {held.substr(0, edit.begin), edit.insert, held.substr(edit.end)}, 0);
    if (const std::error_code error = copyForward(file, 0, edit.begin, to, 0, true, buffer)) return error;
    if (const std::error_code error = writeAllAt(to, {edit.insert}, edit.begin)) return error;
    if (const std::error_code error = copyForward(file, edit.end, file.size, to,
                                                  edit.begin + edit.insert.size(), true, buffer))
        return error;
    // A hole at the end was not written: the size says where the file ends.
    if (fileOps().truncate(to, off_t(editedSize(file, edit))) != 0) return lastError();
    return {};
}

// Flushes the entries of the directory to disk.
std::error_code flushDirectory(const fs::path& dir) {
    FileDescriptor fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() || fileOps().fsync(fd.get()) != 0) return lastError();
    return {};
}

// A temporary file that replaces name is named ".NAME.new-" and ten letters: six random
// ones and four that check them, so that the sweep of leftovers knows the files that a
// save made from those of other programs.
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kCheckLetters = 4;
constexpr std::string_view kMark = ".new-";

// The check letters of a temporary name: a hash of the name it replaces and its random
// letters.
std::string checkLetters(std::string_view name, std::string_view random) {
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a, over "systime", name, random
    for (const std::string_view part : {std::string_view("systime"), name, kMark, random})
        for (const char c : part) hash = (hash ^ std::uint8_t(c)) * 0x100000001b3u;
    std::string letters;
    for (std::size_t i = 0; i < kCheckLetters; ++i, hash /= sizeof kLetters - 1)
        letters += kLetters[hash % (sizeof kLetters - 1)];
    return letters;
}

// True when entry is the name of a temporary file that a save of name (in any case) made.
bool isTemporaryName(std::string_view entry, std::string_view name) {
    const std::size_t tail = kMark.size() + kRandomLetters + kCheckLetters;
    if (entry.size() != 1 + name.size() + tail || entry[0] != '.') return false;
    const std::string_view spelled = entry.substr(1, name.size());
    const std::string_view letters = entry.substr(1 + name.size() + kMark.size());
    return equalsIgnoringCase(spelled, name) && entry.substr(1 + name.size(), kMark.size()) == kMark &&
           letters.find_first_not_of(kLetters) == std::string_view::npos &&
           checkLetters(spelled, letters.substr(0, kRandomLetters)) == letters.substr(kRandomLetters);
}

// Creates a new temporary file beside name, with mode less the umask; its name is stored
// in tempName.
FileDescriptor createTemporary(int dirFd, const std::string& name, mode_t mode, std::string& tempName) {
    // Seeded again in a forked child, whose names would otherwise repeat its parent's.
    static std::minstd_rand random;
    static pid_t seededFor = -1;
    if (const pid_t self = getpid(); self != seededFor) {
        random.seed(std::random_device{}());
        seededFor = self;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string letters;
        for (std::size_t i = 0; i < kRandomLetters; ++i)
            letters += kLetters[random() % (sizeof kLetters - 1)];
        tempName = "." + name + std::string(kMark) + letters + checkLetters(name, letters);
        const int fd = fileOps().createAt(dirFd, tempName.c_str(), mode);
        if (fd >= 0 || errno != EEXIST) return FileDescriptor(fd);
    }
    return FileDescriptor(-1);
}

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

// The inode flags of the file at fd; 0 where its file system has none.
std::optional<int> inodeFlags(int fd) {
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) return flags;
    if (errno == ENOTTY || errno == ENOTSUP || errno == EINVAL || errno == ENOSYS) return 0;
    return std::nullopt;
}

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

// Gives the new file at to what the old file has besides its bytes: the owner before
// the mode, as a change of owner may clear mode bits, the attributes after the mode, so
// that an ACL's mask comes out as the old one, and the inode flags. False when any
// cannot be given.
bool carryOver(const OpenFile& old, int to) {
    return fileOps().fchown(to, old.owner, old.group) == 0 && fileOps().fchmod(to, old.mode) == 0 &&
           copyAttributes(old.fd, to) && copyFlags(old.fd, to);
}

// The file at fd.
std::optional<FileId> idOf(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

}  // namespace

std::error_code makeDirectories(const fs::path& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
    if (errno != ENOENT) return lastError();
    const fs::path parent = dir.has_parent_path() ? dir.parent_path() : fs::path(".");
    if (parent != dir) {
        if (const std::error_code error = makeDirectories(parent)) return error;
    }
    // A directory that another process has just made is flushed all the same: this save
    // may finish first.
    if (fileOps().mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return lastError();
    return flushDirectory(parent);
}

void removeLeftovers(int dirFd, const fs::path& dir, const std::string& name) {
    static std::set<std::string> searched;
    if (!searched.insert(dir.string() + "/" + name).second) return;
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* entries = fdopendir(listFd);
    if (entries == nullptr) {
        close(listFd);
        return;
    }
    while (const dirent* entry = readdir(entries)) {
        // Only a regular file of one link, as a save leaves one, is a save's.
        struct stat st {};
        if (isTemporaryName(entry->d_name, name) &&
            fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_nlink == 1)
            unlinkat(dirFd, entry->d_name, 0);
    }
    closedir(entries);
}

bool namesFile(int dirFd, const std::string& name, const FileId& file) {
    struct stat st {};
    return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == file.device && st.st_ino == file.inode;
}

bool appendOnly(int dirFd) {
    const std::optional<int> flags = inodeFlags(dirFd);
    return flags && (*flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

Replacement replace(int dirFd, const std::string& name, const OpenFile* old, const TextEdit& edit,
                    std::optional<FileId> over) {
    std::string tempName;
    // A replacement is readable by its owner alone until it has the old file's mode.
    FileDescriptor fd = createTemporary(dirFd, name, old ? 0600 : 0666, tempName);
    if (!fd.valid()) {
        if (old && (errno == EACCES || errno == EPERM)) return {{}, false};
        return {lastError()};
    }
    const std::optional<FileId> made = idOf(fd.get());
    if (!made || (old && !carryOver(*old, fd.get()))) {
        fd.close();
        unlinkat(dirFd, tempName.c_str(), 0);
        return {{}, false};
    }
    std::error_code error = old ? writeEdited(*old, edit, fd.get(), old->buffer.get())
                                : writeAllAt(fd.get(), {edit.insert}, 0);
    if (!error && fileOps().fsync(fd.get()) != 0) error = lastError();
    if (!fd.close() && !error) error = lastError();
    // The name must still be the file that was opened: never replace what another
    // process put there meanwhile.
    if (!error && over && !namesFile(dirFd, name, *over)) {
        unlinkat(dirFd, tempName.c_str(), 0);
        return {{}, false};
    }
    if (!error && fileOps().renameAt(dirFd, tempName.c_str(), dirFd, name.c_str()) != 0) error = lastError();
    if (error) unlinkat(dirFd, tempName.c_str(), 0);
    return {error, true, *made};
}

std::error_code makeDurable(int dirFd, const std::string& name, const OpenFile* old, const FileId& made) {
    if (fileOps().fsync(dirFd) == 0) return {};
    const std::error_code error = lastError();
    if (old) replace(dirFd, name, old, {}, made);
    else unlinkat(dirFd, name.c_str(), 0);
    fileOps().fsync(dirFd);
    return error;
}

}  // namespace profile
