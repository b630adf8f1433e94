#pragma once

#include <sys/types.h>
#include <sys/uio.h>

// The system calls through which a save changes files or waits for another saver, one
// pointer each, so that a test can make any one step of a save fail. The program itself
// never changes them. Opening and reading files are not among them: they change nothing.
namespace profile {

struct FileOps {
    int (*mkdir)(const char* path, mode_t mode);
    int (*createAt)(int dirFd, const char* name, mode_t mode);  // a new file, exclusively
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    int (*setAttribute)(int fd, const char* name, const void* value, size_t size);  // fsetxattr(2)
    ssize_t (*writeAt)(int fd, const iovec* pieces, int count, off_t offset);       // pwritev(2)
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
