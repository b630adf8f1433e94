// The settings file once it is open: the descriptor that owns it, what a save keeps of
// it, and its bytes read, scanned and written in pieces of a fixed size.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "profile/file_ops.h"
#include "profile/ini_text.h"

namespace profile {

// The size of the pieces in which files are read and copied: memory does not grow with
// the file.
inline constexpr std::size_t kPiece = std::size_t(1) << 20;

// The error of the system call that just failed.
inline std::error_code lastError() { return {errno, std::generic_category()}; }

// Owns one open file descriptor.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now; false when the kernel reports an error for the file.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || fileOps().close(fd) == 0;
    }
    // Closes the descriptor held, and owns fd instead.
    void reset(int fd) {
        close();
        fd_ = fd;
    }

private:
    int fd_;
};

// A settings file open for reading: what a save keeps of it, and its bytes in pieces.
struct OpenFile {
    int fd = -1;
    std::uint64_t size = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    dev_t device = 0;  // with inode, which file it is
    ino_t inode = 0;
    bool replaceable = false;  // one link, and no mount point
    // The buffer for pieces; while the file fits in it, the whole file.
    std::unique_ptr<char[]> buffer;
    bool whole() const { return size <= kPiece; }
    std::string_view held() const { return {buffer.get(), std::size_t(size)}; }
};

// Describes the settings file open at fd and gives it its buffer; the error when it is
// not a regular file.
std::error_code describe(int fd, OpenFile& file);

// Reads count bytes at offset into data; the error, or EIO when the file got shorter.
std::error_code readAt(int fd, char* data, std::size_t count, std::uint64_t offset);

// The end of the data that starts at or after offset, and where it starts: the holes of a
// sparse file are passed over. A file of one piece is taken as all data.
struct Extent {
    std::uint64_t begin;
    std::uint64_t end;
};
std::optional<Extent> nextData(const OpenFile& file, std::uint64_t offset, std::uint64_t end);

// Feeds the file to the scanner, piece by piece, until the scanner knows the place.
std::error_code scan(const OpenFile& file, ValueScanner& scanner);

// Writes all of the pieces (at most three) to fd at offset; the error on failure, a full
// disk included.
std::error_code writeAllAt(int fd, std::initializer_list<std::string_view> data, std::uint64_t offset);

// Copies the bytes from begin to end of the file to to, at offset, a piece at a time
// from the first to the last. Holes are passed over where sparse: to is then a new file.
std::error_code copyForward(const OpenFile& from, std::uint64_t begin, std::uint64_t end, int to,
                            std::uint64_t offset, bool sparse, char* buffer);

// The size of the file after the edit.
inline std::uint64_t editedSize(const OpenFile& file, const TextEdit& edit) {
    return file.size - (edit.end - edit.begin) + edit.insert.size();
}

}  // namespace profile
