#include "program/out_of_memory.h"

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
