#include "sort/memory/pool.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sort/memory/huge_block.h"

#if defined(TALVEK_POOL_POISON)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using pool::Chunk;
using pool::ChunkOffset;
using pool::gChunk;
using pool::kAlign;
using pool::kChunkSize;
using pool::kHeader;
using pool::kLargestPooled;
using pool::kPoisoned;
constexpr std::size_t kChunkHeader = (sizeof(Chunk) + kAlign - 1) / kAlign * kAlign;

void Poison(void* at, std::size_t n) {
#if defined(TALVEK_POOL_POISON)
  ASAN_POISON_MEMORY_REGION(at, n);
#else
  (void)at;
  (void)n;
#endif
}

void Unpoison(void* at, std::size_t n) {
#if defined(TALVEK_POOL_POISON)
  ASAN_UNPOISON_MEMORY_REGION(at, n);
#else
  (void)at;
  (void)n;
#endif
}

// Returns a block of size bytes of its own from malloc, or null.
[[gnu::noinline]] void* LargeBlock(std::size_t size) {
  if (size > SIZE_MAX - kHeader) return nullptr;
  char* block = static_cast<char*>(std::malloc(kHeader + size));
  if (block == nullptr) return nullptr;
  const ChunkOffset none = 0;
  std::memcpy(block, &none, sizeof none);
  return block + kHeader;
}

// Chunks from malloc held at once before more come from the huge block:
// lines that take more than these take the block, and lines expected to
// (HugeBlockExpected) take it from their first chunk.  Once the block is
// mapped, every chunk comes from it while it has one.
constexpr int kChunksBeforeHugeBlock = 2;
int gChunksHeld = 0;

// Returns a new chunk to cut blocks from, which becomes gChunk, or null.
// The chunk left behind goes back with its last block.
[[gnu::noinline]] Chunk* NewChunk() {
  void* taken = nullptr;
  if (HugeBlock(gChunksHeld >= kChunksBeforeHugeBlock || HugeBlockExpected()) != nullptr)
    taken = TakeHugeChunk(kChunkSize);
  if (taken == nullptr && (taken = std::malloc(kChunkSize)) != nullptr) ++gChunksHeld;
  auto* const chunk = static_cast<Chunk*>(taken);
  if (chunk == nullptr) return nullptr;
  chunk->live = 0;
  chunk->used = kChunkHeader;
  Poison(reinterpret_cast<char*>(chunk) + kChunkHeader, kChunkSize - kChunkHeader);
  gChunk = chunk;
  return chunk;
}

}  // namespace

namespace pool {
Chunk* gChunk = nullptr;
}  // namespace pool

void* PoolAllocate(std::size_t size, void*) {
  if (size > kLargestPooled) return LargeBlock(size);
  const std::size_t need = kHeader + (size + kAlign - 1) / kAlign * kAlign;
  Chunk* chunk = gChunk;
  if ((chunk == nullptr || chunk->used + need > kChunkSize) && (chunk = NewChunk()) == nullptr) return nullptr;
  const auto offset = static_cast<ChunkOffset>(chunk->used);
  char* block = reinterpret_cast<char*>(chunk) + offset;
  chunk->used += need;
  ++chunk->live;
  Unpoison(block, kHeader);
  std::memcpy(block, &offset, sizeof offset);
  if constexpr (kPoisoned) {
    std::memcpy(block + sizeof(std::size_t), &size, sizeof size);
    Poison(block, kHeader);
    Unpoison(block + kHeader, size);
  }
  return block + kHeader;
}

void PoolRelease(void* released, void*) {
  char* block = static_cast<char*>(released) - kHeader;
  Unpoison(block, kHeader);
  ChunkOffset offset;
  std::memcpy(&offset, block, sizeof offset);
  if (offset == 0) {
    std::free(block);
    return;
  }
  auto* const chunk = reinterpret_cast<Chunk*>(block - offset);
  if constexpr (kPoisoned) {
    std::size_t size;
    std::memcpy(&size, block + sizeof(std::size_t), sizeof size);
    Poison(block, kHeader + size);
  }
  if (--chunk->live > 0) return;
  ReleaseChunk(chunk);
}

[[gnu::noinline]] void ReleaseChunk(pool::Chunk* chunk) {
  if (chunk == gChunk) gChunk = nullptr;
  Unpoison(chunk, kChunkSize);
  if (InHugeBlock(chunk)) {
    GiveBackHugeChunk(chunk);
  } else {
    --gChunksHeld;
    std::free(chunk);
  }
}

RunAllocator HeapAllocator() { return RunAllocator{PoolAllocate, PoolRelease, nullptr}; }
