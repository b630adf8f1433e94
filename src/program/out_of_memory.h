#pragma once

#include <new>

// The error raised when memory runs out.
class EOutOfMemory : public std::bad_alloc {
public:
    const char* what() const noexcept override;
};

// Makes every failed allocation raise EOutOfMemory. Its message is prepared here, while
// memory can still be had.
void raiseOutOfMemoryOnFailedAllocation();
