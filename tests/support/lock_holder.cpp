#include "support/lock_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

// True when /proc/locks lists a blocked request for the lock of inode.
bool someoneWaits(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string where = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find(" -> FLOCK") != std::string::npos && line.find(where) != std::string::npos) return true;
    return false;
}

}  // namespace

LockHolder::LockHolder(const std::filesystem::path& dir, Release when) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0 || flock(fd, LOCK_EX) != 0) _exit(2);
        if (write(ready[1], "x", 1) != 1) _exit(2);
        alarm(60);  // never outlives a test that went wrong
        if (when == WhenReleased) pause();
        while (!someoneWaits(st.st_ino)) usleep(1000);
        _exit(0);
    }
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
