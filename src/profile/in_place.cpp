// The in-place path: the file rewritten through its own descriptor from the edit on, for
// a file that a replacement could not keep what it is.
//
// The order of the writes keeps a killed or interrupted save readable: the room a longer
// file needs is taken first, as blanks at its old end, and flushed, so that the rewrite
// changes no size; the value goes in the same write as the moved bytes beside it, so
// that a value is never written apart from its neighbours; a shorter file has its
// dropped end blanked and flushed before it is truncated. A file whose bytes from the
// value's page to its end fit in one page is then changed by one write of one page.
#include "profile/in_place.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <string>
#include <vector>

#include "profile/lock.h"

namespace profile {
namespace {

// Blanks, which a reader trims from the line they end: the bytes that stand for room
// taken or given back while the file is rewritten.
const std::string& blanks() {
    static const std::string text(4096, ' ');
    return text;
}

// Writes count blanks at offset.
std::error_code writeBlanks(int fd, std::uint64_t offset, std::uint64_t count) {
    for (; count > 0;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(count, blanks().size()));
        if (const std::error_code error = writeAllAt(fd, {{blanks().data(), n}}, offset)) return error;
        offset += n;
        count -= n;
    }
    return {};
}

// A piece of the bytes after the edit, data or a hole, as it moves.
struct Piece {
    std::uint64_t begin;
    std::uint64_t end;
    bool hole;
};

// The pieces from begin to end of the file: data in pieces of at most kPiece, and the
// holes between.
std::optional<std::vector<Piece>> piecesOf(const OpenFile& file, std::uint64_t begin, std::uint64_t end) {
    std::vector<Piece> pieces;
    for (std::uint64_t pos = begin; pos < end;) {
        const std::optional<Extent> data = nextData(file, pos, end);
        if (!data) return std::nullopt;
        if (data->begin > pos) pieces.push_back({pos, data->begin, true});
        for (pos = data->begin; pos < data->end; pos = pieces.back().end)
            pieces.push_back({pos, std::min(data->end, pos + kPiece), false});
        pos = std::max(pos, data->end);
    }
    return pieces;
}

// Takes the disk space that the moved data needs where it lands, before a byte changes;
// where the file system cannot reserve space, the first write finds a full disk instead.
std::error_code reserve(int fd, const std::vector<Piece>& pieces, std::int64_t shift) {
    for (const Piece& piece : pieces) {
        if (piece.hole) continue;
        if (fileOps().allocate(fd, FALLOC_FL_KEEP_SIZE, off_t(piece.begin + shift),
                               off_t(piece.end - piece.begin)) == 0)
            continue;
        if (errno == EOPNOTSUPP || errno == ENOSYS) return {};
        return lastError();
    }
    return {};
}

// Makes the range read as zeros: a hole where the file system can punch one.
std::error_code clear(int fd, std::uint64_t begin, std::uint64_t end) {
    if (fileOps().allocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(begin),
                           off_t(end - begin)) == 0)
        return {};
    if (errno != EOPNOTSUPP && errno != ENOSYS) return lastError();
    static const std::string zeros(4096, '\0');
    for (std::uint64_t pos = begin; pos < end;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(end - pos, zeros.size()));
        if (const std::error_code error = writeAllAt(fd, {{zeros.data(), n}}, pos)) return error;
        pos += n;
    }
    return {};
}

// Moves one piece by shift; the piece that starts where the edit ends goes in one write
// with the new value before it, and the last piece of a shorter file with the blanks of
// the dropped end after it.
std::error_code move(const OpenFile& file, const TextEdit& edit, const Piece& piece, std::int64_t shift,
                     std::string_view after) {
    const std::uint64_t to = piece.begin + shift;
    if (piece.hole) return clear(file.fd, to, piece.end + shift);
    const std::size_t n = std::size_t(piece.end - piece.begin);
    const char* bytes = file.held().data() + piece.begin;
    if (!file.whole()) {
        if (const std::error_code error = readAt(file.fd, file.buffer.get(), n, piece.begin)) return error;
        bytes = file.buffer.get();
    }
    if (piece.begin == edit.end) return writeAllAt(file.fd, {edit.insert, {bytes, n}, after}, edit.begin);
    return writeAllAt(file.fd, {{bytes, n}, after}, to);
}

std::error_code rewrite(const OpenFile& file, const TextEdit& edit) {
    const std::uint64_t newSize = editedSize(file, edit);
    const std::int64_t shift = std::int64_t(newSize) - std::int64_t(file.size);
    const std::optional<std::vector<Piece>> found = shift == 0 ? std::vector<Piece>{}
                                                               : piecesOf(file, edit.end, file.size);
    if (!found) return lastError();
    const std::vector<Piece>& pieces = *found;
    if (const std::error_code error = reserve(file.fd, pieces, shift)) return error;
    const bool valueWithAPiece = !pieces.empty() && !pieces.front().hole;

    if (shift > 0) {
        // The room first: a full disk or the file-size limit fails the save here, and
        // the file is cut back to its old bytes.
        if (std::error_code error = writeBlanks(file.fd, file.size, std::uint64_t(shift));
            error || fileOps().fsync(file.fd) != 0) {
            if (!error) error = lastError();
            fileOps().truncate(file.fd, off_t(file.size));
            return error;
        }
        for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece)
            if (const std::error_code error = move(file, edit, *piece, shift, {})) return error;
    } else {
        const std::uint64_t dropped = std::uint64_t(-shift);
        const bool fewBlanks = dropped <= blanks().size();
        const bool blanksWithTheLast = fewBlanks && (pieces.empty() || !pieces.back().hole);
        const std::string_view tail = std::string_view(blanks()).substr(0,
                                                                        fewBlanks ? std::size_t(dropped) : 0);
        if (!valueWithAPiece)
            if (const std::error_code error = writeAllAt(
                    file.fd, {edit.insert, pieces.empty() ? tail : std::string_view()}, edit.begin))
                return error;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const bool last = i + 1 == pieces.size();
            if (const std::error_code error = move(file, edit, pieces[i], shift,
                                                   last && blanksWithTheLast ? tail : std::string_view()))
                return error;
        }
        if (dropped > 0) {
            if (!blanksWithTheLast)
                if (const std::error_code error = writeBlanks(file.fd, newSize, dropped)) return error;
            // The blanks are durable before the size changes: the truncated end is never
            // read back as the old bytes that stood there.
            if (fileOps().fsync(file.fd) != 0 || fileOps().truncate(file.fd, off_t(newSize)) != 0)
                return lastError();
        }
    }
    if (shift > 0 && !valueWithAPiece)
        if (const std::error_code error = writeAllAt(file.fd, {edit.insert}, edit.begin)) return error;
    if (fileOps().fsync(file.fd) != 0) return lastError();
    return {};
}

}  // namespace

std::error_code rewriteInPlace(const OpenFile& file, const TextEdit& edit) {
    // Readers take the file's shared lock: while it is rewritten, they wait.
    if (const std::error_code error = lockFor(file.fd, LOCK_EX)) return error;
    const std::error_code error = rewrite(file, edit);
    fileOps().lock(file.fd, LOCK_UN);
    return error;
}

}  // namespace profile
