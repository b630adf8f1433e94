// What a replacement keeps of the old file besides its bytes: owner, group and mode,
// exactly its extended attributes (none that it inherited), and its inode flags.
#pragma once

#include <optional>

#include "profile/open_file.h"

namespace profile {

// The inode flags (chattr(1)) of the file or directory at fd; 0 where its file system
// has none, nothing when they cannot be read.
std::optional<int> inodeFlags(int fd);

// Gives the new, still empty file at to, made with mode 0600, what the old file has
// besides its bytes: the owner first, as a change of owner may clear mode bits; then
// exactly the old file's extended attributes, those it inherited from its directory (a
// default ACL) removed; then the mode, which makes an ACL's mask the old one and before
// which no inherited entry grants anyone access; and the inode flags that a user may set
// (a flag such as no-copy-on-write takes only on an empty file). False when any cannot
// be given, or did not take.
bool carryOver(const OpenFile& old, int to);

}  // namespace profile
