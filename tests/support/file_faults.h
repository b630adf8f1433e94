#pragma once

#include <ostream>
#include <vector>

// One step of a save made to fail, through the store's file operations.
struct SaveFault {
    enum Step {
        CreateDirectory,
        FlushNewDirectory,
        Lock,
        CreateTemporary,
        KeepOwner,
        SetMode,
        Write,
        ShortWrite,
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

// Every step of a save failing, one at a time. The directory-creating faults need the
// profile directory to be missing; the others need it present.
extern const std::vector<SaveFault> kSaveFaults;

// Makes the fault happen in the saves that follow, until destroyed.
class InjectedFault {
public:
    explicit InjectedFault(const SaveFault& fault);
    ~InjectedFault();
    InjectedFault(const InjectedFault&) = delete;
    InjectedFault& operator=(const InjectedFault&) = delete;
};
