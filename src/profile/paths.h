// Names: the spelling under which a directory holds the settings file, and the file
// opened for reading by it.
#pragma once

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

// Opens path, or the entry that it stands for in another case, for reading; -1 when
// neither opens.
int openForReading(const std::filesystem::path& path);

}  // namespace profile
