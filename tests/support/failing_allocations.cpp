// The global allocation functions, replaced so that a test can make large allocations
// fail. In a file of their own: where a test's code sees their bodies, the compiler
// mistakes the free of what this operator new returned for a mismatch.
#include "support/failing_allocations.h"

#include <cstdlib>
#include <new>

bool failLargeAllocations = false;

void* operator new(std::size_t size) {
    if (failLargeAllocations && size >= (512u << 10)) throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The forms that return null, which GoogleTest 1.15 uses: replaced too, so that all that
// the replaced delete frees came from malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
