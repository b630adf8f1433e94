#pragma once

// While set, every allocation of 512 KiB or more fails, as when memory has run out. The
// binary that links failing_allocations.cpp has its global allocation functions
// replaced for this.
extern bool failLargeAllocations;
