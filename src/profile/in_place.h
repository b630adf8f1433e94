// The in-place path: the file rewritten through its own descriptor from the edit on.
#pragma once

#include <system_error>

#include "profile/ini_text.h"
#include "profile/open_file.h"

namespace profile {

// Rewrites the file from the edit on: the bytes after it move by the change in length,
// the last first when the file grows, so that none is overwritten before it was moved.
// Then the file is truncated when it got shorter, and flushed.
std::error_code rewriteInPlace(const OpenFile& file, const TextEdit& edit);

}  // namespace profile
