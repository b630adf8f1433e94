/*
 * Forks a process that takes an exclusive flock on a directory and keeps it until it is killed or
 * its time is over. A byte through a pipe tells the constructor that the lock is held.
 */
#include "support/lock_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

LockHolder::LockHolder(const std::filesystem::path& dir, Release when) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(2);
        if (write(ready[1], "x", 1) != 1) _exit(2);
        alarm(60);  // never outlives a test that went wrong
        if (when == WhenReleased) pause();
        usleep(kReleaseAfterMs * 1000);
        _exit(0);
    }
    // Without this the read below would wait forever for a child that ended before writing, as the
    // pipe would still have a writer.
    close(ready[1]);
    char byte;
    if (pid_ > 0 && read(ready[0], &byte, 1) != 1) release();
    close(ready[0]);
}

LockHolder::~LockHolder() { release(); }

void LockHolder::release() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

bool LockHolder::ended() {
    int status = 0;
    const bool waited = pid_ > 0 && waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
