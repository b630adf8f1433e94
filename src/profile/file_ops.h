// The seam of the system calls through which a save opens, changes and locks files.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

// The system calls through which a save opens the file to change, changes files or waits
// for another saver, one pointer each, so that a test can make any one step of a save
// fail, or a file system behave as one that ignores case. The program itself never
// changes them. Reading and listing are not among them: they change nothing.
namespace profile {

struct FileOps {
    int (*mkdir)(const char* path, mode_t mode);
    int (*openAt)(int dirFd, const char* name, int flags, mode_t mode);  // openat(2)
    int (*createAt)(int dirFd, const char* name, mode_t mode);           // a new file, exclusively
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    int (*setAttribute)(int fd, const char* name, const void* value, size_t size);  // fsetxattr(2)
    int (*removeAttribute)(int fd, const char* name);                               // fremovexattr(2)
    int (*setFlags)(int fd, int flags);  // the inode flags, FS_IOC_SETFLAGS
    ssize_t (*writeAt)(int fd, const iovec* pieces, int count, off_t offset);  // pwritev(2)
    int (*truncate)(int fd, off_t size);
    int (*allocate)(int fd, int mode, off_t offset, off_t length);  // fallocate(2)
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*renameAt)(int fromDirFd, const char* from, int toDirFd, const char* to);
    int (*lock)(int fd, int operation);  // flock(2)
};

// The operations in use: the system's own unless a test replaced one.
FileOps& fileOps();

// The system's own operations.
const FileOps& systemFileOps();

}  // namespace profile
