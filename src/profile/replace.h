// The replace path: the edited content written to a temporary file beside the old one,
// given exactly the old file's owner, group, mode, attributes and flags, flushed and
// renamed over it;
// the directories a new file needs, and the temporary files a killed save left.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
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

// Which file a name stands for.
struct FileId {
    dev_t device;
    ino_t inode;
};

// True when name, in the directory open at dirFd, is the regular file file itself, not a
// link to it.
bool namesFile(int dirFd, const std::string& name, const FileId& file);

// True when the directory open at dirFd is append-only or immutable: no entry of it can
// be replaced or removed, so a temporary file could never go.
bool appendOnly(int dirFd);

// The outcome of a replacement: its error, or that it could not keep the old file's
// owner, group, mode, attributes or inode flags, or that the name no longer named the
// file over (or, for a new file, named something), and was not made; and the file it
// made.
struct Replacement {
    std::error_code error;
    bool made = true;
    FileId file{};
};

// Puts the edited content of old (none: a new file) in place of name by way of a
// flushed temporary file and a rename, when name still names the file over (none: when
// name still names nothing).
// The new file has exactly what the old one has, or 0666 less the umask when there was
// none.
Replacement replace(int dirFd, const std::string& name, const OpenFile* old, const TextEdit& edit,
                    std::optional<FileId> over);

// Flushes the directory after the rename that put made in place. When that fails the
// rename may not survive a crash, and a save that cannot be made durable has failed: the
// old content goes back (no file, when there was none), as far as that can be done.
std::error_code makeDurable(int dirFd, const std::string& name, const OpenFile* old, const FileId& made);

}  // namespace profile
