#include "program/out_of_memory.h"

#include <cxxabi.h>

#include <string>

#include "window/display_text.h"

namespace {

constexpr char kMessage[] = "Nedostig na memorija";

std::string& message() {
    static std::string text;
    return text;
}

// The new handler. The place that raises is taken as that of the code that asked for
// the memory (see raise_address.cpp).
[[noreturn]] void raiseOutOfMemory() { throw EOutOfMemory(); }

}  // namespace

const char* EOutOfMemory::what() const noexcept { return message().c_str(); }

void raiseOutOfMemoryOnFailedAllocation() {
    message() = toCyrillic(kMessage).toStdString();
    std::set_new_handler(raiseOutOfMemory);
}

ThrownObject asOutOfMemory(ThrownObject thrown) noexcept {
    if (message().empty() || *thrown.type != typeid(std::bad_alloc)) return thrown;
    // The run-time allocates the objects it throws from a reserve when memory is short.
    void* replacement = abi::__cxa_allocate_exception(sizeof(EOutOfMemory));
    new (replacement) EOutOfMemory();
    if (thrown.destroy != nullptr) thrown.destroy(thrown.object);
    abi::__cxa_free_exception(thrown.object);
    return {replacement, const_cast<std::type_info*>(&typeid(EOutOfMemory)),
            [](void* object) { static_cast<EOutOfMemory*>(object)->~EOutOfMemory(); }};
}
