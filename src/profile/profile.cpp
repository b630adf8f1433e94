#include "profile/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "profile/file_ops.h"
#include "profile/held_signals.h"
#include "profile/ini_text.h"

namespace fs = std::filesystem;

namespace profile {
namespace {

// The size of the pieces in which files are read and copied: memory does not grow with
// the file.
constexpr std::size_t kPiece = std::size_t(1) << 20;

// How long a save sleeps between tries of a lock that another saver holds.
constexpr std::chrono::milliseconds kLockRetry{5};

// Owns one open file descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now; false when the kernel reports an error for the file.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || fileOps().close(fd) == 0;
    }

private:
    int fd_;
};

// The error of the system call that just failed.
std::error_code lastError() { return {errno, std::generic_category()}; }

// A settings file open for reading: what a save keeps of it, and its bytes in pieces.
struct OpenFile {
    int fd = -1;
    std::uint64_t size = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    bool replaceable = false;  // one link, and no mount point
    // The buffer for pieces; while the file fits in it, the whole file.
    std::unique_ptr<char[]> buffer;
    bool whole() const { return size <= kPiece; }
    std::string_view held() const { return {buffer.get(), std::size_t(size)}; }
};

// Describes the settings file open at fd and gives it its buffer; the error when it is
// not a regular file.
std::error_code describe(int fd, OpenFile& file) {
    struct statx st {};
    if (statx(fd, "", AT_EMPTY_PATH,
              STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_SIZE, &st) != 0)
        return lastError();
    if (!S_ISREG(st.stx_mode))
        return std::make_error_code(S_ISDIR(st.stx_mode) ? std::errc::is_a_directory
                                                         : std::errc::invalid_argument);
    file.fd = fd;
    file.size = st.stx_size;
    file.mode = mode_t(st.stx_mode & 07777);
    file.owner = st.stx_uid;
    file.group = st.stx_gid;
    file.replaceable = st.stx_nlink == 1 && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) == 0;
    file.buffer.reset(
        new char[std::max<std::size_t>(1, std::size_t(std::min<std::uint64_t>(file.size, kPiece)))]);
    return {};
}

// Reads count bytes at offset into data; the error, or EIO when the file got shorter.
std::error_code readAt(int fd, char* data, std::size_t count, std::uint64_t offset) {
    while (count > 0) {
        const ssize_t n = pread(fd, data, count, off_t(offset));
        if (n > 0) {
            data += n;
            count -= std::size_t(n);
            offset += std::uint64_t(n);
        } else if (n == 0) {
            return std::make_error_code(std::errc::io_error);
        } else if (errno != EINTR) {
            return lastError();
        }
    }
    return {};
}

// The end of the data that starts at or after offset, and where it starts: the holes of a
// sparse file are passed over. A file of one piece is taken as all data.
struct Extent {
    std::uint64_t begin;
    std::uint64_t end;
};
std::optional<Extent> nextData(const OpenFile& file, std::uint64_t offset, std::uint64_t end) {
    if (file.whole()) return Extent{offset, end};
    const off_t data = lseek(file.fd, off_t(offset), SEEK_DATA);
    if (data < 0) return errno == ENXIO ? std::optional(Extent{end, end}) : std::nullopt;
    const off_t hole = lseek(file.fd, data, SEEK_HOLE);
    if (hole < 0) return std::nullopt;
    return Extent{std::min(std::uint64_t(data), end), std::min(std::uint64_t(hole), end)};
}

// Feeds the file to the scanner, piece by piece, until the scanner knows the place.
std::error_code scan(const OpenFile& file, ValueScanner& scanner) {
    for (std::uint64_t pos = 0; pos < file.size;) {
        const std::optional<Extent> data = nextData(file, pos, file.size);
        if (!data) return lastError();
        if (data->begin > pos && !scanner.feedNuls(data->begin - pos)) return {};
        for (pos = data->begin; pos < data->end;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(kPiece, data->end - pos));
            if (const std::error_code error = readAt(file.fd, file.buffer.get(), n, pos)) return error;
            pos += n;
            if (!scanner.feed({file.buffer.get(), n})) return {};
        }
        pos = data->end;
    }
    return {};
}

// Writes all of the pieces to fd at offset; the error on failure, a full disk included.
std::error_code writeAllAt(int fd, std::initializer_list<std::string_view> data, std::uint64_t offset) {
    iovec pieces[3];
    int count = 0;
    for (const std::string_view piece : data)
        if (!piece.empty()) pieces[count++] = {const_cast<char*>(piece.data()), piece.size()};
    for (iovec* next = pieces; count > 0;) {
        const ssize_t n = fileOps().writeAt(fd, next, count, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastError();
        if (n == 0) return std::make_error_code(std::errc::io_error);
        offset += std::uint64_t(n);
        for (std::size_t left = std::size_t(n); left > 0;) {
            const std::size_t taken = std::min(left, next->iov_len);
            next->iov_base = static_cast<char*>(next->iov_base) + taken;
            next->iov_len -= taken;
            left -= taken;
            if (next->iov_len == 0) {
                ++next;
                --count;
            }
        }
    }
    return {};
}

// Copies the bytes from begin to end of the file to to, at offset, a piece at a time
// from the first to the last. Holes are passed over where sparse: to is then a new file.
std::error_code copyForward(const OpenFile& from, std::uint64_t begin, std::uint64_t end, int to,
                            std::uint64_t offset, bool sparse, char* buffer) {
    for (std::uint64_t pos = begin; pos < end;) {
        Extent data{pos, end};
        if (sparse) {
            const std::optional<Extent> next = nextData(from, pos, end);
            if (!next) return lastError();
            data = *next;
        }
        for (pos = data.begin; pos < data.end;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(kPiece, data.end - pos));
            if (std::error_code error = readAt(from.fd, buffer, n, pos);
                error || (error = writeAllAt(to, {{buffer, n}}, pos - begin + offset)))
                return error;
            pos += n;
        }
        pos = data.end;
    }
    return {};
}

// The size of the file after the edit.
std::uint64_t editedSize(const OpenFile& file, const TextEdit& edit) {
    return file.size - (edit.end - edit.begin) + edit.insert.size();
}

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

// Rewrites the file from the edit on: the bytes after it move by the change in length,
// the last first when the file grows, so that none is overwritten before it was moved.
std::error_code rewriteInPlace(const OpenFile& file, const TextEdit& edit) {
    const std::uint64_t newSize = editedSize(file, edit);
    const std::uint64_t moved = edit.begin + edit.insert.size();
    std::error_code error;
    if (file.whole() || moved == edit.end) {
        const std::string_view rest = moved == edit.end ? "" : file.held().substr(edit.end);
        error = writeAllAt(file.fd, {edit.insert, rest}, edit.begin);
    } else if (moved < edit.end) {
        if (!(error = writeAllAt(file.fd, {edit.insert}, edit.begin)))
            error = copyForward(file, edit.end, file.size, file.fd, moved, false, file.buffer.get());
    } else {
        for (std::uint64_t pos = file.size; pos > edit.end && !error;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(kPiece, pos - edit.end));
            pos -= n;
            if (!(error = readAt(file.fd, file.buffer.get(), n, pos)))
                error = writeAllAt(file.fd, {{file.buffer.get(), n}}, pos - edit.end + moved);
        }
        if (!error) error = writeAllAt(file.fd, {edit.insert}, edit.begin);
    }
    if (!error && newSize < file.size && fileOps().truncate(file.fd, off_t(newSize)) != 0)
        error = lastError();
    if (!error && fileOps().fsync(file.fd) != 0) error = lastError();
    return error;
}

// Flushes the entries of the directory to disk.
std::error_code flushDirectory(const fs::path& dir) {
    FileDescriptor fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() || fileOps().fsync(fd.get()) != 0) return lastError();
    return {};
}

// Creates the directory and its missing parents, each with mode 0700 and each flushed
// into its parent at once, so that a file renamed into it later survives a crash.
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

// The path as it is when it exists; else, when its directory holds entries whose names
// equal its file name without regard to ASCII case, the first of them in byte order.
fs::path withExistingCase(const fs::path& path) {
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string name = path.filename();
    DIR* entries = opendir(dir.c_str());
    if (entries == nullptr) return path;
    std::optional<std::string> first;
    while (const dirent* entry = readdir(entries)) {
        const std::string_view entryName = entry->d_name;
        if (equalsIgnoringCase(entryName, name) && (!first || entryName < *first)) first = entryName;
    }
    closedir(entries);
    return first ? dir / *first : path;
}

// The file that a write through path changes: path in the case that exists, with the
// symbolic links at its end followed; nothing when they loop (errno ELOOP) or cannot be
// read.
std::optional<fs::path> writeTarget(fs::path path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            if (hop > 0 || errno != ENOENT) return path;
            const fs::path existing = withExistingCase(path);
            if (existing == path) return path;
            path = existing;
            continue;
        }
        if (!S_ISLNK(st.st_mode)) return path;
        std::string link(std::size_t(PATH_MAX), '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return std::nullopt;
        link.resize(std::size_t(n));
        path = path.parent_path() / fs::path(link);  // an absolute link replaces the whole
    }
    errno = ELOOP;
    return std::nullopt;
}

// Takes the exclusive lock of the directory open at dirFd, trying again and again for at
// most kLockWait while another writer holds it; EWOULDBLOCK when it was not released.
std::error_code lockDirectory(int dirFd) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (fileOps().lock(dirFd, LOCK_EX | LOCK_NB) == 0) return {};
        if (errno != EWOULDBLOCK) return lastError();
        if (std::chrono::steady_clock::now() >= deadline)
            return std::make_error_code(std::errc::operation_would_block);
        std::this_thread::sleep_for(kLockRetry);
    }
}

// The prefix of the temporary files that replace name.
std::string temporaryPrefix(const std::string& name) { return "." + name + ".new-"; }

// Removes temporary files that an interrupted save of name left behind in the directory
// dir, open at dirFd; the caller holds its lock, so no save of ours is using them. Only
// a save that was killed leaves one, so each directory is looked through once a run.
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
    const std::string prefix = temporaryPrefix(name);
    while (const dirent* entry = readdir(entries)) {
        const std::string_view entryName = entry->d_name;
        if (entryName.starts_with(prefix) && entryName.size() == prefix.size() + 6)
            unlinkat(dirFd, entry->d_name, 0);
    }
    closedir(entries);
}

// Creates a new temporary file beside name, with mode less the umask; its name is stored
// in tempName.
FileDescriptor createTemporary(int dirFd, const std::string& name, mode_t mode, std::string& tempName) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::minstd_rand random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = temporaryPrefix(name);
        for (int i = 0; i < 6; ++i) tempName += kLetters[random() % (sizeof kLetters - 1)];
        const int fd = fileOps().createAt(dirFd, tempName.c_str(), mode);
        if (fd >= 0 || errno != EEXIST) return FileDescriptor(fd);
    }
    return FileDescriptor(-1);
}

// Copies every extended attribute of the file at from, ACLs among them, to the file at
// to; false when one cannot be read or set.
bool copyAttributes(int from, int to) {
    const ssize_t listed = flistxattr(from, nullptr, 0);
    if (listed <= 0) return listed == 0 || errno == ENOTSUP;
    std::string names(std::size_t(listed), '\0');
    const ssize_t size = flistxattr(from, names.data(), names.size());
    if (size < 0) return false;
    names.resize(std::size_t(size));
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const char* attribute = names.c_str() + at;
        const ssize_t length = fgetxattr(from, attribute, nullptr, 0);
        if (length < 0) return false;
        std::string value(std::size_t(length), '\0');
        const ssize_t got = fgetxattr(from, attribute, value.data(), value.size());
        if (got < 0 || fileOps().setAttribute(to, attribute, value.data(), std::size_t(got)) != 0)
            return false;
    }
    return true;
}

// Gives the new file at to what the old file has besides its bytes: the owner before
// the mode, as a change of owner may clear mode bits, and the attributes after the mode,
// so that an ACL's mask comes out as the old one. False when any cannot be given.
bool carryOver(const OpenFile& old, int to) {
    return fileOps().fchown(to, old.owner, old.group) == 0 && fileOps().fchmod(to, old.mode) == 0 &&
           copyAttributes(old.fd, to);
}

// The outcome of a replacement: its error, or that it could not keep the old file's
// owner, group, mode or attributes and was not made.
struct Replacement {
    std::error_code error;
    bool made = true;
};

// Puts the edited content of old (none: a new file) in place of name by way of a
// flushed temporary file and a rename. The new file has what the old one has, or 0666
// less the umask when there was none.
Replacement replace(int dirFd, const std::string& name, const OpenFile* old, const TextEdit& edit) {
    std::string tempName;
    // A replacement is readable by its owner alone until it has the old file's mode.
    FileDescriptor fd = createTemporary(dirFd, name, old ? 0600 : 0666, tempName);
    if (!fd.valid()) {
        if (old && (errno == EACCES || errno == EPERM)) return {{}, false};
        return {lastError()};
    }
    if (old && !carryOver(*old, fd.get())) {
        fd.close();
        unlinkat(dirFd, tempName.c_str(), 0);
        return {{}, false};
    }
    std::error_code error = old ? writeEdited(*old, edit, fd.get(), old->buffer.get())
                                : writeAllAt(fd.get(), {edit.insert}, 0);
    if (!error && fileOps().fsync(fd.get()) != 0) error = lastError();
    if (!fd.close() && !error) error = lastError();
    if (!error && fileOps().renameAt(dirFd, tempName.c_str(), dirFd, name.c_str()) != 0) error = lastError();
    if (error) unlinkat(dirFd, tempName.c_str(), 0);
    return {error};
}

// Flushes the directory after a rename. When that fails the rename may not survive a
// crash, and a save that cannot be made durable has failed: the old content goes back
// (no file, when there was none), as far as that can be done.
std::error_code makeDurable(int dirFd, const std::string& name, const OpenFile* old) {
    if (fileOps().fsync(dirFd) == 0) return {};
    const std::error_code error = lastError();
    if (old) replace(dirFd, name, old, {});
    else unlinkat(dirFd, name.c_str(), 0);
    fileOps().fsync(dirFd);
    return error;
}

// Saves name in the locked directory dir, open at dirFd, with its content edited.
std::error_code update(int dirFd, const fs::path& dir, const std::string& name, std::string_view section,
                       std::string_view key, std::string_view value) {
    removeLeftovers(dirFd, dir, name);
    FileDescriptor fd(openat(dirFd, name.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno != ENOENT) return lastError();
        const TextEdit edit = valueEdit(ValueScanner(section, key, 0).finish(), section, key, value);
        if (const Replacement made = replace(dirFd, name, nullptr, edit); made.error) return made.error;
        return makeDurable(dirFd, name, nullptr);
    }
    OpenFile file;
    if (const std::error_code error = describe(fd.get(), file)) return error;
    // A mode without a write bit is read-only even to root.
    if ((file.mode & 0222) == 0) return std::make_error_code(std::errc::permission_denied);
    ValueScanner scanner(section, key, 0);
    if (const std::error_code error = scan(file, scanner)) return error;
    const ValuePlace place = scanner.finish();
    if (place.utf16) return std::make_error_code(std::errc::illegal_byte_sequence);
    const TextEdit edit = valueEdit(place, section, key, value);
    if (file.replaceable) {
        const Replacement replaced = replace(dirFd, name, &file, edit);
        if (replaced.error) return replaced.error;
        if (replaced.made) return makeDurable(dirFd, name, &file);
    }
    return rewriteInPlace(file, edit);
}

// True when text can stand in a profile line as it is.
bool fitsOnALine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

// writeValue, but for running out of memory, which throws std::bad_alloc.
std::error_code save(const std::string& fileName, std::string_view section, std::string_view key,
                     std::string_view value) {
    if (!fitsOnALine(section) || !fitsOnALine(key) || !fitsOnALine(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos)
        return std::make_error_code(std::errc::invalid_argument);
    const fs::path path = resolve(fileName);
    if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    // Declared first, so released last: a signal that ends the program takes effect
    // once the temporary file is gone and the lock released.
    const HeldSignals heldSignals;
    if (fileName.find('/') == std::string::npos) {
        if (const std::error_code error = makeDirectories(path.parent_path())) return error;
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::optional<fs::path> target = writeTarget(path);
        if (!target) return lastError();
        if (target->filename().empty()) return std::make_error_code(std::errc::is_a_directory);
        const fs::path dir = target->has_parent_path() ? target->parent_path() : fs::path(".");
        FileDescriptor dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dirFd.valid()) return lastError();
        // One save at a time in a directory, across processes: the lock is held across
        // read, edit and replace, so no concurrent save's change is lost.
        if (const std::error_code error = lockDirectory(dirFd.get())) return error;
        if (writeTarget(path) != target) continue;  // a link was changed while we waited
        return update(dirFd.get(), dir, target->filename(), section, key, value);
    }
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

// Opens path, or the entry that it stands for in another case, for reading. A link of
// that name that leads nowhere stands for its missing target, as in a write.
int openForReading(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 || errno != ENOENT || lstat(path.c_str(), &st) == 0) return fd;
    const fs::path existing = withExistingCase(path);
    return existing == path ? -1 : open(existing.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// readValue, but for running out of memory, which throws std::bad_alloc.
std::string load(const std::string& fileName, std::string_view section, std::string_view key) {
    const fs::path path = resolve(fileName);
    if (path.empty()) return {};
    FileDescriptor fd(openForReading(path));
    OpenFile file;
    if (!fd.valid() || describe(fd.get(), file)) return {};
    ValueScanner scanner(section, key, kMaxValueLength);
    if (scan(file, scanner)) return {};
    const ValuePlace place = scanner.finish();
    if (place.utf16) return {};
    // A quoted value of exactly the longest length comes back one byte shorter, as from
    // GetPrivateProfileStringA: cut to the buffer, it ends where its closing quote stood,
    // and its last byte is dropped in the quote's place.
    const bool cutAsQuote = place.quoted && place.valueEnd - place.valueBegin == kMaxValueLength;
    return place.value.substr(0, kMaxValueLength - (cutAsQuote ? 1 : 0));
}

}  // namespace

fs::path directory() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && fs::path(configHome).is_absolute()) return configHome;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (home == nullptr || *home == '\0') return {};
    return fs::path(home) / ".config";
}

fs::path resolve(const std::string& fileName) {
    if (fileName.find('/') != std::string::npos) return fileName;
    const fs::path dir = directory();
    return dir.empty() ? fs::path() : dir / fileName;
}

std::string readValue(const std::string& fileName, std::string_view section, std::string_view key) {
    try {
        return load(fileName, section, key);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::error_code writeValue(const std::string& fileName, std::string_view section, std::string_view key,
                           std::string_view value) {
    try {
        return save(fileName, section, key, value);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

}  // namespace profile
