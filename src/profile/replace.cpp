// The replace path: a temporary file beside the old one, given what the old file has,
// flushed and renamed over it, the directory flushed after; the directories a new file
// needs; and the sweep of temporary files that a killed save left.
#include "profile/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <random>
#include <set>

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

// The prefix of the temporary files that replace name.
std::string temporaryPrefix(const std::string& name) { return "." + name + ".new-"; }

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
    const std::string prefix = temporaryPrefix(name);
    while (const dirent* entry = readdir(entries)) {
        const std::string_view entryName = entry->d_name;
        if (entryName.starts_with(prefix) && entryName.size() == prefix.size() + 6)
            unlinkat(dirFd, entry->d_name, 0);
    }
    closedir(entries);
}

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

std::error_code makeDurable(int dirFd, const std::string& name, const OpenFile* old) {
    if (fileOps().fsync(dirFd) == 0) return {};
    const std::error_code error = lastError();
    if (old) replace(dirFd, name, old, {});
    else unlinkat(dirFd, name.c_str(), 0);
    fileOps().fsync(dirFd);
    return error;
}

}  // namespace profile
