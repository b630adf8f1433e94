#pragma once

#include <new>
#include <typeinfo>

// The error raised when memory runs out.
class EOutOfMemory : public std::bad_alloc {
public:
    const char* what() const noexcept override;
};

// Makes every failed allocation raise EOutOfMemory. Its message is prepared here, while
// memory can still be had.
void raiseOutOfMemoryOnFailedAllocation();

// An object that is being thrown, as the C++ run-time's __cxa_throw takes it.
struct ThrownObject {
    void* object;
    std::type_info* type;
    void (*destroy)(void*);
};

// Qt's containers raise a plain std::bad_alloc of their own when an allocation fails,
// past the new handler: once failed allocations raise EOutOfMemory, such an error is
// freed and an EOutOfMemory is thrown in its place. Any other object is thrown as it is.
ThrownObject asOutOfMemory(ThrownObject thrown) noexcept;
