// Where the run takes its heap blocks from: the stored lines and the line
// buffer, bytes that need no alignment.  Swapped in tests and fuzzers to
// run out of memory on purpose.
#ifndef SORT_MEMORY_ALLOCATOR_H
#define SORT_MEMORY_ALLOCATOR_H

#include <cstddef>

struct RunAllocator {
  void* (*allocate)(std::size_t size, void* context);  // null when out of memory
  void (*release)(void* block, void* context);
  void* context;
};

#endif  // SORT_MEMORY_ALLOCATOR_H
