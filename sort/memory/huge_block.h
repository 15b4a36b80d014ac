// One block of 2 MiB for the memory that a long run touches most, which the
// kernel is asked to make one huge page.  Each page of memory first touched
// costs a fault in the kernel, some 3 µs on a virtual machine; a huge page
// is cleared at once, in a fraction of the time of its 512 small ones.
//
// The sort's tables lie at the start of the block, in its first
// kHugeFront bytes; the heap's chunks are cut from its end down; the sort
// keys of a pass may take what lies between.  Not for use from two threads
// at once.
#ifndef SORT_MEMORY_HUGE_BLOCK_H
#define SORT_MEMORY_HUGE_BLOCK_H

#include <cstddef>

inline constexpr std::size_t kHugeBlockSize = std::size_t{2} << 20;
// Bytes at the start of the block for the sort's tables.
inline constexpr std::size_t kHugeFront = std::size_t{896} << 10;

// Returns the block, mapped on the first call that asks to map it; null
// when map is false and it is not mapped yet, or when it cannot be mapped.
char* HugeBlock(bool map);

// Returns nothing; tells that the lines of the run will take more of the
// heap's chunks than it takes from malloc before the block: the heap then
// takes the block from its first chunk on (HugeBlockExpected).
void ExpectHugeBlock();

// Returns true once ExpectHugeBlock has been called.
bool HugeBlockExpected();

// Returns a chunk of size bytes, the same size on every call, from the end
// of the block down, or one given back; null when the block is not mapped,
// or when one more would leave the part between (HugeMiddle) smaller than
// a quarter of the block.
void* TakeHugeChunk(std::size_t size);

// Returns nothing; takes back a chunk that TakeHugeChunk handed out.
void GiveBackHugeChunk(void* chunk);

// Returns true when p lies in the block.
bool InHugeBlock(const void* p);

// Returns the start of what lies between the front and the lowest chunk
// handed out so far, with its size in size; null, with size 0, when the
// block is not mapped.
char* HugeMiddle(std::size_t& size);

#endif  // SORT_MEMORY_HUGE_BLOCK_H
