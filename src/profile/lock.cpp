// The lock that lets one save at a time into a directory, across processes: flock(2) on
// the directory, tried again while another saver holds it, with growing, jittered pauses,
// for a bounded time.
#include "profile/lock.h"

#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "profile/file_ops.h"
#include "profile/open_file.h"
#include "profile/profile.h"

namespace profile {
namespace {

// The pause after the n-th refused try, before its jitter: n² ms, so that a lock held
// briefly is taken at once and one held long is not polled hard, up to kLongestPause,
// which bounds how late a save notices the release.
constexpr std::chrono::microseconds kLongestPause{100'000};

std::chrono::microseconds pauseAfter(int tries) {
    static std::minstd_rand random(std::random_device{}());
    const std::chrono::microseconds base = std::min<std::chrono::microseconds>(
        std::chrono::milliseconds(tries) * tries, kLongestPause);
    // From 0.75 to 1.25 times the base: savers that met do not try again in step.
    return base * (750 + int(random() % 501)) / 1000;
}

}  // namespace

std::error_code lockDirectory(int dirFd, const std::function<void()>& whenWaiting) {
    return lockFor(dirFd, LOCK_EX, whenWaiting);
}

std::error_code lockFor(int fd, int operation, const std::function<void()>& whenWaiting) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (int tries = 1;; ++tries) {
        if (fileOps().lock(fd, operation | LOCK_NB) == 0) return {};
        if (errno != EWOULDBLOCK) return lastError();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::make_error_code(std::errc::operation_would_block);
        if (tries == 1 && whenWaiting) whenWaiting();
        // The last try falls on the deadline itself.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pauseAfter(tries), deadline - now));
    }
}

}  // namespace profile
