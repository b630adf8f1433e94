// The public functions of the store: a value read, and a value saved under the
// directory's lock, by replacing the file or rewriting it in place.
#include "profile/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <optional>

#include "profile/held_signals.h"
#include "profile/in_place.h"
#include "profile/ini_text.h"
#include "profile/lock.h"
#include "profile/open_file.h"
#include "profile/paths.h"
#include "profile/replace.h"

namespace fs = std::filesystem;

namespace profile {
namespace {

// Saves name in the locked directory dir, open at dirFd, with its content edited.
std::error_code update(int dirFd, const fs::path& dir, const std::string& name, std::string_view section,
                       std::string_view key, std::string_view value) {
    removeLeftovers(dirFd, dir, name);
    FileDescriptor fd(openat(dirFd, name.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno != ENOENT) return lastError();
        const TextEdit edit = valueEdit(ValueScanner(section, key, 0).finish(), section, key, value);
        if (const Replacement made = replace(dirFd, name, nullptr, edit); made.error) return made.error;
        return makeDurable(dirFd, name, nullptr);
    }
    OpenFile file;
    if (const std::error_code error = describe(fd.get(), file)) return error;
    // A mode without a write bit is read-only even to root.
    if ((file.mode & 0222) == 0) return std::make_error_code(std::errc::permission_denied);
    ValueScanner scanner(section, key, 0);
    if (const std::error_code error = scan(file, scanner)) return error;
    const ValuePlace place = scanner.finish();
    if (place.utf16) return std::make_error_code(std::errc::illegal_byte_sequence);
    const TextEdit edit = valueEdit(place, section, key, value);
    if (file.replaceable) {
        const Replacement replaced = replace(dirFd, name, &file, edit);
        if (replaced.error) return replaced.error;
        if (replaced.made) return makeDurable(dirFd, name, &file);
    }
    return rewriteInPlace(file, edit);
}

// True when text can stand in a profile line as it is.
bool fitsOnALine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

// writeValue, but for running out of memory, which throws std::bad_alloc.
std::error_code save(const std::string& fileName, std::string_view section, std::string_view key,
                     std::string_view value) {
    if (!fitsOnALine(section) || !fitsOnALine(key) || !fitsOnALine(value) ||
        section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos)
        return std::make_error_code(std::errc::invalid_argument);
    const fs::path path = resolve(fileName);
    if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    // Declared first, so released last: a signal that ends the program takes effect
    // once the temporary file is gone and the lock released.
    const HeldSignals heldSignals;
    if (fileName.find('/') == std::string::npos) {
        if (const std::error_code error = makeDirectories(path.parent_path())) return error;
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::optional<fs::path> target = writeTarget(path);
        if (!target) return lastError();
        if (target->filename().empty()) return std::make_error_code(std::errc::is_a_directory);
        const fs::path dir = target->has_parent_path() ? target->parent_path() : fs::path(".");
        FileDescriptor dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dirFd.valid()) return lastError();
        // One save at a time in a directory, across processes: the lock is held across
        // read, edit and replace, so no concurrent save's change is lost.
        if (const std::error_code error = lockDirectory(dirFd.get())) return error;
        if (writeTarget(path) != target) continue;  // a link was changed while we waited
        return update(dirFd.get(), dir, target->filename(), section, key, value);
    }
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

// readValue, but for running out of memory, which throws std::bad_alloc.
std::string load(const std::string& fileName, std::string_view section, std::string_view key) {
    const fs::path path = resolve(fileName);
    if (path.empty()) return {};
    FileDescriptor fd(openForReading(path));
    OpenFile file;
    if (!fd.valid()) return {};
    // Under the shared lock, taken before the size is known, a save in place is seen
    // before or after, never halfway; a lock that is not released is read past.
    lockFor(fd.get(), LOCK_SH);
    if (describe(fd.get(), file)) return {};
    ValueScanner scanner(section, key, kMaxValueLength);
    if (scan(file, scanner)) return {};
    const ValuePlace place = scanner.finish();
    if (place.utf16) return {};
    // A quoted value of exactly the longest length comes back one byte shorter, as from
    // GetPrivateProfileStringA: cut to the buffer, it ends where its closing quote stood,
    // and its last byte is dropped in the quote's place.
    const bool cutAsQuote = place.quoted && place.valueEnd - place.valueBegin == kMaxValueLength;
    return place.value.substr(0, kMaxValueLength - (cutAsQuote ? 1 : 0));
}

}  // namespace

std::string readValue(const std::string& fileName, std::string_view section, std::string_view key) {
    try {
        return load(fileName, section, key);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::error_code writeValue(const std::string& fileName, std::string_view section, std::string_view key,
                           std::string_view value) {
    try {
        return save(fileName, section, key, value);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

}  // namespace profile
