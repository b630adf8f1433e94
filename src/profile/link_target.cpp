// The file that a symbolic link led the kernel to, found from what the kernel opened:
// the kernel's path of the descriptor, its directory opened with no link followed, and
// the entry checked to be the opened file. The store resolves no link by itself.
#include "profile/link_target.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "profile/lock.h"
#include "profile/replace.h"

namespace fs = std::filesystem;

namespace profile {
namespace {

// The kernel's path of the file open at fd, as /proc/self/fd shows it; nothing without
// /proc, or for a path too long to be of use.
std::optional<std::string> kernelPath(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path;
    for (std::size_t size = 256; size <= 65536; size *= 2) {
        path.resize(size);
        const ssize_t n = readlink(link.c_str(), path.data(), size);
        if (n < 0) return std::nullopt;
        if (std::size_t(n) < size) {
            path.resize(std::size_t(n));
            return path;
        }
    }
    return std::nullopt;
}

// True when the two open directories are one.
bool sameFile(int a, int b) {
    struct stat first {};
    struct stat second {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

bool isLink(int dirFd, const std::string& name) {
    struct stat st {};
    return fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

int openDirectoryByComponents(const fs::path& path) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!path.is_absolute()) return -1;
    int at = open("/", kFlags);
    for (const fs::path& part : path.relative_path()) {
        if (at < 0) return -1;
        if (part.empty() || part == ".") continue;
        // The kernel's paths hold none; one could lead anywhere.
        const int next = part == ".." ? -1 : openat(at, part.c_str(), kFlags | O_NOFOLLOW);
        close(at);
        at = next;
    }
    return at;
}

int openDirectoryWithoutLinks(const fs::path& path) {
    if (!path.is_absolute()) return -1;
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long opened = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    // A kernel or an emulator without openat2 says ENOSYS, a sandbox's system call filter
    // may say EPERM, an older openat2 EINVAL for what it does not know; the path itself
    // never gives those.
    if (opened >= 0 || (errno != ENOSYS && errno != EPERM && errno != EINVAL)) return int(opened);
    return openDirectoryByComponents(path);
}

std::error_code findLinkTarget(int linkDirFd, const std::string& name, const OpenFile& file,
                               const std::function<void()>& whenWaiting, LinkTarget& target) {
    if (!file.replaceable || !isLink(linkDirFd, name)) return {};
    const std::optional<std::string> path = kernelPath(file.fd);
    // A file no longer in any directory is shown with " (deleted)" after its old path (a
    // file whose name ends so is saved in place too).
    if (!path || !path->starts_with('/') || path->ends_with(" (deleted)")) return {};
    const fs::path where = *path;
    target.dir.reset(openDirectoryWithoutLinks(where.parent_path()));
    if (!target.dir.valid() || !namesFile(target.dir.get(), where.filename(), {file.device, file.inode})) {
        target.dir.reset(-1);
        return {};
    }
    // The link's directory is locked already; a second lock of the same directory through
    // another descriptor would wait for the first.
    if (!sameFile(target.dir.get(), linkDirFd)) {
        if (const std::error_code error = lockDirectory(target.dir.get(), whenWaiting)) {
            target.dir.reset(-1);
            return error;
        }
    }
    target.dirPath = where.parent_path();
    target.name = where.filename();
    removeLeftovers(target.dir.get(), target.dirPath, target.name);
    return {};
}

}  // namespace profile
