// The lock that lets one save at a time into a directory, across processes.
#pragma once

#include <system_error>

namespace profile {

// Takes the exclusive lock of the directory open at dirFd, trying again and again for at
// most kLockWait while another writer holds it; EWOULDBLOCK when it was not released.
std::error_code lockDirectory(int dirFd);

// Takes the lock of the file open at fd (flock(2)'s LOCK_EX or LOCK_SH) in the same way.
std::error_code lockFor(int fd, int operation);

}  // namespace profile
