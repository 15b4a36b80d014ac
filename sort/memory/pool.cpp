#include "sort/memory/pool.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sort/memory/huge_block.h"

#if defined(__SANITIZE_ADDRESS__)
#define TALVEK_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVEK_POOL_POISON 1
#endif
#endif
#if defined(TALVEK_POOL_POISON)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The heap of the run: the stored lines are small and many, and go all
// at once when a pass ends, so the small blocks are cut one after the other
// from chunks taken from malloc, or from the huge block (sort/memory/huge_block.h)
// once two chunks from malloc are not enough; a chunk goes back as soon as
// its last block does.  Each block has in front of it how far into its
// chunk it lies, in two bytes (0 for a large block taken from malloc on its
// own).  The blocks hold bytes only, the lines and the line buffer, so
// they are cut byte by byte: a page the lines take costs more than any
// work on them.  Where AddressSanitizer watches, a block has its size in
// front of it too and is aligned as malloc's are: the unused parts of a
// chunk and every released block are poisoned there, so a line that
// overruns its block is still caught.
struct Chunk {
  std::size_t live;  // blocks handed out and not yet released
  std::size_t used;  // bytes of the chunk taken, this header included
};
constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kLargestPooled = 1024;
using ChunkOffset = std::uint16_t;
static_assert(kChunkSize - 1 <= UINT16_MAX, "a block's place in its chunk fits its header");
#if defined(TALVEK_POOL_POISON)
constexpr bool kPoisoned = true;
constexpr std::size_t kAlign = alignof(std::max_align_t);
constexpr std::size_t kHeader = 2 * kAlign;  // the offset, the size, and a red zone
#else
constexpr bool kPoisoned = false;
constexpr std::size_t kAlign = 1;
constexpr std::size_t kHeader = sizeof(ChunkOffset);
#endif
constexpr std::size_t kChunkHeader = (sizeof(Chunk) + kAlign - 1) / kAlign * kAlign;

Chunk* gChunk = nullptr;  // the chunk new blocks are cut from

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
  if (chunk == gChunk) gChunk = nullptr;
  Unpoison(chunk, kChunkSize);
  if (InHugeBlock(chunk)) {
    GiveBackHugeChunk(chunk);
  } else {
    --gChunksHeld;
    std::free(chunk);
  }
}

}  // namespace

RunAllocator HeapAllocator() { return RunAllocator{PoolAllocate, PoolRelease, nullptr}; }
