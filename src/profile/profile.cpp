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
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>

#include "profile/file_ops.h"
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

// Writes all of data to fd; false on any error, a full disk included.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = fileOps().write(fd, data.data(), data.size());
        if (n > 0) data.remove_prefix(std::size_t(n));
        else if (n == 0 || errno != EINTR) return false;
    }
    return true;
}

// Creates the directory and its missing parents, each with mode 0700.
bool makeDirectories(const fs::path& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (errno != ENOENT) return false;
    if (dir.has_relative_path() && dir.parent_path() != dir && !makeDirectories(dir.parent_path()))
        return false;
    return fileOps().mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// The file that a write through path changes: path with the symbolic links at its end
// followed; nothing when they loop.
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
    return std::nullopt;
}

// The bytes and permission bits of a settings file.
struct ProfileFile {
    FileBytes content;
    mode_t mode = 0;
};

// The settings file open at fd; nothing when it is not a regular file, cannot be read,
// or is UTF-16, which this store neither reads nor edits.
std::optional<ProfileFile> readProfile(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::optional<FileBytes> content = FileBytes::read(fd);
    if (!content || isUtf16(content->view())) return std::nullopt;
    return ProfileFile{std::move(*content), mode_t(st.st_mode & 07777)};
}

// The file being replaced, as found under the lock.
struct OldFile {
    bool usable = false;          // absent, or a settings file that could be read
    std::optional<mode_t> mode;   // its permission bits, when it exists
    FileBytes content;
};

OldFile readOld(int dirFd, const std::string& name) {
    FileDescriptor fd(openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    OldFile old;
    if (!fd.valid()) {
        old.usable = errno == ENOENT;
        return old;
    }
    std::optional<ProfileFile> file = readProfile(fd.get());
    if (!file) return old;
    old.usable = true;
    old.mode = file->mode;
    old.content = std::move(file->content);
    return old;
}

// The prefix of the temporary files that replace name.
std::string temporaryPrefix(const std::string& name) { return "." + name + ".new-"; }

// Removes temporary files that an interrupted save of name left behind; the caller
// holds the directory's lock, so no save of ours is using them.
void removeLeftovers(int dirFd, const std::string& name) {
    DIR* dir = fdopendir(dup(dirFd));
    if (dir == nullptr) return;
    const std::string prefix = temporaryPrefix(name);
    while (const dirent* entry = readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        if (entryName.starts_with(prefix) && entryName.size() == prefix.size() + 6)
            unlinkat(dirFd, entry->d_name, 0);
    }
    closedir(dir);
}

// Creates a new temporary file beside name; its name is stored in tempName.
FileDescriptor createTemporary(int dirFd, const std::string& name, std::string& tempName) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = temporaryPrefix(name);
        for (int i = 0; i < 6; ++i) tempName += kLetters[random() % (sizeof kLetters - 1)];
        const int fd = fileOps().createAt(dirFd, tempName.c_str(), 0666);
        if (fd >= 0 || errno != EEXIST) return FileDescriptor(fd);
    }
    return FileDescriptor(-1);
}

// Puts the pieces, one after the other, in place of name by way of a flushed temporary
// file and a rename. The new file gets mode, or 0666 less the umask when there is none.
bool publish(int dirFd, const std::string& name, std::initializer_list<std::string_view> pieces,
             std::optional<mode_t> mode) {
    std::string tempName;
    FileDescriptor fd = createTemporary(dirFd, name, tempName);
    if (!fd.valid()) return false;
    bool ok = !mode || fileOps().fchmod(fd.get(), *mode) == 0;
    for (const std::string_view piece : pieces) ok = ok && writeAll(fd.get(), piece);
    ok = ok && fileOps().fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    ok = ok && fileOps().renameAt(dirFd, tempName.c_str(), dirFd, name.c_str()) == 0;
    if (!ok) unlinkat(dirFd, tempName.c_str(), 0);
    return ok;
}

// Replaces name in the locked directory with its content edited, durably or not at all.
bool update(int dirFd, const std::string& name, std::string_view section, std::string_view key,
            std::string_view value) {
    removeLeftovers(dirFd, name);
    const OldFile old = readOld(dirFd, name);
    if (!old.usable) return false;
    const std::string_view text = old.content.view();
    const TextEdit edit = valueEdit(text, section, key, value);
    if (!publish(dirFd, name, {text.substr(0, edit.begin), edit.insert, text.substr(edit.end)}, old.mode))
        return false;
    if (fileOps().fsync(dirFd) == 0) return true;
    // The rename may not survive a crash: a save that cannot be made durable has failed,
    // so the old content goes back.
    if (old.mode) publish(dirFd, name, {text}, old.mode);
    else unlinkat(dirFd, name.c_str(), 0);
    fileOps().fsync(dirFd);
    return false;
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

bool writeValue(const std::string& fileName, std::string_view section, std::string_view key,
                std::string_view value) {
    if (!fitsOnALine(section) || !fitsOnALine(key) || !fitsOnALine(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos)
        return false;
    const fs::path path = resolve(fileName);
    if (path.empty()) return false;
    if (fileName.find('/') == std::string::npos && !makeDirectories(path.parent_path())) return false;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::optional<fs::path> target = writeTarget(path);
        if (!target || target->filename().empty()) return false;
        const fs::path dir = target->has_parent_path() ? target->parent_path() : fs::path(".");
        FileDescriptor dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dirFd.valid()) return false;
        // One save at a time in a directory, across processes: the lock is held across
        // read, edit and replace, so no concurrent save's change is lost.
        int locked;
        while ((locked = flock(dirFd.get(), LOCK_EX)) != 0 && errno == EINTR) {}
        if (locked != 0) return false;
        if (writeTarget(path) != target) continue;  // a link was changed while we waited
        return update(dirFd.get(), target->filename(), section, key, value);
    }
    return false;
}

}  // namespace profile
