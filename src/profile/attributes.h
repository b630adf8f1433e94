// What a replacement keeps of the old file besides its bytes: owner, group and mode,
// exactly its extended attributes (none that it inherited), and its inode flags.
#pragma once

#include <optional>

#include "profile/open_file.h"

namespace profile {

// The inode flags (chattr(1)) of the file or directory at fd; 0 where its file system
// has none, nothing when they cannot be read.
std::optional<int> inodeFlags(int fd);

// Gives the new, still empty file at to what the old file has besides its bytes: the
// owner before the mode, as a change of owner may clear mode bits; the extended
// attributes after the mode, so that an ACL's mask comes out as the old one, those it
// inherited from its directory (a default ACL) removed; and the inode flags that a user
// may set (a flag such as no-copy-on-write takes only on an empty file). False when any
// cannot be given, or did not take.
bool carryOver(const OpenFile& old, int to);

}  // namespace profile
