#pragma once

#include <sys/types.h>

// The system calls through which a save changes files or waits for another saver, one
// pointer each, so that a test can make any one step of a save fail. The program itself
// never changes them. Opening and reading files are not among them: they change nothing.
namespace profile {

struct FileOps {
    int (*mkdir)(const char* path, mode_t mode);
    int (*createAt)(int dirFd, const char* name, mode_t mode);  // a new file, exclusively
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*renameAt)(int fromDirFd, const char* from, int toDirFd, const char* to);
    int (*lock)(int fd, int operation);  // flock(2); a save tries it without waiting first
};

// The operations in use: the system's own unless a test replaced one.
FileOps& fileOps();

// The system's own operations.
const FileOps& systemFileOps();

}  // namespace profile
