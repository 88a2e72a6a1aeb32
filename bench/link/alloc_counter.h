// The number of heap allocations the process has made so far.
#pragma once

#include <cstdint>

uint64_t AllocationCount();
