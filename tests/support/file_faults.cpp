/*
 * Makes one chosen file operation fail with a chosen errno and checks that the failed save left
 * the directory as it was. prepareForFault lays out the directory, an InjectedFault installs the
 * table of operations and arms the fault, and expectNothingChanged looks at the result. Each entry
 * asks failsNow whether to fail and otherwise calls the system's operation. The armed fault and
 * its call count are file-wide, so only one InjectedFault may live at a time, and the fault it was
 * given must outlive it, since only the address is kept.
 */
#include "support/file_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "profile/file_ops.h"
#include "support/config_home.h"

// The number after the errno is nth, 1 where it is left out. The flush steps all count calls of
// the same fsync: file_flush_fails stops the first one, directory_flush_fails lets one pass and
// stops the second.
const std::vector<SaveFault> kSaveFaults = {
    {"directory_not_creatable", SaveFault::CreateDirectory, EACCES},
    {"new_directory_flush_fails", SaveFault::FlushNewDirectory, EIO},  // the first flush is the parent's
    {"lock_not_available", SaveFault::Lock, ENOLCK},
    {"open_fails", SaveFault::OpenFile, EIO},
    {"temporary_on_a_full_disk", SaveFault::CreateTemporary, ENOSPC},
    {"disk_full", SaveFault::Write, ENOSPC},
    {"write_error", SaveFault::Write, EIO},
    {"short_write_then_disk_full", SaveFault::ShortWrite, ENOSPC, 2},
    {"file_flush_fails", SaveFault::FlushFile, EIO},
    {"close_reports_an_error", SaveFault::CloseFile, EIO},
    {"rename_fails", SaveFault::Rename, EIO},
    {"directory_flush_fails", SaveFault::FlushDirectory, EIO, 2},
};

void prepareForFault(const SaveFault& fault, const std::filesystem::path& dir, const std::string& old) {
    if (fault.needsMissingDirectory()) setenv("XDG_CONFIG_HOME", (dir / "missing").c_str(), 1);
    else writeFile(dir / "SysTime.ini", old);
}

void expectNothingChanged(const SaveFault& fault, const std::filesystem::path& dir, const std::string& old) {
    if (fault.needsMissingDirectory()) {
        // Only a failed mkdir must leave dir empty. When the flush fails instead, the new
        // directory may already exist, so just the absence of the settings file is checked.
        if (fault.step == SaveFault::CreateDirectory) {
            EXPECT_EQ(listDirectory(dir), "");
        }
        EXPECT_EQ(fileContent(dir / "missing/SysTime.ini"), std::nullopt);
    } else {
        EXPECT_EQ(fileContent(dir / "SysTime.ini"), old);
        EXPECT_EQ(listDirectory(dir), "SysTime.ini") << "a temporary file was left behind";
    }
}

namespace {

const SaveFault* active = nullptr;
int calls = 0;

// True when this call of step is the one to fail; errno is then set.
bool failsNow(SaveFault::Step step) {
    // The order of the tests matters: ++calls is reached only by calls of the armed step, so other
    // operations do not move the count. With nth 2 the first call makes it 1 and passes, the
    // second makes it 2 and fails, and later ones pass again.
    if (active == nullptr || active->step != step || ++calls != active->nth) return false;
    errno = active->error;
    return true;
}

const profile::FileOps& system() { return profile::systemFileOps(); }

// Writes the first half of the pieces' bytes, as a write cut short does.
ssize_t writeHalf(int fd, const iovec* pieces, int count, off_t offset) {
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
    std::vector<iovec> half;
    // Half is rounded down but is at least one byte when there is one: 5 gives 2, and 1 gives 1.
    // half.size() is also the index of the next piece. Pieces of 3 and 7 bytes make left 5, so the
    // first goes in whole and 2 bytes of the second follow.
    for (std::size_t left = total > 1 ? total / 2 : total; left > 0 && int(half.size()) < count;) {
        const iovec& piece = pieces[half.size()];
        half.push_back({piece.iov_base, std::min(left, piece.iov_len)});
        left -= half.back().iov_len;
    }
    return system().writeAt(fd, half.data(), int(half.size()), offset);
}

const profile::FileOps kFaultyOps{
    .mkdir =
        [](const char* path, mode_t mode) {
            return failsNow(SaveFault::CreateDirectory) ? -1 : system().mkdir(path, mode);
        },
    .openAt =
        [](int dirFd, const char* name, int flags, mode_t mode) {
            return failsNow(SaveFault::OpenFile) ? -1 : system().openAt(dirFd, name, flags, mode);
        },
    .createAt =
        [](int dirFd, const char* name, mode_t mode) {
            return failsNow(SaveFault::CreateTemporary) ? -1 : system().createAt(dirFd, name, mode);
        },
    .fchown =
        [](int fd, uid_t owner, gid_t group) {
            return failsNow(SaveFault::KeepOwner) ? -1 : system().fchown(fd, owner, group);
        },
    .fchmod = [](int fd,
                 mode_t mode) { return failsNow(SaveFault::SetMode) ? -1 : system().fchmod(fd, mode); },
    .setAttribute =
        [](int fd, const char* name, const void* value, size_t size) {
            return failsNow(SaveFault::SetAttribute) ? -1 : system().setAttribute(fd, name, value, size);
        },
    .removeAttribute =
        [](int fd, const char* name) {
            return failsNow(SaveFault::RemoveAttribute) ? -1 : system().removeAttribute(fd, name);
        },
    .setFlags = [](int fd,
                   int flags) { return failsNow(SaveFault::SetFlags) ? -1 : system().setFlags(fd, flags); },
    .writeAt = [](int fd, const iovec* pieces, int count, off_t offset) -> ssize_t {
        if (failsNow(SaveFault::Write)) return -1;
        // Every call that does not fail is cut in half while this step is armed. With nth 2 the
        // first call writes half and returns that smaller count, and the call for the rest fails.
        if (active != nullptr && active->step == SaveFault::ShortWrite) {
            if (failsNow(SaveFault::ShortWrite)) return -1;
            return writeHalf(fd, pieces, count, offset);
        }
        return system().writeAt(fd, pieces, count, offset);
    },
    .truncate = [](int fd,
                   off_t size) { return failsNow(SaveFault::Truncate) ? -1 : system().truncate(fd, size); },
    .allocate =
        [](int fd, int mode, off_t offset, off_t length) {
            return failsNow(SaveFault::Reserve) ? -1 : system().allocate(fd, mode, offset, length);
        },
    .fsync =
        [](int fd) {
            // At most one of the three matches the armed step, so an fsync is counted once at
            // most. What fd refers to is not looked at; nth alone picks the call.
            return failsNow(SaveFault::FlushNewDirectory) || failsNow(SaveFault::FlushFile) ||
                           failsNow(SaveFault::FlushDirectory)
                       ? -1
                       : system().fsync(fd);
        },
    .close =
        [](int fd) {
            // A failing close still releases the descriptor, as close(2) does.
            const int closed = system().close(fd);
            // Asked after the real close, so that the errno set here is the one the caller sees.
            return failsNow(SaveFault::CloseFile) ? -1 : closed;
        },
    .renameAt =
        [](int fromDir, const char* from, int toDir, const char* to) {
            return failsNow(SaveFault::Rename) ? -1 : system().renameAt(fromDir, from, toDir, to);
        },
    .lock = [](int fd,
               int operation) { return failsNow(SaveFault::Lock) ? -1 : system().lock(fd, operation); },
};

}  // namespace

// The count starts again at 0, so nth counts from this object's construction and not from an
// earlier fault.
InjectedFault::InjectedFault(const SaveFault& fault) : ops_(kFaultyOps) {
    active = &fault;
    calls = 0;
}

InjectedFault::~InjectedFault() { active = nullptr; }
