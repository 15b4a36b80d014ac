// The run's own heap.  The stored lines are small and many, and go all at
// once when a pass ends; a page they take costs more than any work on
// them, so they are cut byte by byte, one right behind the other.
//
// The small blocks are cut one after the other from chunks taken from
// malloc, or from the huge block (sort/memory/huge_block.h) once two
// chunks from malloc are not enough; a chunk goes back as soon as its last
// block does.  Each block has in front of it how far into its chunk it
// lies, in two bytes (0 for a large block taken from malloc on its own).
// The blocks hold bytes only, the lines and the line buffer, so they are
// cut byte by byte.  Where AddressSanitizer watches, a block has its size
// in front of it too and is aligned as malloc's are: the unused parts of a
// chunk and every released block are poisoned there, so a line that
// overruns its block is still caught.
//
// The run cuts and gives back most of its lines in place (HeapTake,
// HeapGiveBack), with a call only when a chunk begins or ends; the same
// blocks, from the same chunks, as through HeapAllocator().
#ifndef SORT_MEMORY_POOL_H
#define SORT_MEMORY_POOL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sort/memory/allocator.h"

#if defined(__SANITIZE_ADDRESS__)
#define TALVEK_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVEK_POOL_POISON 1
#endif
#endif

namespace pool {

struct Chunk {
  std::size_t live;  // blocks handed out and not yet released
  std::size_t used;  // bytes of the chunk taken, this header included
};
inline constexpr std::size_t kChunkSize = 64 * 1024;
inline constexpr std::size_t kLargestPooled = 1024;
using ChunkOffset = std::uint16_t;
static_assert(kChunkSize - 1 <= UINT16_MAX, "a block's place in its chunk fits its header");
#if defined(TALVEK_POOL_POISON)
inline constexpr bool kPoisoned = true;
inline constexpr std::size_t kAlign = alignof(std::max_align_t);
inline constexpr std::size_t kHeader = 2 * kAlign;  // the offset, the size, and a red zone
#else
inline constexpr bool kPoisoned = false;
inline constexpr std::size_t kAlign = 1;
inline constexpr std::size_t kHeader = sizeof(ChunkOffset);
#endif

extern Chunk* gChunk;  // the chunk new blocks are cut from

// HeapTake cuts blocks byte by byte, as PoolAllocate does where nothing is
// poisoned.
static_assert(kPoisoned || kAlign == 1, "unpoisoned blocks are cut byte by byte");

}  // namespace pool

// The heap's two functions, as HeapAllocator() hands them out.
void* PoolAllocate(std::size_t size, void* context);
void PoolRelease(void* block, void* context);

// Returns nothing; gives back chunk, whose last block has just gone back.
void ReleaseChunk(pool::Chunk* chunk);

// Returns the run's own heap over std::malloc and std::free: small blocks
// cut from chunks of 64 KiB one right behind the other, unaligned, a chunk
// freed with its last block, large blocks from malloc each.  Past two
// chunks held at once, chunks come from the huge block where it can be
// mapped, and go back to it.  Not for use
// from two threads at once.
RunAllocator HeapAllocator();

// Returns true when alloc is the run's own heap, whose blocks HeapTake and
// HeapGiveBack may cut and give back.
inline bool IsHeap(const RunAllocator& alloc) { return alloc.allocate == PoolAllocate; }

// Returns what PoolAllocate(size, nullptr) returns; the block is cut here
// when the chunk has room for it.
[[gnu::always_inline]] inline void* HeapTake(std::size_t size) {
  using namespace pool;
  if constexpr (!kPoisoned) {
    Chunk* const chunk = gChunk;
    const std::size_t need = kHeader + size;
    if (size <= kLargestPooled && chunk != nullptr && chunk->used + need <= kChunkSize) {
      const auto offset = static_cast<ChunkOffset>(chunk->used);
      char* const block = reinterpret_cast<char*>(chunk) + offset;
      chunk->used += need;
      ++chunk->live;
      std::memcpy(block, &offset, sizeof offset);
      return block + kHeader;
    }
  }
  return PoolAllocate(size, nullptr);
}

// Returns nothing; does what PoolRelease(released, nullptr) does, here
// but for a large block and for the chunk that goes with its last block.
[[gnu::always_inline]] inline void HeapGiveBack(void* released) {
  using namespace pool;
  if constexpr (!kPoisoned) {
    char* const block = static_cast<char*>(released) - kHeader;
    ChunkOffset offset;
    std::memcpy(&offset, block, sizeof offset);
    if (offset != 0) {
      auto* const chunk = reinterpret_cast<Chunk*>(block - offset);
      if (--chunk->live == 0) ReleaseChunk(chunk);
      return;
    }
  }
  PoolRelease(released, nullptr);
}

#endif  // SORT_MEMORY_POOL_H
