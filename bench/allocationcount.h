#pragma once

// Heap allocations made by the process so far. Linking this in makes every malloc, calloc and
// realloc count, C++ and Qt alike.
long heapAllocations();
// Those made by the calling thread so far.
long threadHeapAllocations();
