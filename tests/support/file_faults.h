#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/scoped_file_ops.h"

// One step of a save made to fail, through the store's file operations.
struct SaveFault {
    enum Step {
        CreateDirectory,
        FlushNewDirectory,
        Lock,
        OpenFile,
        CreateTemporary,
        KeepOwner,
        SetMode,
        SetAttribute,
        RemoveAttribute,
        SetFlags,
        Write,
        ShortWrite,
        Reserve,
        Truncate,
        FlushFile,
        CloseFile,
        Rename,
        FlushDirectory
    };
    const char* name;
    Step step;
    int error;    // the errno it fails with
    int nth = 1;  // which call of that step fails, counting from 1

    // True for the steps of creating the profile directory, which must then be missing.
    bool needsMissingDirectory() const { return step == CreateDirectory || step == FlushNewDirectory; }
};

inline void PrintTo(const SaveFault& fault, std::ostream* out) { *out << fault.name; }

// Every step of a save failing, one at a time, whose failure fails the save. (A failure
// to give a replacement the old file's owner, group, mode, attributes or inode flags
// makes the save rewrite the file in place instead.) The directory-creating faults need the profile
// directory to be missing; the others need it present.
extern const std::vector<SaveFault> kSaveFaults;

// Lays out the profile directory, dir, for the fault: for the directory-creating faults,
// XDG_CONFIG_HOME points at the missing dir/missing; for the others dir holds SysTime.ini
// with old as its content.
void prepareForFault(const SaveFault& fault, const std::filesystem::path& dir, const std::string& old);

// Expects, after the failed save, the profile directory as prepareForFault laid it out:
// the missing directory still without a settings file, or SysTime.ini as it was and no
// temporary file beside it.
void expectNothingChanged(const SaveFault& fault, const std::filesystem::path& dir, const std::string& old);

// Makes the fault happen in the saves that follow, until destroyed.
class InjectedFault {
public:
    explicit InjectedFault(const SaveFault& fault);
    ~InjectedFault();
    InjectedFault(const InjectedFault&) = delete;
    InjectedFault& operator=(const InjectedFault&) = delete;

private:
    ScopedFileOps ops_;
};
