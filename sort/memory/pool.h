// The run's own heap.  The stored lines are small and many, and go all at
// once when a pass ends; a page they take costs more than any work on
// them, so they are cut byte by byte, one right behind the other.
#ifndef SORT_MEMORY_POOL_H
#define SORT_MEMORY_POOL_H

#include "sort/memory/allocator.h"

// Returns the run's own heap over std::malloc and std::free: small blocks
// cut from chunks of 64 KiB one right behind the other, unaligned, a chunk
// freed with its last block, large blocks from malloc each.  Past two
// chunks held at once, chunks come from the huge block where it can be
// mapped, and go back to it.  Not for use
// from two threads at once.
RunAllocator HeapAllocator();

#endif  // SORT_MEMORY_POOL_H
