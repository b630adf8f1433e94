// The in-place path: the file rewritten through its own descriptor from the edit on.
#pragma once

#include <system_error>

#include "profile/ini_text.h"
#include "profile/open_file.h"

namespace profile {

// Rewrites the file from the edit on, under the file's exclusive lock: the bytes after it
// move by the change in length, the last first when the file grows, so that none is
// overwritten before it was moved, and its holes stay holes. The room a longer file needs
// is taken before the first byte changes: a full disk or the file-size limit fails the
// save with the file as it was. Then the file is truncated when it got shorter, and
// flushed.
std::error_code rewriteInPlace(const OpenFile& file, const TextEdit& edit);

}  // namespace profile
