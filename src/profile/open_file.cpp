// The settings file once it is open: its description, and its bytes read, scanned and
// written in pieces, the holes of a sparse file passed over.
#include "profile/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

namespace profile {

// A read or a save calls describe first, since the size and the buffer it stores drive all the
// rest. scan then feeds the bytes to a ValueScanner, asking nextData where holes lie and readAt
// for the data. copyForward moves ranges to another offset through the same two and writeAllAt.
// Errors come back as codes taken from errno.
std::error_code describe(int fd, OpenFile& file) {
    struct statx st {};
    if (statx(fd, "", AT_EMPTY_PATH,
              STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_SIZE | STATX_INO,
              &st) != 0)
        return lastError();
    if (!S_ISREG(st.stx_mode))
        return std::make_error_code(S_ISDIR(st.stx_mode) ? std::errc::is_a_directory
                                                         : std::errc::invalid_argument);
    // Borrowed: the caller's descriptor still closes it and must stay open as long as file is
    // used.
    file.fd = fd;
    file.size = st.stx_size;
    file.mode = mode_t(st.stx_mode & 07777);
    file.owner = st.stx_uid;
    file.group = st.stx_gid;
    file.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    file.inode = ino_t(st.stx_ino);
    file.replaceable = st.stx_nlink == 1 && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) == 0;
    // A 300-byte file gets 300 bytes, a 5 MiB file one piece of 1 MiB, an empty file one byte.
    file.buffer.reset(
        new char[std::max<std::size_t>(1, std::size_t(std::min<std::uint64_t>(file.size, kPiece)))]);
    return {};
}

std::error_code readAt(int fd, char* data, std::size_t count, std::uint64_t offset) {
    while (count > 0) {
        const ssize_t n = pread(fd, data, count, off_t(offset));
        if (n > 0) {
            data += n;
            count -= std::size_t(n);
            offset += std::uint64_t(n);
        } else if (n == 0) {
            return std::make_error_code(std::errc::io_error);
        } else if (errno != EINTR) {
            return lastError();
        }
    }
    return {};
}

std::optional<Extent> nextData(const OpenFile& file, std::uint64_t offset, std::uint64_t end) {
    // Read as one extent, holes included, a small file ends up complete in its buffer, as held()
    // needs.
    if (file.whole()) return Extent{offset, end};
    const off_t data = lseek(file.fd, off_t(offset), SEEK_DATA);
    // ENXIO means that no data follows offset: the rest is a hole, given as an empty extent at
    // end.
    if (data < 0) return errno == ENXIO ? std::optional(Extent{end, end}) : std::nullopt;
    const off_t hole = lseek(file.fd, data, SEEK_HOLE);
    if (hole < 0) return std::nullopt;
    return Extent{std::min(std::uint64_t(data), end), std::min(std::uint64_t(hole), end)};
}

std::error_code scan(const OpenFile& file, ValueScanner& scanner) {
    for (std::uint64_t pos = 0; pos < file.size;) {
        const std::optional<Extent> data = nextData(file, pos, file.size);
        if (!data) return lastError();
        // A hole reads as NUL bytes, so the scanner is told their number and its offsets stay
        // those of the file.
        if (data->begin > pos && !scanner.feedNuls(data->begin - pos)) return {};
        for (pos = data->begin; pos < data->end;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(kPiece, data->end - pos));
            if (const std::error_code error = readAt(file.fd, file.buffer.get(), n, pos)) return error;
            pos += n;
            if (!scanner.feed({file.buffer.get(), n})) return {};
        }
        pos = data->end;
    }
    return {};
}

std::error_code writeAllAt(int fd, std::initializer_list<std::string_view> data, std::uint64_t offset) {
    iovec pieces[3];
    int count = 0;
    // An empty piece left last would keep count above zero, and the write of nothing would end as
    // an I/O error.
    for (const std::string_view piece : data)
        if (!piece.empty()) pieces[count++] = {const_cast<char*>(piece.data()), piece.size()};
    for (iovec* next = pieces; count > 0;) {
        const ssize_t n = fileOps().writeAt(fd, next, count, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastError();
        if (n == 0) return std::make_error_code(std::errc::io_error);
        offset += std::uint64_t(n);
        // Steps past what a short write took: of pieces of 10, 4 and 20 bytes, 12 written leave 2
        // and 20.
        for (std::size_t left = std::size_t(n); left > 0;) {
            const std::size_t taken = std::min(left, next->iov_len);
            next->iov_base = static_cast<char*>(next->iov_base) + taken;
            next->iov_len -= taken;
            left -= taken;
            if (next->iov_len == 0) {
                ++next;
                --count;
            }
        }
    }
    return {};
}

// Within one file, offset must not lie above begin where the ranges overlap, or bytes not yet read
// are overwritten. buffer must hold the range or kPiece bytes, whichever is less.
std::error_code copyForward(const OpenFile& from, std::uint64_t begin, std::uint64_t end, int to,
                            std::uint64_t offset, bool sparse, char* buffer) {
    for (std::uint64_t pos = begin; pos < end;) {
        Extent data{pos, end};
        if (sparse) {
            const std::optional<Extent> next = nextData(from, pos, end);
            if (!next) return lastError();
            data = *next;
        }
        for (pos = data.begin; pos < data.end;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(kPiece, data.end - pos));
            // The distance from begin is kept: with begin 100 and offset 110, byte 150 goes to
            // 160, skipped holes counted.
            if (std::error_code error = readAt(from.fd, buffer, n, pos);
                error || (error = writeAllAt(to, {{buffer, n}}, pos - begin + offset)))
                return error;
            pos += n;
        }
        pos = data.end;
    }
    return {};
}

}  // namespace profile
