#include "sort/memory/huge_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Returns every chunk the block hands out before it has none left.
std::vector<char*> TakeAll() {
  std::vector<char*> chunks;
  while (void* chunk = TakeHugeChunk(kChunk)) chunks.push_back(static_cast<char*>(chunk));
  return chunks;
}

TEST(HugeBlock, ChunksTheMiddleAndTheFrontNeverOverlap) {
  EXPECT_EQ(HugeBlock(false), nullptr);  // not mapped until asked
  EXPECT_EQ(TakeHugeChunk(kChunk), nullptr);
  std::size_t middle = 1;
  EXPECT_EQ(HugeMiddle(middle), nullptr);
  EXPECT_EQ(middle, 0u);
  char* const block = HugeBlock(true);
  if (block == nullptr) GTEST_SKIP() << "no block could be mapped";
  EXPECT_EQ(HugeBlock(false), block);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugeBlockSize, 0u);
  EXPECT_EQ(HugeMiddle(middle), block + kHugeFront);
  EXPECT_EQ(middle, kHugeBlockSize - kHugeFront);

  std::vector<char*> chunks = TakeAll();
  ASSERT_FALSE(chunks.empty());
  char* const middleStart = HugeMiddle(middle);
  // The middle keeps a quarter of the block at least, and lies between the
  // front and the lowest chunk; the chunks lie above it, one after another.
  EXPECT_GE(middle, kHugeBlockSize / 4);
  std::sort(chunks.begin(), chunks.end());
  EXPECT_EQ(middleStart + middle, chunks.front());
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_TRUE(InHugeBlock(chunks[i]));
    EXPECT_TRUE(InHugeBlock(chunks[i] + kChunk - 1));
    if (i + 1 < chunks.size()) {
      EXPECT_EQ(chunks[i] + kChunk, chunks[i + 1]);
    }
  }
  EXPECT_EQ(chunks.back() + kChunk, block + kHugeBlockSize);
  EXPECT_FALSE(InHugeBlock(block + kHugeBlockSize));
  EXPECT_FALSE(InHugeBlock(block - 1));

  // Chunks given back are handed out again, and the middle stays as it is.
  for (std::size_t i = 0; i < chunks.size(); i += 2) GiveBackHugeChunk(chunks[i]);
  std::vector<char*> again = TakeAll();
  std::sort(again.begin(), again.end());
  std::vector<char*> halves;
  for (std::size_t i = 0; i < chunks.size(); i += 2) halves.push_back(chunks[i]);
  EXPECT_EQ(again, halves);
  std::size_t after = 0;
  EXPECT_EQ(HugeMiddle(after), middleStart);
  EXPECT_EQ(after, middle);
}

}  // namespace
