/*
 * Puts a hook in front of the store's file operations: each entry of the table reports its name
 * through reached(), then passes its arguments unchanged to the system's operation and returns its
 * result. The entries capture nothing and find the hook and the count in file-wide variables, so
 * two objects alive at once would share them.
 */
#include "support/counted_steps.h"

namespace {

CountedSteps::AtStep atStep = nullptr;
int steps = 0;

// Taken from systemFileOps() and not from fileOps(), which holds the counting table while an
// object lives: an entry would then call itself without end.
const profile::FileOps& system() { return profile::systemFileOps(); }

// The hook runs before the operation, so one that kills the process at step 3 leaves two
// operations called and the third not begun. Without a hook the count stands still.
void reached(const char* operation) {
    if (atStep != nullptr) atStep(++steps, operation);
}

const profile::FileOps kCountedOps{
    .mkdir =
        [](const char* path, mode_t mode) {
            reached("mkdir");
            return system().mkdir(path, mode);
        },
    .openAt =
        [](int dirFd, const char* name, int flags, mode_t mode) {
            reached("openAt");
            return system().openAt(dirFd, name, flags, mode);
        },
    .createAt =
        [](int dirFd, const char* name, mode_t mode) {
            reached("createAt");
            return system().createAt(dirFd, name, mode);
        },
    .fchown =
        [](int fd, uid_t owner, gid_t group) {
            reached("fchown");
            return system().fchown(fd, owner, group);
        },
    .fchmod =
        [](int fd, mode_t mode) {
            reached("fchmod");
            return system().fchmod(fd, mode);
        },
    .setAttribute =
        [](int fd, const char* name, const void* value, size_t size) {
            reached("setAttribute");
            return system().setAttribute(fd, name, value, size);
        },
    .removeAttribute =
        [](int fd, const char* name) {
            reached("removeAttribute");
            return system().removeAttribute(fd, name);
        },
    .setFlags =
        [](int fd, int flags) {
            reached("setFlags");
            return system().setFlags(fd, flags);
        },
    .writeAt =
        [](int fd, const iovec* pieces, int count, off_t offset) {
            reached("writeAt");
            return system().writeAt(fd, pieces, count, offset);
        },
    .truncate =
        [](int fd, off_t size) {
            reached("truncate");
            return system().truncate(fd, size);
        },
    .allocate =
        [](int fd, int mode, off_t offset, off_t length) {
            reached("allocate");
            return system().allocate(fd, mode, offset, length);
        },
    .fsync =
        [](int fd) {
            reached("fsync");
            return system().fsync(fd);
        },
    .close =
        [](int fd) {
            reached("close");
            return system().close(fd);
        },
    .renameAt =
        [](int fromDirFd, const char* from, int toDirFd, const char* to) {
            reached("renameAt");
            return system().renameAt(fromDirFd, from, toDirFd, to);
        },
    .lock =
        [](int fd, int operation) {
            reached("lock");
            return system().lock(fd, operation);
        },
};

}  // namespace

// ops_ has installed the table by the time the body runs; starting from 0 gives the first
// operation number 1 for each new object.
CountedSteps::CountedSteps(AtStep hook) : ops_(kCountedOps) {
    atStep = hook;
    steps = 0;
}

// This body runs before ops_ is destroyed, so the hook is off before the system's operations come
// back.
CountedSteps::~CountedSteps() { atStep = nullptr; }
