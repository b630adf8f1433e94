// The profile store's public functions: one value of one section of an INI file, read
// and saved.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

// The profile store: reads and writes one value of one section of an INI file.
namespace profile {

// The longest value text a read returns, in bytes.
inline constexpr std::size_t kMaxValueLength = 1023;

// The directory of bare file names: $XDG_CONFIG_HOME when absolute, else ~/.config;
// empty when no home directory is known.
std::filesystem::path directory();

// A bare file name resolved in directory(); a name with a directory part as it is.
std::filesystem::path resolve(const std::string& fileName);

// The value of key in section, or "" when the file, section or key is absent or cannot be
// read, memory included. Never creates or changes anything; a name is found as by
// writeValue.
std::string readValue(const std::string& fileName, std::string_view section, std::string_view key);

// The longest a write waits for another writer to release the directory's lock.
inline constexpr std::chrono::seconds kLockWait{3};

// Sets key in section to value, changing no other byte of the file; the error when it
// fails, else none. The file stays the same file: its owner, group, mode, extended
// attributes (ACLs among them), inode flags and hard links stay, and a file that is a
// mount point stays mounted.
//
// The kernel opens the file, following the links of its path by its own rules
// (fs.protected_symlinks, permissions, mounts), as for any program; the store never
// follows a link by itself. The entry to replace is the name itself or, when the name
// is a link to a plain file, the target's entry: found from the kernel's path of the
// opened descriptor, in a directory opened with no link followed, checked to be the
// opened file (device and inode) and locked after the name's directory; the link stays
// a link. The new content replaces that entry by a flushed temporary file beside it
// and a rename, all or nothing, where the replacement can be given all of that: the
// file has one link, is no mount point, its directory may be written and is not
// append-only, its owner, group, mode, inode flags and every extended attribute the
// saver can list could be carried over and nothing the replacement inherited is left,
// and the entry still is the opened file just before the rename; a crash, kill or power
// loss leaves the old file or the new one. A link that leads nowhere has its target
// created by the kernel, where its rules allow.
//
// Otherwise (a link's target that cannot be found so among them) the file is rewritten
// in place through the descriptor the kernel gave, from the value on, under the file's
// exclusive lock (readers take the shared one): the room a longer file needs is taken
// first, holes stay holes, the value goes in one write with the moved bytes beside it
// and a shorter file is blanked at its end before it is truncated, then flushed. A kill
// or a power loss then leaves the old year or the new, and every other key, where the
// bytes from the value's page to the end fit in one page; a value across a page
// boundary may be a mix of its old and new digits after a power loss; in a larger file,
// the keys where moved and unmoved pieces or pages meet may be lost.
//
// Fails, and the file is then as it was, when the user may not write it or its mode has
// no write bit (which binds root too), when it is not a regular file or UTF-16, when
// another writer holds a lock for longer than kLockWait (each of the two of a save
// through a link), when another program makes the file while a new one is being saved
// (EEXIST: its content was not read, and is kept), and on an error of the file system (a
// full disk, an I/O error, EFBIG beyond the file-size limit) or of memory (ENOMEM). Two
// failures leave more: an in-place rewrite that fails once it has begun to move bytes
// leaves the file partly or wholly rewritten (a full disk and the file-size limit are
// found before that); and when the directory cannot be flushed after the rename, the old
// content is put back, but where that fails too the file holds the new content, which a
// crash may still undo. A file that the save made where no temporary file can be removed
// (an append-only directory) or as a link's target stays, empty, when the save fails.
//
// A file name stands for the entry of its directory of exactly that name when that is a
// regular file, a link to one or a link that leads nowhere; else for the first entry,
// in byte order, whose name equals it without regard to ASCII case and that is a
// regular file or a link to one; the file is saved under that entry's own spelling, on
// a file system that ignores case too. A new file's missing directories are created
// (0700). The signals that end the program wait until the write is done.
//
// whenWaiting, when given, is called once when the save starts to wait for another
// writer's lock, and never for a save that does not wait.
std::error_code writeValue(const std::string& fileName, std::string_view section, std::string_view key,
                           std::string_view value, const std::function<void()>& whenWaiting = {});

}  // namespace profile
