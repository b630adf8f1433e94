// A save keeps the file what it is. It replaces the file by rename where the replacement
// can be the same file to everyone, and otherwise rewrites it in place:
//
//   the settings file                                            saved by
//   regular, one link, no mount point, in a directory the saver   rename
//     may write, its owner, group, mode and every extended
//     attribute (ACLs too) carried over to the replacement
//   a second hard link                                            in place
//   a mount point (a file bind-mounted into the directory)        in place
//   in a directory the saver may not write                        in place
//   owner or group that the saver cannot give (fchown fails)      in place
//   a mode that cannot be set (fchmod fails, as ENOSYS on FAT)    in place
//   an extended attribute that cannot be set                      in place
//
// The rows that need another user are in save_permissions_test.cpp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "profile/file_ops.h"
#include "profile/profile.h"
#include "support/case_name.h"
#include "support/child_process.h"
#include "support/config_home.h"
#include "support/failing_allocations.h"
#include "support/file_faults.h"
#include "year_store/year_store.h"

namespace fs = std::filesystem;

namespace {

using KeptFile = ConfigHomeTest;

const std::string kOld = "; corrector\n[Clock]\nZone=1\n[SystemTime]\nYear=2011\n[Other]\nA=b\n";
const std::string kNew = "; corrector\n[Clock]\nZone=1\n[SystemTime]\nYear=2012\n[Other]\nA=b\n";

// The output of a command, or nothing when it fails.
std::optional<std::string> output(const std::string& command) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string text;
    char chunk[256];
    while (const std::size_t n = fread(chunk, 1, sizeof chunk, pipe)) text.append(chunk, n);
    return pclose(pipe) == 0 ? std::optional(text) : std::nullopt;
}

TEST_F(KeptFile, AclAndAttributesAreKeptExactly) {
    const fs::path file = path("SysTime.ini");
    writeFile(file, kOld);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    if (!output("setfacl -m u:65534:r " + file.string()))
        GTEST_SKIP() << "the file system refuses ACLs (setfacl failed)";
    if (setxattr(file.c_str(), "user.origin", "corrector", 9, 0) != 0)
        GTEST_SKIP() << "the file system refuses user attributes: " << std::strerror(errno);
    const auto acl = output("getfacl -n --absolute-names " + file.string());
    const auto attributes = output("getfattr -d -m - --absolute-names " + file.string());
    ASSERT_TRUE(acl && attributes);
    const ino_t before = inodeOf(file);

    SaveYear(2012);

    EXPECT_EQ(fileContent(file), kNew);
    EXPECT_EQ(output("getfacl -n --absolute-names " + file.string()), acl) << "the ACL or the mode changed";
    EXPECT_EQ(output("getfattr -d -m - --absolute-names " + file.string()), attributes);
    EXPECT_NE(inodeOf(file), before) << "replaced by rename: everything could be carried over";
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
}

TEST_F(KeptFile, HardLinkedFileStaysOneFile) {
    writeFile(path("SysTime.ini"), kOld);
    fs::create_hard_link(path("SysTime.ini"), path("link.ini"));
    const ino_t before = inodeOf(path("SysTime.ini"));
    SaveYear(2012);
    EXPECT_EQ(fileContent(path("SysTime.ini")), kNew);
    EXPECT_EQ(fileContent(path("link.ini")), kNew) << "the links parted";
    EXPECT_EQ(inodeOf(path("SysTime.ini")), before);
    EXPECT_EQ(fs::hard_link_count(path("SysTime.ini")), 2u);
    SaveYear(987654);  // longer: the rest of the file moves
    EXPECT_EQ(fileContent(path("link.ini")),
              "; corrector\n[Clock]\nZone=1\n[SystemTime]\nYear=987654\n[Other]\nA=b\n");
    SaveYear(7);  // shorter: the file is truncated
    EXPECT_EQ(fileContent(path("link.ini")),
              "; corrector\n[Clock]\nZone=1\n[SystemTime]\nYear=7\n[Other]\nA=b\n");
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini link.ini");
}

// A file of several pieces with the value between them, replaced (one link) and rewritten
// in place (two links), by a longer, a shorter and an equally long year: the bytes after
// the value are copied, or moved, piece by piece to their new place.
TEST_F(KeptFile, ValueBetweenPiecesOfALargeFileIsSavedEitherWay) {
    std::string head, tail;
    while (head.size() < (3u << 19)) head += "; a comment before the year\n";
    for (int i = 0; tail.size() < (5u << 19); ++i) tail += "[Section" + std::to_string(i) + "]\nKey=value\n";
    for (const bool linked : {false, true}) {
        writeFile(path("SysTime.ini"), head + "[SystemTime]\nYear=2011\n" + tail);
        if (linked) fs::create_hard_link(path("SysTime.ini"), path("link.ini"));
        const ino_t before = inodeOf(path("SysTime.ini"));
        for (const std::int32_t year : {2147483647, 7, 2012, 2013}) {
            SaveYear(year);
            const std::string expected = head + "[SystemTime]\nYear=" + std::to_string(year) + "\n" + tail;
            EXPECT_TRUE(fileContent(path("SysTime.ini")) == expected) << linked << " " << year;
            if (linked) {
                EXPECT_TRUE(fileContent(path("link.ini")) == expected) << "the links parted";
            }
        }
        if (linked) {
            EXPECT_EQ(inodeOf(path("SysTime.ini")), before) << "not rewritten in place";
        }
        EXPECT_EQ(listDirectory(dir()), linked ? "SysTime.ini link.ini" : "SysTime.ini");
        fs::remove(path("link.ini"));
    }
}

TEST_F(KeptFile, BindMountedFileIsSavedIntoTheMountedFile) {
    const fs::path outside = path("shared");
    fs::create_directory(outside);
    writeFile(outside / "settings.ini", kOld);
    writeFile(path("SysTime.ini"), "");
    if (mount((outside / "settings.ini").c_str(), path("SysTime.ini").c_str(), nullptr, MS_BIND, nullptr) !=
        0)
        GTEST_SKIP() << "mount refused: " << std::strerror(errno);
    std::string error;
    try {
        SaveYear(2012);
    } catch (const EIniFileException& e) {
        error = e.what();
    }
    const std::optional<std::string> seen = fileContent(path("SysTime.ini"));
    umount2(path("SysTime.ini").c_str(), MNT_DETACH);
    EXPECT_EQ(error, "");
    EXPECT_EQ(seen, kNew);
    EXPECT_EQ(fileContent(outside / "settings.ini"), kNew);
}

// A save step that fails where a replacement would need it: the save rewrites the file
// in place instead, and it keeps its mode.
class UnkeptByRename : public ConfigHomeTest, public ::testing::WithParamInterface<SaveFault> {};

const SaveFault kUnkeptByRename[] = {
    {"temporary_not_creatable", SaveFault::CreateTemporary, EACCES},
    {"owner_not_keepable", SaveFault::KeepOwner, EPERM},
    {"mode_not_settable", SaveFault::SetMode, EPERM},
    {"no_chmod_on_the_file_system", SaveFault::SetMode, ENOSYS},
    {"attribute_not_settable", SaveFault::SetAttribute, ENOTSUP},
};

TEST_P(UnkeptByRename, SavesInPlace) {
    const fs::path file = path("SysTime.ini");
    writeFile(file, kOld);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    if (GetParam().step == SaveFault::SetAttribute && setxattr(file.c_str(), "user.origin", "x", 1, 0) != 0)
        GTEST_SKIP() << "the file system refuses user attributes";
    const ino_t before = inodeOf(file);
    for (const int year : {2012, 2013}) {  // and again: the file stays savable
        InjectedFault fault(GetParam());
        SaveYear(year);
    }
    EXPECT_EQ(fileContent(file), "; corrector\n[Clock]\nZone=1\n[SystemTime]\nYear=2013\n[Other]\nA=b\n");
    EXPECT_EQ(inodeOf(file), before);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini") << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Faults, UnkeptByRename, ::testing::ValuesIn(kUnkeptByRename),
                         [](const auto& info) { return std::string(info.param.name); });

// Each step of an in-place save failing, on a hard-linked file: the write error, and
// what the file then holds.
struct InPlaceFault {
    SaveFault fault;
    int year;
    std::string left;  // the file after the failed save
};

void PrintTo(const InPlaceFault& c, std::ostream* out) { *out << c.fault.name; }

const std::string kHead = "; corrector\n[Clock]\nZone=1\n[SystemTime]\nYear=";

const InPlaceFault kInPlaceFaults[] = {
    // Nothing was written, or the room taken at the end was given back: the old file.
    {{"lock_not_available", SaveFault::Lock, ENOLCK}, 20123, kOld},
    {{"write_error", SaveFault::Write, EIO}, 20123, kOld},
    {{"disk_full", SaveFault::Write, ENOSPC}, 20123, kOld},
    {{"no_room_to_reserve", SaveFault::Reserve, ENOSPC}, 20123, kOld},
    {{"room_not_flushed", SaveFault::FlushFile, EIO}, 20123, kOld},
    // The room (a blank at the end) was taken, then the first half of the new bytes from
    // the value on was written over the old ones.
    {{"short_write_then_disk_full", SaveFault::ShortWrite, ENOSPC, 3},
     20123,
     kHead + "20123\n[Ot" + "er]\nA=b\n "},
    // All was written and the dropped end blanked, but the file kept its old length.
    {{"truncate_fails", SaveFault::Truncate, EIO}, 7, kHead + "7\n[Other]\nA=b\n" + "   "},
    // All was written, but not flushed: the new content, which a crash may lose.
    {{"file_flush_fails", SaveFault::FlushFile, EIO, 2}, 20123, kHead + "20123\n[Other]\nA=b\n"},
};

class InPlaceFailure : public ConfigHomeTest, public ::testing::WithParamInterface<InPlaceFault> {};

TEST_P(InPlaceFailure, RaisesTheWriteError) {
    const InPlaceFault& c = GetParam();
    writeFile(path("SysTime.ini"), kOld);
    fs::create_hard_link(path("SysTime.ini"), path("link.ini"));
    {
        InjectedFault fault(c.fault);
        try {
            SaveYear(c.year);
            FAIL() << "the save succeeded";
        } catch (const EIniFileException& error) {
            EXPECT_STREQ(error.what(), "Unable to write to SysTime.ini");
            EXPECT_EQ(error.cause(), std::error_code(c.fault.error, std::generic_category()));
        }
    }
    EXPECT_EQ(fileContent(path("link.ini")), c.left);
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini link.ini");
    SaveYear(2014);
    EXPECT_EQ(LoadYear(), 2014);
    EXPECT_EQ(fileContent(path("link.ini")), fileContent(path("SysTime.ini")));
}

INSTANTIATE_TEST_SUITE_P(EachStep, InPlaceFailure, ::testing::ValuesIn(kInPlaceFaults),
                         [](const auto& info) { return std::string(info.param.fault.name); });

// A process killed during an in-place save that lengthens a large file. No journal
// protects it: the room is taken by a blank at the end, then the bytes after the value
// move from the last piece back, so the kill leaves the file one byte longer, the pieces
// moved so far in their new place, the bytes before them as they were, and the one byte
// where the moved part begins twice. The old year is still read.
TEST_F(KeptFile, KillDuringInPlaceSaveLeavesThePiecesMovedSoFar) {
    std::string old = "[SystemTime]\nYear=2011\n";
    for (int i = 0; old.size() < (4u << 20); ++i) old += "[Section" + std::to_string(i) + "]\nKey=value\n";
    writeFile(path("SysTime.ini"), old);
    fs::create_hard_link(path("SysTime.ini"), path("link.ini"));
    constexpr std::size_t kPiece = 1 << 20;  // the store's
    constexpr int kWritesBeforeKill = 2;
    const int status = runInChild([] {
        static int writes = 0;
        const ScopedFileOps ops;
        ops->writeAt = [](int fd, const iovec* pieces, int count, off_t offset) {
            if (++writes > kWritesBeforeKill) raise(SIGKILL);
            return profile::systemFileOps().writeAt(fd, pieces, count, offset);
        };
        SaveYear(20111);
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << describeStatus(status);
    // The pieces are counted from the value's end; the first write is the blank.
    const std::size_t valueEnd = old.find("2011") + 4;
    const std::size_t movedFrom = valueEnd + (old.size() - valueEnd - 1) / kPiece * kPiece;
    const std::string left = old.substr(0, movedFrom + 1) + old.substr(movedFrom);
    const std::optional<std::string> now = fileContent(path("link.ini"));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->size(), old.size() + 1);
    EXPECT_TRUE(*now == left) << "not the old head and the moved tail";
    EXPECT_EQ(LoadYear(), 2011);
    SaveYear(2012);  // a later save works on what is left
    EXPECT_EQ(LoadYear(), 2012);
}

TEST_F(KeptFile, NameInOtherCaseIsReadAndSavedUnderItsName) {
    writeFile(path("SYSTIME.INI"), "[SYSTEMTIME]\r\nYEAR=2011\r\n");
    EXPECT_EQ(LoadYear(), 2011);
    SaveYear(2012);
    EXPECT_EQ(listDirectory(dir()), "SYSTIME.INI") << "a second file was made";
    EXPECT_EQ(fileContent(path("SYSTIME.INI")), "[SYSTEMTIME]\r\nYEAR=2012\r\n");
}

TEST_F(KeptFile, FirstNameInByteOrderOfThoseInOtherCaseIsUsed) {
    writeFile(path("systime.ini"), "[SystemTime]\nYear=2001\n");
    writeFile(path("SYSTIME.INI"), "[SystemTime]\nYear=2002\n");
    writeFile(path("SysTime.ini.bak"), "[SystemTime]\nYear=2004\n");
    EXPECT_EQ(LoadYear(), 2002);
    SaveYear(2012);
    EXPECT_EQ(fileContent(path("SYSTIME.INI")), "[SystemTime]\nYear=2012\n");
    EXPECT_EQ(fileContent(path("systime.ini")), "[SystemTime]\nYear=2001\n");
}

TEST_F(KeptFile, ExactNameWinsAndANewFileGetsIt) {
    writeFile(path("SYSTIME.INI"), "[SystemTime]\nYear=2002\n");
    writeFile(path("SysTime.ini"), "[SystemTime]\nYear=2001\n");
    EXPECT_EQ(LoadYear(), 2001);
    SaveYear(2012);
    EXPECT_EQ(fileContent(path("SYSTIME.INI")), "[SystemTime]\nYear=2002\n");
    fs::remove(path("SYSTIME.INI"));
    fs::remove(path("SysTime.ini"));
    writeFile(path("SysTime.ini.old"), "");
    SaveYear(2013);
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini SysTime.ini.old");
}

// The directory's flush after the rename fails, and putting the old file back fails
// too: the save reports the flush error, and the file holds the new content, as the
// store's contract says.
int directoryFlushes = 0;
int renames = 0;

TEST_F(KeptFile, FailedUndoLeavesTheNewContentAndReportsTheFlushError) {
    writeFile(path("SysTime.ini"), kOld);
    directoryFlushes = renames = 0;
    const ScopedFileOps ops;
    ops->fsync = [](int fd) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && ++directoryFlushes == 1) {
            errno = EIO;
            return -1;
        }
        return profile::systemFileOps().fsync(fd);
    };
    ops->renameAt = [](int fromDir, const char* from, int toDir, const char* to) {
        if (++renames == 2) {  // the undo's
            errno = EIO;
            return -1;
        }
        return profile::systemFileOps().renameAt(fromDir, from, toDir, to);
    };
    std::error_code cause;
    try {
        SaveYear(2012);
    } catch (const EIniFileException& error) {
        cause = error.cause();
    }
    EXPECT_EQ(cause, std::errc::io_error);
    EXPECT_EQ(fileContent(path("SysTime.ini")), kNew);
    EXPECT_EQ(renames, 2) << "no undo was tried";
    EXPECT_EQ(listDirectory(dir()), "SysTime.ini");
}

// The peak resident memory of this process, from /proc/self/status, in bytes.
std::size_t peakMemory() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
    return 0;
}

// A sparse file of size bytes that ends with tail: no disk is used for the rest.
void writeSparse(const fs::path& path, std::uint64_t size, const std::string& tail) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), off_t(size - tail.size())), ssize_t(tail.size()));
    close(fd);
}

// Memory that a read and a save may add to the process's peak, whatever the file's size.
constexpr std::size_t kMemoryMargin = std::size_t(100) << 20;

// In a child process, so that its peak memory is its own: LoadYear gives loaded, a save
// of 2012 reads back, and the peak grew by less than kMemoryMargin.
void expectReadAndSavedInBoundedMemory(int loaded) {
    const int status = runInChild([loaded] {
        const std::size_t before = peakMemory();
        if (LoadYear() != loaded) return 1;
        SaveYear(2012);
        if (LoadYear() != 2012) return 2;
        const std::size_t grown = peakMemory() - before;
        std::cout << "reading and saving grew the peak memory by " << (grown >> 10) << " KiB\n";
        return grown < kMemoryMargin ? 0 : 3;
    });
    EXPECT_EQ(exitCode(status), 0) << describeStatus(status)
                                   << "; 1: wrong year read, 2: the save did not read back, 3: memory grew";
}

TEST_F(KeptFile, HugeSparseFileIsReadAndSavedInBoundedMemory) {
    constexpr std::uint64_t kSize = std::uint64_t(4) << 30;
    writeSparse(path("SysTime.ini"), kSize, "\n[SystemTime]\nYear=2011\n");
    expectReadAndSavedInBoundedMemory(2011);
    struct stat st {};
    ASSERT_EQ(stat(path("SysTime.ini").c_str(), &st), 0);
    EXPECT_EQ(std::uint64_t(st.st_size), kSize);
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "the holes were filled";
}

TEST_F(KeptFile, VeryLargeFileWithoutTheYearReadsAsTheDefaultAndIsSaved) {
    constexpr std::uint64_t kSize = std::uint64_t(50) << 30;
    writeSparse(path("SysTime.ini"), kSize, "\n[Other]\nA=b\n");
    expectReadAndSavedInBoundedMemory(2003);
    EXPECT_EQ(fs::file_size(path("SysTime.ini")), kSize + std::string("[SystemTime]\nYear=2012\n").size());
}

// A sparse file with a second link, rewritten in place by a save that moves its tail:
// the holes stay holes and the data between them moves with the tail.
struct SparseInPlaceCase {
    const char* name;
    const char* year;  // the old value, longer or shorter than "2024"
};

void PrintTo(const SparseInPlaceCase& c, std::ostream* out) { *out << c.name; }

const SparseInPlaceCase kSparseInPlaceCases[] = {{"growing", "1"}, {"shrinking", "002003"}};

class SparseInPlace : public ConfigHomeTest, public ::testing::WithParamInterface<SparseInPlaceCase> {};

TEST_P(SparseInPlace, KeepsTheHoles) {
    constexpr std::uint64_t kSize = std::uint64_t(256) << 20;
    const std::string head = std::string("[SystemTime]\nYear=") + GetParam().year + "\n";
    const std::string middle = "\n[Middle]\nM=n\n";
    writeSparse(path("SysTime.ini"), kSize, "\n[Other]\nA=b\n");
    {
        const int fd = open(path("SysTime.ini").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
        ASSERT_EQ(pwrite(fd, middle.data(), middle.size(), off_t(kSize / 2)), ssize_t(middle.size()));
        close(fd);
    }
    fs::create_hard_link(path("SysTime.ini"), path("link.ini"));
    struct stat before {};
    ASSERT_EQ(stat(path("SysTime.ini").c_str(), &before), 0);
    SaveYear(2024);
    struct stat after {};
    ASSERT_EQ(stat(path("SysTime.ini").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(std::uint64_t(after.st_size), kSize - std::strlen(GetParam().year) + 4);
    EXPECT_LT(after.st_blocks, before.st_blocks + 256)
        << "the holes were filled: " << before.st_blocks << " blocks before, " << after.st_blocks << " after";
    EXPECT_EQ(LoadYear(), 2024);
    EXPECT_EQ(profile::readValue(kYearFileName, "Middle", "M"), "n");
    EXPECT_EQ(profile::readValue(kYearFileName, "Other", "A"), "b");
}

INSTANTIATE_TEST_SUITE_P(Cases, SparseInPlace, ::testing::ValuesIn(kSparseInPlaceCases), kByCaseName);

TEST_F(KeptFile, NoMemoryForAPieceReadsAsTheDefaultAndFailsTheSaveWithTheWriteError) {
    std::string large = "[SystemTime]\nYear=2011\n";
    while (large.size() < (4u << 20)) large += "; padding that makes the file larger than a piece\n";
    writeFile(path("SysTime.ini"), large);
    failLargeAllocations = true;
    const std::int32_t loaded = LoadYear();
    std::error_code cause;
    try {
        SaveYear(2012);
    } catch (const EIniFileException& error) {
        cause = error.cause();
    }
    failLargeAllocations = false;
    EXPECT_EQ(loaded, 2003);
    EXPECT_EQ(cause, std::errc::not_enough_memory);
    EXPECT_EQ(fileContent(path("SysTime.ini")), large);
    EXPECT_EQ(LoadYear(), 2011);
}

}  // namespace
