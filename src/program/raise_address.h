#pragma once

#include <cstdint>

// The offset into the program's code of the last place that raised an error in this
// thread, or 0 when none is known. Every throw records it, on its way through __cxa_throw.
std::uintptr_t lastRaiseOffset();
