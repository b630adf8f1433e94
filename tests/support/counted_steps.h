#pragma once

#include "support/scoped_file_ops.h"

// Calls a function before each call of the store's file operations, the steps of a save,
// with the step's number (from 1) and the operation's name, for the life of the object.
// Kills and signals placed through it land at the step they mean.
class CountedSteps {
public:
    using AtStep = void (*)(int step, const char* operation);
    explicit CountedSteps(AtStep atStep);
    ~CountedSteps();
    CountedSteps(const CountedSteps&) = delete;
    CountedSteps& operator=(const CountedSteps&) = delete;

private:
    ScopedFileOps ops_;
};
