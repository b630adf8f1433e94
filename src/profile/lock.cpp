// The lock that lets one save at a time into a directory, across processes: flock(2) on
// the directory, tried again while another saver holds it, for a bounded time.
#include "profile/lock.h"

#include <sys/file.h>

#include <chrono>
#include <thread>

#include "profile/file_ops.h"
#include "profile/open_file.h"
#include "profile/profile.h"

namespace profile {
namespace {

// How long a save sleeps between tries of a lock that another saver holds.
constexpr std::chrono::milliseconds kLockRetry{5};

}  // namespace

std::error_code lockDirectory(int dirFd) { return lockFor(dirFd, LOCK_EX); }

std::error_code lockFor(int fd, int operation) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        if (fileOps().lock(fd, operation | LOCK_NB) == 0) return {};
        if (errno != EWOULDBLOCK) return lastError();
        if (std::chrono::steady_clock::now() >= deadline)
            return std::make_error_code(std::errc::operation_would_block);
        std::this_thread::sleep_for(kLockRetry);
    }
}

}  // namespace profile
