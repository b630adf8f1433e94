#pragma once

#include <sys/types.h>

#include <filesystem>

// Another process that holds the exclusive lock of a directory, as a saver of the
// settings file does, from construction until release() or destruction.
class LockHolder {
public:
    enum Release { WhenReleased, WhenAnotherWaits };

    // Returns once the lock is held. With WhenAnotherWaits the holder lets go by itself
    // as soon as the kernel lists this process waiting for a lock.
    explicit LockHolder(const std::filesystem::path& dir, Release when = WhenReleased);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Ends the holder, and so its lock.
    void release();

    // Waits for a holder that lets go by itself; true when it ended after a waiter was seen.
    bool ended();

private:
    pid_t pid_ = -1;
};
