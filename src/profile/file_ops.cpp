#include "profile/file_ops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>  // renameat

namespace profile {

const FileOps& systemFileOps() {
    static const FileOps ops{
        .mkdir = ::mkdir,
        .createAt =
            [](int dirFd, const char* name, mode_t mode) {
                return ::openat(dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            },
        .fchown = ::fchown,
        .fchmod = ::fchmod,
        .write = ::write,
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
