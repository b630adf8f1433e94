// Names: the spelling under which a directory holds the settings file, and the file
// opened for reading by it.
#pragma once

#include <fcntl.h>

#include <filesystem>
#include <string>

namespace profile {

// The spelling under which the directory open at dirFd holds name. Name itself when an
// entry of exactly that name is a regular file, a link to one or a link that leads
// nowhere (which stands for its missing target); else the first in byte order of the
// entries whose names equal name without regard to ASCII case and that are regular
// files or links to one; else name, for a new file. The listing decides, not the
// lookup, so that a file system that ignores case gives the entry's own spelling too.
std::string existingSpelling(int dirFd, const std::string& name);

// How the settings file is opened for reading.
inline constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens for reading the entry that path stands for when its exact name is no regular
// file: the entry of another spelling that existingSpelling gives; -1 when there is none.
int openInItsOwnSpelling(const std::filesystem::path& path);

}  // namespace profile
