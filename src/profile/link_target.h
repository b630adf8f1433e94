// The file that a symbolic link led the kernel to: its directory entry, found from the
// kernel's own path of the open file, so that it can be replaced where it is.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "profile/open_file.h"

namespace profile {

// The directory that holds a link's target, open and locked, and the target's entry in
// it. dir is not valid when the target is not to be replaced there.
struct LinkTarget {
    FileDescriptor dir{-1};
    std::filesystem::path dirPath;
    std::string name;
};

// True when name, in the directory open at dirFd, is a symbolic link.
bool isLink(int dirFd, const std::string& name);

// Opens the directory at path, an absolute path, following no symbolic link on the way:
// -1 when a component is a link or cannot be opened. openat2 with RESOLVE_NO_SYMLINKS
// where the kernel has it, else openDirectoryByComponents.
int openDirectoryWithoutLinks(const std::filesystem::path& path);

// openDirectoryWithoutLinks one component at a time, each opened with O_NOFOLLOW from
// the one before; a ".." is refused.
int openDirectoryByComponents(const std::filesystem::path& path);

// When name, in the locked directory open at linkDirFd, is a symbolic link and file the
// regular file of one link that the kernel opened through it: finds the entry of file
// from the kernel's path of the open descriptor (/proc/self/fd), opens its directory
// with no link followed and checks that the entry is a regular file with file's device
// and inode, then takes that directory's lock after the link's (one lock when both are
// the same directory) and removes the leftovers of earlier saves of the target there.
// target.dir is left invalid where any of that cannot be done: no /proc, a file deleted
// or no longer at that path, a link on the way, another file there. The error when the
// target's lock was not released in time, else none; whenWaiting as for lockDirectory.
std::error_code findLinkTarget(int linkDirFd, const std::string& name, const OpenFile& file,
                               const std::function<void()>& whenWaiting, LinkTarget& target);

}  // namespace profile
