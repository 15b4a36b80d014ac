#include "tests/support/failing_allocator.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

long gAllocationsLeft = 0;  // while positive, the allocation that brings it to 0 fails

void* Allocate(std::size_t size) {
  if (gAllocationsLeft > 0 && --gAllocationsLeft == 0) return nullptr;
  return std::malloc(size ? size : 1);
}

}  // namespace

namespace support {

void FailAllocation(long n) { gAllocationsLeft = n; }

}  // namespace support

// Every form, so that whatever the program (or the fuzzing engine) takes
// with one it gives back with its pair: all come from malloc.  None is
// inlined, so that a tool that puts its own allocator in their place
// (valgrind) finds every call to them.
#define TALVEK_REPLACED [[gnu::noinline]]
TALVEK_REPLACED void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
TALVEK_REPLACED void* operator new[](std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
TALVEK_REPLACED void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
TALVEK_REPLACED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
TALVEK_REPLACED void operator delete(void* p) noexcept { std::free(p); }
TALVEK_REPLACED void operator delete[](void* p) noexcept { std::free(p); }
TALVEK_REPLACED void operator delete(void* p, std::size_t) noexcept { std::free(p); }
TALVEK_REPLACED void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
TALVEK_REPLACED void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
TALVEK_REPLACED void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
