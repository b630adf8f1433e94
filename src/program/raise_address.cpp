#include "program/raise_address.h"

#include <dlfcn.h>
#include <unwind.h>

#include <typeinfo>

// Bounds of the executable's code, from the linker.
extern "C" char __executable_start;
extern "C" char etext;

namespace {

std::uintptr_t raiseOffset = 0;

// Stops at the first frame, past __cxa_throw itself, whose code is the program's.
_Unwind_Reason_Code findRaisingFrame(_Unwind_Context* context, void* framesSeen) {
    const auto ip = std::uintptr_t(_Unwind_GetIP(context));
    if ((*static_cast<int*>(framesSeen))++ == 0) return _URC_NO_REASON;
    const auto begin = std::uintptr_t(&__executable_start);
    if (ip < begin || ip >= std::uintptr_t(&etext)) return _URC_NO_REASON;
    raiseOffset = ip - begin;
    return _URC_END_OF_STACK;
}

}  // namespace

std::uintptr_t lastRaiseOffset() { return raiseOffset; }

// Stands before the C++ run-time's own __cxa_throw: notes where the error is raised,
// then throws it as usual.
extern "C" [[noreturn]] void __cxa_throw(void* thrown, std::type_info* type, void (*destroy)(void*)) {
    using Throw = void (*)(void*, std::type_info*, void (*)(void*));
    static const auto runtimeThrow = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
    raiseOffset = 0;
    int framesSeen = 0;
    _Unwind_Backtrace(findRaisingFrame, &framesSeen);
    runtimeThrow(thrown, type, destroy);
    __builtin_unreachable();
}
