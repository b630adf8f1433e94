// The replace path: a temporary file beside the old one, given exactly what the old file
// has (attributes.h), flushed and renamed over it once the name is checked to be the
// opened file, the directory flushed after; the directories a new file needs; and the
// sweep of temporary files that a killed save left.
#include "profile/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string_view>

#include "profile/attributes.h"

namespace fs = std::filesystem;

static_assert(sizeof(off_t) == 8 && sizeof(ino_t) == 8,
              "the store needs 64-bit file offsets and inode numbers");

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

// True when the directory open at dirFd has no entry name.
bool namesNothing(int dirFd, const std::string& name) {
    struct stat st {};
    return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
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
    // The name must still be the file that was opened, or still be free for a new file:
    // never replace what another process put there meanwhile.
    if (!error && !(over ? namesFile(dirFd, name, *over) : namesNothing(dirFd, name))) {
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
