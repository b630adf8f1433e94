#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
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
// writeValue, without regard to ASCII case.
std::string readValue(const std::string& fileName, std::string_view section, std::string_view key);

// The longest a write waits for another writer to release the directory's lock.
inline constexpr std::chrono::seconds kLockWait{3};

// Sets key in section to value, changing no other byte of the file; the error when it
// fails, else none. The file stays the same file: its owner, group, mode, extended
// attributes (ACLs among them) and hard links stay, and a file that is a mount point
// stays mounted.
//
// The new content replaces the file by a flushed temporary file and a rename, all or
// nothing, where the replacement can be given all of that: the file has one link, is no
// mount point, its directory may be written, and its owner, group, mode and every
// extended attribute could be carried over; a crash, kill or power loss leaves the old
// file or the new one. Otherwise the file is rewritten in place from the value on, under
// its exclusive lock (readers take the shared one): the room a longer file needs is taken
// first, holes stay holes, the value goes in one write with the moved bytes beside it and
// a shorter file is blanked at its end before it is truncated, then flushed. A kill or a
// power loss then leaves the old year or the new, and every other key, where the bytes
// from the value's page to the end fit in one page; a value across a page boundary may
// be a mix of its old and new digits after a power loss; in a larger file, the keys
// where moved and unmoved pieces or pages meet may be lost.
//
// Fails, and the file is then as it was, when the user may not write it or its mode has
// no write bit (which binds root too), when it is not a regular file or UTF-16, when
// another writer holds the lock for longer than kLockWait, and on an error of the file
// system (a full disk, an I/O error, EFBIG beyond the file-size limit) or of memory
// (ENOMEM). Two failures leave more: an in-place rewrite that fails once it has begun to
// move bytes leaves the file partly or wholly rewritten (a full disk and the file-size
// limit are found before that); and when the directory cannot be
// flushed after the rename, the old content is put back, but where that fails too the
// file holds the new content, which a crash may still undo.
//
// A file name that does not exist as it is stands for the first entry of its
// directory, in byte order, whose name equals it without regard to ASCII case. A new
// file's missing directories are created (0700). The signals that end the program wait
// until the write is done.
std::error_code writeValue(const std::string& fileName, std::string_view section, std::string_view key,
                           std::string_view value);

}  // namespace profile
