#include "profile/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "profile/file_ops.h"
#include "profile/held_signals.h"
#include "profile/ini_text.h"

namespace fs = std::filesystem;

namespace profile {
namespace {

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

// The bytes of a file, read into a buffer of their own.
class FileBytes {
public:
    std::string_view view() const { return {data_.get(), size_}; }

    // The rest of the file at fd, or nothing when reading fails.
    static std::optional<FileBytes> read(int fd) {
        struct stat st {};
        std::size_t capacity = fstat(fd, &st) == 0 && st.st_size > 0 ? std::size_t(st.st_size) + 1 : 4096;
        FileBytes bytes;
        bytes.data_ = allocate(capacity);
        for (;;) {
            if (bytes.size_ == capacity) {  // it grew since fstat
                auto larger = allocate(capacity *= 2);
                std::memcpy(larger.get(), bytes.data_.get(), bytes.size_);
                bytes.data_ = std::move(larger);
            }
            const ssize_t n = ::read(fd, bytes.data_.get() + bytes.size_, capacity - bytes.size_);
            if (n > 0) bytes.size_ += std::size_t(n);
            else if (n == 0) return bytes;
            else if (errno != EINTR) return std::nullopt;
        }
    }

private:
    // A buffer left uninitialised. A large one is aligned to huge pages and advised to
    // use them, which makes touching it the first time several times cheaper.
    struct Release {
        std::align_val_t alignment;
        void operator()(char* p) const { ::operator delete(p, alignment); }
    };
    using Buffer = std::unique_ptr<char[], Release>;
    static Buffer allocate(std::size_t size) {
        constexpr std::size_t kHugePage = 2 << 20;
        const bool large = size >= 2 * kHugePage;
        const std::align_val_t alignment{large ? kHugePage : alignof(std::max_align_t)};
        if (large) size = (size + kHugePage - 1) / kHugePage * kHugePage;
        auto* bytes = static_cast<char*>(::operator new(size, alignment));
        if (large) madvise(bytes, size, MADV_HUGEPAGE);
        return Buffer(bytes, Release{alignment});
    }

    Buffer data_;
    std::size_t size_ = 0;
};

// The error of the system call that just failed.
std::error_code lastError() { return {errno, std::generic_category()}; }

// Writes all of data to fd; the error on failure, a full disk included.
std::error_code writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = fileOps().write(fd, data.data(), data.size());
        if (n > 0) data.remove_prefix(std::size_t(n));
        else if (n == 0) return std::make_error_code(std::errc::io_error);
        else if (errno != EINTR) return lastError();
    }
    return {};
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

// The file that a write through path changes: path with the symbolic links at its end
// followed; nothing when they loop (errno ELOOP) or cannot be read.
std::optional<fs::path> writeTarget(fs::path path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(std::size_t(PATH_MAX), '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return std::nullopt;
        link.resize(std::size_t(n));
        path = path.parent_path() / fs::path(link);  // an absolute link replaces the whole
    }
    errno = ELOOP;
    return std::nullopt;
}

// Takes the exclusive lock of the directory open at dirFd, waiting at most kLockWait for
// another writer to release it; EWOULDBLOCK when it did not. The wait blocks in a thread
// of its own on a duplicate of dirFd, which shares the lock with it: if that thread gets
// the lock after the wait ran out, it drops its duplicate, and the lock goes with the
// last descriptor.
std::error_code lockDirectory(int dirFd) {
    if (fileOps().lock(dirFd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno != EWOULDBLOCK) return lastError();
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::error_code> result;
    };
    const int waiterFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (waiterFd < 0) return lastError();
    const auto wait = std::make_shared<Wait>();
    try {
        std::thread([wait, waiterFd] {
            int locked;
            while ((locked = fileOps().lock(waiterFd, LOCK_EX)) != 0 && errno == EINTR) {}
            const std::error_code result = locked == 0 ? std::error_code() : lastError();
            close(waiterFd);
            const std::lock_guard guard(wait->mutex);
            wait->result = result;
            wait->done.notify_one();
        }).detach();
    } catch (const std::system_error& error) {
        close(waiterFd);
        return error.code();
    }
    std::unique_lock guard(wait->mutex);
    if (!wait->done.wait_for(guard, kLockWait, [&] { return wait->result.has_value(); }))
        return std::make_error_code(std::errc::operation_would_block);
    return *wait->result;
}

// What a replacement keeps of the file it replaces.
struct Attributes {
    mode_t mode;
    uid_t owner;
    gid_t group;
};

// The bytes of a settings file, and its permission bits, owner and group.
struct ProfileFile {
    FileBytes content;
    Attributes attributes;
};

// The settings file open at fd; nothing, with errno telling why, when it is not a
// regular file, cannot be read, or is UTF-16, which this store neither reads nor edits.
std::optional<ProfileFile> readProfile(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return std::nullopt;
    }
    std::optional<FileBytes> content = FileBytes::read(fd);
    if (!content) return std::nullopt;
    if (isUtf16(content->view())) {
        errno = EILSEQ;
        return std::nullopt;
    }
    return ProfileFile{std::move(*content), {mode_t(st.st_mode & 07777), st.st_uid, st.st_gid}};
}

// The file being replaced, as found under the lock.
struct OldFile {
    std::error_code error;           // why it may not be replaced; none when absent
    std::optional<Attributes> kept;  // when it exists
    FileBytes content;
};

// The settings file name in the directory at dirFd, when this process may replace it:
// it is absent, or a settings file that can be read, that the effective user may write,
// and whose mode has a write bit (a mode without one is read-only even to root).
OldFile readOld(int dirFd, const std::string& name) {
    FileDescriptor fd(openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    OldFile old;
    if (!fd.valid()) {
        if (errno != ENOENT) old.error = lastError();
        return old;
    }
    std::optional<ProfileFile> file = readProfile(fd.get());
    if (!file) {
        old.error = lastError();
        return old;
    }
    if ((file->attributes.mode & 0222) == 0) {
        old.error = std::make_error_code(std::errc::permission_denied);
        return old;
    }
    if (faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS) != 0) {
        old.error = lastError();
        return old;
    }
    old.kept = file->attributes;
    old.content = std::move(file->content);
    return old;
}

// The prefix of the temporary files that replace name.
std::string temporaryPrefix(const std::string& name) { return "." + name + ".new-"; }

// Removes temporary files that an interrupted save of name left behind; the caller
// holds the directory's lock, so no save of ours is using them.
void removeLeftovers(int dirFd, const std::string& name) {
    const int listFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0) return;
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return;
    }
    const std::string prefix = temporaryPrefix(name);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        if (entryName.starts_with(prefix) && entryName.size() == prefix.size() + 6)
            unlinkat(dirFd, entry->d_name, 0);
    }
    closedir(dir);
}

// Creates a new temporary file beside name, with mode less the umask; its name is stored
// in tempName.
FileDescriptor createTemporary(int dirFd, const std::string& name, mode_t mode, std::string& tempName) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = temporaryPrefix(name);
        for (int i = 0; i < 6; ++i) tempName += kLetters[random() % (sizeof kLetters - 1)];
        const int fd = fileOps().createAt(dirFd, tempName.c_str(), mode);
        if (fd >= 0 || errno != EEXIST) return FileDescriptor(fd);
    }
    return FileDescriptor(-1);
}

// Fills the new temporary file at fd with the pieces and flushes it. It first gets the
// owner, group and mode that are kept: the owner before the mode, as a change of owner
// may clear mode bits, and only when it differs, as even an idle change of owner costs
// the file system a metadata update.
std::error_code fillTemporary(int fd, std::initializer_list<std::string_view> pieces,
                              const std::optional<Attributes>& kept) {
    if (kept) {
        struct stat st {};
        if (fstat(fd, &st) != 0) return lastError();
        if ((st.st_uid != kept->owner || st.st_gid != kept->group) &&
            fileOps().fchown(fd, kept->owner, kept->group) != 0)
            return lastError();
        if (fileOps().fchmod(fd, kept->mode) != 0) return lastError();
    }
    for (const std::string_view piece : pieces) {
        if (const std::error_code error = writeAll(fd, piece)) return error;
    }
    if (fileOps().fsync(fd) != 0) return lastError();
    return {};
}

// Puts the pieces, one after the other, in place of name by way of a flushed temporary
// file and a rename. The new file keeps the attributes of the old one, or gets 0666
// less the umask when there was none.
std::error_code publish(int dirFd, const std::string& name, std::initializer_list<std::string_view> pieces,
                        const std::optional<Attributes>& kept) {
    std::string tempName;
    // A replacement is readable by its owner alone until it has the old file's mode.
    FileDescriptor fd = createTemporary(dirFd, name, kept ? 0600 : 0666, tempName);
    if (!fd.valid()) return lastError();
    std::error_code error = fillTemporary(fd.get(), pieces, kept);
    if (!fd.close() && !error) error = lastError();
    if (!error && fileOps().renameAt(dirFd, tempName.c_str(), dirFd, name.c_str()) != 0) error = lastError();
    if (error) unlinkat(dirFd, tempName.c_str(), 0);
    return error;
}

// Replaces name in the locked directory with its content edited, durably or not at all.
std::error_code update(int dirFd, const std::string& name, std::string_view section, std::string_view key,
                       std::string_view value) {
    removeLeftovers(dirFd, name);
    const OldFile old = readOld(dirFd, name);
    if (old.error) return old.error;
    const std::string_view text = old.content.view();
    const TextEdit edit = valueEdit(text, section, key, value);
    if (const std::error_code error = publish(
            dirFd, name, {text.substr(0, edit.begin), edit.insert, text.substr(edit.end)}, old.kept))
        return error;
    if (fileOps().fsync(dirFd) == 0) return {};
    const std::error_code error = lastError();
    // The rename may not survive a crash: a save that cannot be made durable has failed,
    // so the old content goes back.
    if (old.kept) publish(dirFd, name, {text}, old.kept);
    else unlinkat(dirFd, name.c_str(), 0);
    fileOps().fsync(dirFd);
    return error;
}

// True when text can stand in a profile line as it is.
bool fitsOnALine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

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
    const fs::path path = resolve(fileName);
    if (path.empty()) return {};
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const std::optional<ProfileFile> file = fd.valid() ? readProfile(fd.get()) : std::nullopt;
    if (!file) return {};
    const ValuePlace place = findValue(file->content.view(), section, key);
    // A quoted value of exactly the longest length comes back one byte shorter, as from
    // GetPrivateProfileStringA: cut to the buffer, it ends where its closing quote stood,
    // and its last byte is dropped in the quote's place.
    const bool cutAsQuote = place.quoted && place.value.size() == kMaxValueLength;
    return std::string(place.value.substr(0, kMaxValueLength - (cutAsQuote ? 1 : 0)));
}

WriteResult writeValue(const std::string& fileName, std::string_view section, std::string_view key,
                       std::string_view value) {
    if (!fitsOnALine(section) || !fitsOnALine(key) || !fitsOnALine(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos)
        return {std::make_error_code(std::errc::invalid_argument)};
    const fs::path path = resolve(fileName);
    if (path.empty()) return {std::make_error_code(std::errc::no_such_file_or_directory)};
    // Declared first, so released last: a signal that ends the program takes effect
    // once the temporary file is gone and the lock released.
    const HeldSignals heldSignals;
    if (fileName.find('/') == std::string::npos) {
        if (const std::error_code error = makeDirectories(path.parent_path())) return {error};
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::optional<fs::path> target = writeTarget(path);
        if (!target) return {lastError()};
        if (target->filename().empty()) return {std::make_error_code(std::errc::is_a_directory)};
        const fs::path dir = target->has_parent_path() ? target->parent_path() : fs::path(".");
        FileDescriptor dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dirFd.valid()) return {lastError()};
        // One save at a time in a directory, across processes: the lock is held across
        // read, edit and replace, so no concurrent save's change is lost.
        if (const std::error_code error = lockDirectory(dirFd.get())) return {error};
        if (writeTarget(path) != target) continue;  // a link was changed while we waited
        return {update(dirFd.get(), target->filename(), section, key, value)};
    }
    return {std::make_error_code(std::errc::too_many_symbolic_link_levels)};
}

}  // namespace profile
