#include "sort/memory/huge_block.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

char* gBlock = nullptr;
bool gTried = false;        // a block that could not be mapped is not asked for again
bool gExpected = false;
std::size_t gLowest = 0;    // the offset of the lowest chunk handed out
void* gGivenBack = nullptr;  // chunks given back, each holding the next

// Returns a block of kHugeBlockSize bytes that starts at a multiple of its
// size, asked to be a huge page; null when none can be mapped.
char* MapBlock() {
#if defined(MADV_HUGEPAGE)
  // Twice the size is mapped, and what lies outside the block goes back.
  void* const mapped =
      ::mmap(nullptr, 2 * kHugeBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* const first = static_cast<char*>(mapped);
  const std::uintptr_t past = reinterpret_cast<std::uintptr_t>(first) % kHugeBlockSize;
  char* const block = past == 0 ? first : first + (kHugeBlockSize - past);
  char* const end = first + 2 * kHugeBlockSize;
  if (block != first) ::munmap(first, static_cast<std::size_t>(block - first));
  if (block + kHugeBlockSize != end)
    ::munmap(block + kHugeBlockSize, static_cast<std::size_t>(end - block) - kHugeBlockSize);
  ::madvise(block, kHugeBlockSize, MADV_HUGEPAGE);  // only asked: small pages serve as well
  return block;
#else
  return nullptr;
#endif
}

}  // namespace

char* HugeBlock(bool map) {
  if (gBlock == nullptr && map && !gTried) {
    gTried = true;
    gBlock = MapBlock();
    gLowest = kHugeBlockSize;
  }
  return gBlock;
}

void ExpectHugeBlock() { gExpected = true; }

bool HugeBlockExpected() { return gExpected; }

void* TakeHugeChunk(std::size_t size) {
  if (gBlock == nullptr) return nullptr;
  if (gGivenBack != nullptr) {
    void* const chunk = gGivenBack;
    gGivenBack = *static_cast<void**>(chunk);
    return chunk;
  }
  if (gLowest < kHugeFront + kHugeBlockSize / 4 + size) return nullptr;
  gLowest -= size;
  return gBlock + gLowest;
}

void GiveBackHugeChunk(void* chunk) {
  *static_cast<void**>(chunk) = gGivenBack;
  gGivenBack = chunk;
}

bool InHugeBlock(const void* p) {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const auto start = reinterpret_cast<std::uintptr_t>(gBlock);
  return gBlock != nullptr && at >= start && at - start < kHugeBlockSize;
}

char* HugeMiddle(std::size_t& size) {
  size = gBlock == nullptr ? 0 : gLowest - kHugeFront;
  return gBlock == nullptr ? nullptr : gBlock + kHugeFront;
}
