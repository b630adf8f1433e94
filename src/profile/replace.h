// The replace path: the edited content written to a temporary file beside the old one,
// given the old file's owner, group, mode and attributes, flushed and renamed over it;
// the directories a new file needs, and the temporary files a killed save left.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "profile/ini_text.h"
#include "profile/open_file.h"

namespace profile {

// Creates the directory and its missing parents, each with mode 0700 and each flushed
// into its parent at once, so that a file renamed into it later survives a crash.
std::error_code makeDirectories(const std::filesystem::path& dir);

// Removes temporary files that an interrupted save of name left behind in the directory
// dir, open at dirFd; the caller holds its lock, so no save of ours is using them. Only
// a save that was killed leaves one, so each directory is looked through once a run.
void removeLeftovers(int dirFd, const std::filesystem::path& dir, const std::string& name);

// The outcome of a replacement: its error, or that it could not keep the old file's
// owner, group, mode or attributes and was not made.
struct Replacement {
    std::error_code error;
    bool made = true;
};

// Puts the edited content of old (none: a new file) in place of name by way of a
// flushed temporary file and a rename. The new file has what the old one has, or 0666
// less the umask when there was none.
Replacement replace(int dirFd, const std::string& name, const OpenFile* old, const TextEdit& edit);

// Flushes the directory after a rename. When that fails the rename may not survive a
// crash, and a save that cannot be made durable has failed: the old content goes back
// (no file, when there was none), as far as that can be done.
std::error_code makeDurable(int dirFd, const std::string& name, const OpenFile* old);

}  // namespace profile
