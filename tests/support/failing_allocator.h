// An allocator that fails on request, for the programs that link
// failing_allocator.cpp: it replaces the global operator new and delete of
// the whole program, so link it only into a program of its own.
#pragma once

namespace support {

// Returns nothing.  From now on the allocation numbered n (counted from 1)
// throws std::bad_alloc, as running out of memory would, and every later
// one succeeds; n = 0 lets every allocation succeed.
void FailAllocation(long n);

}  // namespace support
