// The lock that lets one save at a time into a directory, across processes.
#pragma once

#include <functional>
#include <system_error>

namespace profile {

// Takes the exclusive lock of the directory open at dirFd, trying again and again for at
// most kLockWait while another writer holds it; EWOULDBLOCK when it was not released.
// whenWaiting, when given, is called once, when the first try finds the lock held.
std::error_code lockDirectory(int dirFd, const std::function<void()>& whenWaiting);

// Takes the lock of the file open at fd (flock(2)'s LOCK_EX or LOCK_SH) in the same way.
std::error_code lockFor(int fd, int operation, const std::function<void()>& whenWaiting = {});

}  // namespace profile
