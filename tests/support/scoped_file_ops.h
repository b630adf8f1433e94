#pragma once

#include "profile/file_ops.h"

// Replaces the store's file operations for the life of the object: the system's own come
// back when it ends, also when a failed assertion leaves the test early.
class ScopedFileOps {
public:
    explicit ScopedFileOps(const profile::FileOps& ops = profile::systemFileOps()) {
        profile::fileOps() = ops;
    }
    ~ScopedFileOps() { profile::fileOps() = profile::systemFileOps(); }
    ScopedFileOps(const ScopedFileOps&) = delete;
    ScopedFileOps& operator=(const ScopedFileOps&) = delete;

    // The operations in use, to replace one of them.
    profile::FileOps* operator->() const { return &profile::fileOps(); }
};
