#pragma once

#include <sys/types.h>

#include <filesystem>

// Another process that holds the exclusive lock of a directory, as a saver of the
// settings file does, from construction until release() or destruction.
class LockHolder {
public:
    enum Release { WhenReleased, AfterAWhile };

    // Returns once the lock is held. With AfterAWhile the holder lets go by itself
    // kReleaseAfterMs after it took the lock.
    explicit LockHolder(const std::filesystem::path& dir, Release when = WhenReleased);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Ends the holder, and so its lock.
    void release();

    // How long a holder that lets go by itself holds the lock.
    static constexpr int kReleaseAfterMs = 300;

    // Waits for a holder that lets go by itself; true when it ended so.
    bool ended();

private:
    pid_t pid_ = -1;
};
