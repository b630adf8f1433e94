// The in-place path: the file rewritten through its own descriptor from the edit on, for
// a file that a replacement could not keep what it is.
#include "profile/in_place.h"

#include <algorithm>

namespace profile {

std::error_code rewriteInPlace(const OpenFile& file, const TextEdit& edit) {
    const std::uint64_t newSize = editedSize(file, edit);
    const std::uint64_t moved = edit.begin + edit.insert.size();
    std::error_code error;
    if (file.whole() || moved == edit.end) {
        const std::string_view rest = moved == edit.end ? "" : file.held().substr(edit.end);
        error = writeAllAt(file.fd, {edit.insert, rest}, edit.begin);
    } else if (moved < edit.end) {
        if (!(error = writeAllAt(file.fd, {edit.insert}, edit.begin)))
            error = copyForward(file, edit.end, file.size, file.fd, moved, false, file.buffer.get());
    } else {
        for (std::uint64_t pos = file.size; pos > edit.end && !error;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(kPiece, pos - edit.end));
            pos -= n;
            if (!(error = readAt(file.fd, file.buffer.get(), n, pos)))
                error = writeAllAt(file.fd, {{file.buffer.get(), n}}, pos - edit.end + moved);
        }
        if (!error) error = writeAllAt(file.fd, {edit.insert}, edit.begin);
    }
    if (!error && newSize < file.size && fileOps().truncate(file.fd, off_t(newSize)) != 0)
        error = lastError();
    if (!error && fileOps().fsync(file.fd) != 0) error = lastError();
    return error;
}

}  // namespace profile
