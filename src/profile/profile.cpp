// The public functions of the store: a value read, and a value saved under the
// directory's lock, by replacing the file or rewriting it in place, whichever keeps the
// file what it is.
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
#include "profile/link_target.h"
#include "profile/lock.h"
#include "profile/open_file.h"
#include "profile/paths.h"
#include "profile/replace.h"

namespace fs = std::filesystem;

namespace profile {
namespace {

// Replaces name, in the locked directory open at dirFd, by the edited file when the
// name still is the opened file and the replacement can be all that the file is: the
// error of the save, none when it was saved; nothing when it is to be saved in place.
std::optional<std::error_code> replaceOpened(int dirFd, const std::string& name, bool fixedEntries,
                                             const OpenFile& file, const TextEdit& edit) {
    const FileId opened{file.device, file.inode};
    if (!file.replaceable || fixedEntries || !namesFile(dirFd, name, opened)) return std::nullopt;
    const Replacement replaced = replace(dirFd, name, &file, edit, opened);
    if (replaced.error) return replaced.error;
    if (!replaced.made) return std::nullopt;
    return makeDurable(dirFd, name, &file, replaced.file);
}

// Where the directory open at dirFd is sticky, opens name as a program that creates
// the file where it is missing does, and gives the kernel's refusal: it refuses that
// for another user's file in a shared directory (fs.protected_regular) where a plain
// open passes, and a save would have created the file. A file that this open made,
// because name went meanwhile, is removed again.
std::error_code refusedAsCreating(int dirFd, const std::string& name, int flags, const FileId& opened) {
    struct stat dir {};
    if (fstat(dirFd, &dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return {};
    FileDescriptor again(fileOps().openAt(dirFd, name.c_str(), flags | O_CREAT, 0));
    if (!again.valid()) return lastError();
    struct stat st {};
    if (fstat(again.get(), &st) == 0 && (st.st_dev != opened.device || st.st_ino != opened.inode) &&
        st.st_size == 0 && (st.st_mode & 07777) == 0 && st.st_uid == geteuid() &&
        namesFile(dirFd, name, {st.st_dev, st.st_ino}))
        unlinkat(dirFd, name.c_str(), 0);
    return {};
}

// Saves the file that name stands for in the locked directory dir, open at dirFd, with
// its content edited. The kernel opens it, following a link by its own rules; the entry
// that holds the opened file, the name itself or a link's target, is replaced, and where
// that cannot be done the file is rewritten in place through the descriptor that the
// kernel gave.
std::error_code update(int dirFd, const fs::path& dir, const std::string& givenName, std::string_view section,
                       std::string_view key, std::string_view value,
                       const std::function<void()>& whenWaiting) {
    const std::string name = existingSpelling(dirFd, givenName);
    removeLeftovers(dirFd, dir, name);
    const bool fixedEntries = appendOnly(dirFd);
    constexpr int kFlags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    FileDescriptor fd(fileOps().openAt(dirFd, name.c_str(), kFlags, 0));
    bool created = false;   // opened as a program that creates the file does
    bool madeHere = false;  // a new entry of this directory, to be flushed into it
    if (!fd.valid()) {
        if (errno != ENOENT) return lastError();
        if (!fixedEntries && !isLink(dirFd, name)) {
            const TextEdit edit = valueEdit(ValueScanner(section, key, 0).finish(), section, key, value);
            const Replacement made = replace(dirFd, name, nullptr, edit, std::nullopt);
            if (made.error) return made.error;
            // Another program made the file meanwhile: its content was not read.
            if (!made.made) return std::make_error_code(std::errc::file_exists);
            return makeDurable(dirFd, name, nullptr, made.file);
        }
        // A link that leads nowhere, whose target the kernel creates if its rules allow,
        // or a directory where no temporary file could be removed: the file is made
        // where the name leads and written in place.
        fd.reset(fileOps().openAt(dirFd, name.c_str(), kFlags | O_CREAT, 0666));
        if (!fd.valid()) return lastError();
        created = true;
        madeHere = !isLink(dirFd, name);
    }
    OpenFile file;
    if (const std::error_code error = describe(fd.get(), file)) return error;
    const FileId opened{file.device, file.inode};
    if (!created) {
        if (const std::error_code error = refusedAsCreating(dirFd, name, kFlags, opened)) return error;
    }
    // A mode without a write bit is read-only even to root.
    if ((file.mode & 0222) == 0) return std::make_error_code(std::errc::permission_denied);
    // A link's target is read and replaced under its own directory's lock too.
    LinkTarget target;
    if (const std::error_code error = findLinkTarget(dirFd, name, file, whenWaiting, target)) return error;
    ValueScanner scanner(section, key, 0);
    if (const std::error_code error = scan(file, scanner)) return error;
    const ValuePlace place = scanner.finish();
    if (place.utf16) return std::make_error_code(std::errc::illegal_byte_sequence);
    const TextEdit edit = valueEdit(place, section, key, value);
    const std::optional<std::error_code> replaced =
        target.dir.valid()
            ? replaceOpened(target.dir.get(), target.name, appendOnly(target.dir.get()), file, edit)
            : replaceOpened(dirFd, name, fixedEntries, file, edit);
    if (replaced) return *replaced;
    std::error_code error = rewriteInPlace(file, edit);
    if (!error && madeHere && fileOps().fsync(dirFd) != 0) error = lastError();
    // A file that was empty, such as a link's target just created, is empty again.
    if (error && file.size == 0) fileOps().truncate(fd.get(), 0);
    return error;
}

// True when text can stand in a profile line as it is.
bool fitsOnALine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

// writeValue, but for running out of memory, which throws std::bad_alloc.
std::error_code save(const std::string& fileName, std::string_view section, std::string_view key,
                     std::string_view value, const std::function<void()>& whenWaiting) {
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
    const std::string name = path.filename();
    if (name.empty()) return std::make_error_code(std::errc::is_a_directory);
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // The kernel follows the links of the directory's path, by its own rules.
    FileDescriptor dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid()) return lastError();
    // One save at a time in a directory, across processes: the lock is held across
    // read, edit and replace, so no concurrent save's change is lost.
    // A save through a link may wait for two locks; whenWaiting is called once.
    bool waited = false;
    const std::function<void()> onceWaiting = [&waited, &whenWaiting] {
        if (!waited && whenWaiting) whenWaiting();
        waited = true;
    };
    if (const std::error_code error = lockDirectory(dirFd.get(), onceWaiting)) return error;
    return update(dirFd.get(), dir, name, section, key, value, onceWaiting);
}

// readValue, but for running out of memory, which throws std::bad_alloc.
std::string load(const std::string& fileName, std::string_view section, std::string_view key) {
    const fs::path path = resolve(fileName);
    if (path.empty()) return {};
    // The exact name first, as it usually is the file; its spelling does not matter to a
    // read. Under the file's shared lock, taken before its size is known, a save in place
    // is seen before or after, never halfway; a lock that is not released is read past.
    FileDescriptor fd(-1);
    OpenFile file;
    const auto openLocked = [&](int opened) {
        fd.reset(opened);
        if (!fd.valid()) return false;
        lockFor(fd.get(), LOCK_SH);
        return !describe(fd.get(), file);
    };
    if (!openLocked(open(path.c_str(), kReadFlags)) && !openLocked(openInItsOwnSpelling(path))) return {};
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
                           std::string_view value, const std::function<void()>& whenWaiting) {
    try {
        return save(fileName, section, key, value, whenWaiting);
    } catch (const std::bad_alloc&) {
        return std::make_error_code(std::errc::not_enough_memory);
    }
}

}  // namespace profile
