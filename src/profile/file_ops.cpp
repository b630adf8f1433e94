// The seam of the system calls through which a save opens, changes and locks files:
// the system's own, and the ones in use.
#include "profile/file_ops.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>  // renameat

namespace profile {

const FileOps& systemFileOps() {
    static const FileOps ops{
        .mkdir = ::mkdir,
        .openAt = [](int dirFd, const char* name, int flags,
                     mode_t mode) { return ::openat(dirFd, name, flags, mode); },
        .createAt =
            [](int dirFd, const char* name, mode_t mode) {
                return ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            },
        .fchown = ::fchown,
        .fchmod = ::fchmod,
        .setAttribute = [](int fd, const char* name, const void* value,
                           size_t size) { return ::fsetxattr(fd, name, value, size, 0); },
        .removeAttribute = ::fremovexattr,
        .setFlags = [](int fd, int flags) { return ::ioctl(fd, FS_IOC_SETFLAGS, &flags); },
        .writeAt = ::pwritev,
        .truncate = ::ftruncate,
        .allocate = ::fallocate,
        .fsync = ::fsync,
        .close = ::close,
        .renameAt = ::renameat,
        .lock = ::flock,
    };
    return ops;
}

FileOps& fileOps() {
    static FileOps ops = systemFileOps();
    return ops;
}

}  // namespace profile
