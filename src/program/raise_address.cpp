#include "program/raise_address.h"

#include <dlfcn.h>
#include <unwind.h>

#include <cstdlib>
#include <new>
#include <typeinfo>

#include "program/out_of_memory.h"

// Bounds of the executable's code, from the linker.
extern "C" char __executable_start;
extern "C" char etext;

namespace {

thread_local std::uintptr_t raiseOffset = 0;  // each thread's own: its throws are its own

// Stops at the first frame, past __cxa_throw itself, whose code is the program's. A
// failed allocation raises in the new handler, which is the same for every allocation:
// its frame is passed over, so that the place is that of the code that asked for the
// memory.
_Unwind_Reason_Code findRaisingFrame(_Unwind_Context* context, void* framesSeen) {
    const auto ip = std::uintptr_t(_Unwind_GetIP(context));
    if ((*static_cast<int*>(framesSeen))++ == 0) return _URC_NO_REASON;
    const auto begin = std::uintptr_t(&__executable_start);
    if (ip < begin || ip >= std::uintptr_t(&etext)) return _URC_NO_REASON;
    if (_Unwind_GetRegionStart(context) == reinterpret_cast<std::uintptr_t>(std::get_new_handler()))
        return _URC_NO_REASON;
    raiseOffset = ip - begin;
    return _URC_END_OF_STACK;
}

}  // namespace

std::uintptr_t lastRaiseOffset() { return raiseOffset; }

// Stands before the C++ run-time's own __cxa_throw: notes where the error is raised,
// then throws it as usual (a failed allocation of Qt's as the program's EOutOfMemory). By the time a catch
// block runs, the raising frames are gone, and an error class of our own could not note it for the standard
// errors that the run-time and Qt raise; so every throw passes here. This assumes that the run-time is a
// shared library that the executable's own definition interposes on (dlsym finds the
// run-time's one next), and that all of the program's code is in the executable, between
// __executable_start and etext. Without the run-time's __cxa_throw nothing can be
// raised, and the program aborts as for an error that no one handles.
extern "C" [[noreturn]] void __cxa_throw(void* thrown, std::type_info* type, void (*destroy)(void*)) {
    using Throw = void (*)(void*, std::type_info*, void (*)(void*));
    static const auto runtimeThrow = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (runtimeThrow == nullptr) std::abort();
    raiseOffset = 0;
    int framesSeen = 0;
    _Unwind_Backtrace(findRaisingFrame, &framesSeen);
    const ThrownObject raised = asOutOfMemory({thrown, type, destroy});
    runtimeThrow(raised.object, raised.type, raised.destroy);
    __builtin_unreachable();
}
