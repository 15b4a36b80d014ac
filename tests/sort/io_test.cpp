// The run's input layer read at given offsets: InputSource::ReadAt through
// its window, beside the line reader's own offsets.
#include "sort/io/input.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sort/io/output.h"
#include "sort/memory/huge_block.h"
#include "sort/memory/pool.h"
#include "tests/support/files.h"
#include "tests/support/random.h"

#if defined(__SANITIZE_ADDRESS__)
#define TALVEK_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVEK_UNDER_ASAN 1
#endif
#endif

namespace {

using support::MemoryFile;

struct Held {
  char* block;
  std::size_t size;
  char fill;
};

// Returns the blocks of the given sizes from the run's heap, each filled
// with a byte of its own.
std::vector<Held> Take(const RunAllocator& heap, const std::vector<std::size_t>& sizes) {
  std::vector<Held> held;
  for (std::size_t size : sizes) {
    auto* block = static_cast<char*>(heap.allocate(size, heap.context));
    EXPECT_NE(block, nullptr) << size << " bytes";
    if (block == nullptr) continue;
    const char fill = static_cast<char>('A' + held.size() % 50);
    std::memset(block, fill, size);
    held.push_back({block, size, fill});
  }
  return held;
}

// The run's heap as the run reaches it: through its functions, in place,
// and the two by turns, one block taken in place and the next through the
// functions, and given back by turns the same way.
void* TakeInPlace(std::size_t size, void*) { return HeapTake(size); }
void GiveBackInPlace(void* block, void*) { HeapGiveBack(block); }
struct Turns {
  int takes = 0;
  int givings = 0;
};
void* TakeByTurns(std::size_t size, void* context) {
  const bool inPlace = static_cast<Turns*>(context)->takes++ % 2 == 0;
  return inPlace ? HeapTake(size) : PoolAllocate(size, nullptr);
}
void GiveBackByTurns(void* block, void* context) {
  if (static_cast<Turns*>(context)->givings++ % 2 == 0) {
    HeapGiveBack(block);
  } else {
    PoolRelease(block, nullptr);
  }
}

TEST(HeapAllocator, HandsOutSeparateBlocksOfEverySizeAndTakesThemBackInAnyOrder) {
  Turns turns;
  struct Way {
    const char* name;
    RunAllocator heap;
  };
  const Way ways[] = {{"through its functions", HeapAllocator()},
                      {"in place", RunAllocator{TakeInPlace, GiveBackInPlace, nullptr}},
                      {"by turns", RunAllocator{TakeByTurns, GiveBackByTurns, &turns}}};
  EXPECT_TRUE(IsHeap(ways[0].heap));
  EXPECT_FALSE(IsHeap(ways[1].heap));
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const RunAllocator& heap = way.heap;
    std::vector<std::size_t> sizes;
    // Around the line sizes of a pass, around the largest pooled block and
    // the chunk, and far above them.
    for (std::size_t size : {0, 1, 7, 15, 16, 17, 100, 1023, 1024, 1025, 4096, 65536, 70000, 1 << 20}) {
      for (int copies = 0; copies < 3; ++copies) sizes.push_back(size);
    }
    for (int i = 0; i < 20000; ++i) sizes.push_back(9 + static_cast<std::size_t>(i % 40));
    const std::size_t before = mallinfo2().uordblks;
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      std::vector<Held> held = Take(heap, sizes);
      ASSERT_EQ(held.size(), sizes.size());
      // Every block still holds its own bytes: none overlaps another.
      for (const Held& h : held) {
        ASSERT_EQ(std::count(h.block, h.block + h.size, h.fill), static_cast<long>(h.size));
      }
      std::uint64_t seed = static_cast<std::uint64_t>(round);
      support::Shuffle(held, seed);
      // Half of them back, new ones among the rest, then the rest back.
      for (std::size_t i = 0; i < held.size() / 2; ++i) heap.release(held[i].block, heap.context);
      std::vector<Held> more = Take(heap, {24, 24, 2000});
      for (std::size_t i = held.size() / 2; i < held.size(); ++i) {
        ASSERT_EQ(std::count(held[i].block, held[i].block + held[i].size, held[i].fill), static_cast<long>(held[i].size));
        heap.release(held[i].block, heap.context);
      }
      for (const Held& h : more) heap.release(h.block, heap.context);
    }
#if !defined(TALVEK_UNDER_ASAN)
    // Every chunk (64 KiB) went back with its last block; the test's own
    // bookkeeping may keep a little.
    EXPECT_LT(mallinfo2().uordblks, before + 16 * 1024);
#else
    (void)before;
#endif
  }
}

TEST(HeapAllocator, KeepsBlocksApartWhenTheirChunksComeFromTheHugeBlockAndPastIt) {
  // Two chunks from malloc, then the huge block's chunks from its end
  // down, then malloc's again once the block has none left; and the same
  // again once all went back, the block's chunks taken from those given
  // back.
  const RunAllocator heap = HeapAllocator();
  const std::vector<std::size_t> sizes(64000, 24);  // some 1.6 MB: more than the block holds
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::vector<Held> held = Take(heap, sizes);
    ASSERT_EQ(held.size(), sizes.size());
    std::size_t inBlock = 0;
    for (const Held& h : held) {
      ASSERT_EQ(std::count(h.block, h.block + h.size, h.fill), static_cast<long>(h.size));
      inBlock += InHugeBlock(h.block) ? 1 : 0;
    }
    if (HugeBlock(false) != nullptr) {
      EXPECT_GT(inBlock, 0u);
      EXPECT_LT(inBlock, held.size());
    }
    std::uint64_t seed = static_cast<std::uint64_t>(round);
    support::Shuffle(held, seed);
    for (const Held& h : held) heap.release(h.block, heap.context);
  }
}

TEST(HeapAllocator, TakesTheHugeBlockFromTheFirstChunkOnceItIsExpected) {
  const RunAllocator heap = HeapAllocator();
  ExpectHugeBlock();
  void* const block = heap.allocate(24, heap.context);
  ASSERT_NE(block, nullptr);
  if (HugeBlock(false) == nullptr) GTEST_SKIP() << "no block could be mapped";
  EXPECT_TRUE(InHugeBlock(block));
  heap.release(block, heap.context);
}

#if defined(TALVEK_UNDER_ASAN)
TEST(HeapAllocatorDeathTest, AnOverrunOfASmallBlockIsCaught) {
  const RunAllocator heap = HeapAllocator();
  auto* first = static_cast<char*>(heap.allocate(20, heap.context));
  auto* second = static_cast<char*>(heap.allocate(20, heap.context));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  volatile char* overrun = first;
  EXPECT_DEATH(overrun[20] = 'x', "AddressSanitizer");
  heap.release(second, heap.context);
  volatile char* released = second;
  EXPECT_DEATH((void)released[0], "AddressSanitizer");
  heap.release(first, heap.context);
}
#endif

std::string Pattern(std::size_t n) {
  std::string text(n, '\0');
  for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return text;
}

TEST(InputSourceForget, LeavesTheBlockToAnotherWriterAndReadsAgainAsBefore) {
  // The run writes its output into the input's block between passes: what
  // the input read into the block before must not be taken for input
  // after that, by ReadAt's window or by the lines still to come.
  const std::string text = Pattern(3000) + "\nsecond line\n";
  const int fd = MemoryFile(text);
  char block[64];
  InputSource input(fd, block, sizeof block);
  std::string got(20, '?');
  ASSERT_TRUE(input.ReadAt(100, got.data(), got.size()));  // the window now holds 100 on
  input.Forget();
  std::memset(block, 'Z', sizeof block);
  ASSERT_TRUE(input.ReadAt(110, got.data(), got.size()));
  EXPECT_EQ(got, text.substr(110, 20));
  // Read to the end, forget, and read again from the start, as a later
  // pass does: the same lines, and the end where it was.
  auto readAll = [&input](LineBuffer& line, const RunAllocator& heap) {
    std::vector<std::string> lines;
    while (input.ReadLine(line, heap) == ReadResult::LINE) lines.emplace_back(line.data, line.size);
    return lines;
  };
  LineBuffer line;
  const RunAllocator heap = HeapAllocator();
  ASSERT_EQ(input.Rewind(), 0);
  const std::vector<std::string> first = readAll(line, heap);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1], "second line\n");
  EXPECT_EQ(input.Offset(), text.size());
  input.Forget();
  EXPECT_EQ(input.Offset(), text.size());
  std::memset(block, 'Z', sizeof block);
  ASSERT_EQ(input.Rewind(), 0);
  EXPECT_EQ(readAll(line, heap), first);
  ReleaseLine(line, heap);
  close(fd);
}

TEST(InputSourceReadAt, CopiesTheBytesAtEveryOffsetWhateverTheWindowHolds) {
  const std::string text = Pattern(5000);
  const int fd = MemoryFile(text);
  char block[64];
  InputSource input(fd, block, sizeof block);
  struct Piece {
    std::size_t offset;
    std::size_t size;
  };
  // Ascending and close (from the window), backwards, across the window's
  // end, as large as the block and larger (straight to their place),
  // empty, and up to the very end.
  const Piece pieces[] = {{0, 10},  {10, 20}, {5, 3},    {50, 30},  {60, 64},   {100, 200},
                          {1000, 1}, {999, 2}, {4000, 0}, {4990, 10}, {0, 5000}, {3, 63}};
  for (const Piece& p : pieces) {
    SCOPED_TRACE(testing::Message() << p.size << " bytes at " << p.offset);
    std::string got(p.size, '?');
    EXPECT_TRUE(input.ReadAt(p.offset, got.data(), p.size));
    EXPECT_EQ(got, text.substr(p.offset, p.size));
  }
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0) << "the descriptor's own position moved";
  close(fd);
}

TEST(WindowReader, CopiesWhatReadAtCopiesWhereverThePiecesLie) {
  // Short pieces within the window, ahead of it, behind it, across its
  // end, long pieces read straight to their place, and past the end of
  // the input: the reader must follow the window wherever ReadAt moves it.
  const std::string text = Pattern(5000);
  const int fd = MemoryFile(text);
  char block[64];
  InputSource input(fd, block, sizeof block);
  char first = 0;
  ASSERT_TRUE(input.ReadAt(0, &first, 1));  // the window holds 0 to 63 as the reader begins
  WindowReader reader(input);
  struct Piece {
    std::size_t offset;
    std::size_t size;
    bool there;  // the input holds the whole piece
  };
  // Back into a window left behind, after each move of the window.
  const Piece pieces[] = {{0, 10, true},    {10, 20, true},    {40, 32, true}, {5, 3, true},    {63, 1, true},
                          {64, 0, true},    {1, 2, true},      {60, 30, true}, {100, 200, true}, {301, 31, true},
                          {299, 2, true},   {70, 5, true},     {4990, 10, true}, {4995, 10, false}, {0, 33, true},
                          {4999, 1, true},  {6000, 4, false},  {4980, 4, true}};
  for (const Piece& p : pieces) {
    SCOPED_TRACE(testing::Message() << p.size << " bytes at " << p.offset);
    std::string got(p.size, '?');
    ASSERT_EQ(reader.ReadAt(p.offset, got.data(), p.size), p.there);
    if (p.there) {
      EXPECT_EQ(got, text.substr(p.offset, p.size));
    }
  }
  close(fd);
}

TEST(InputSourceReadAt, CopiesAShortPieceFromTheWindowAndNothingAroundIt) {
  // Pieces of every size up to past the copy done in place, at an offset
  // that moves with the size, so that each end falls on every byte of a
  // word: the bytes are the input's, and the bytes just before and after
  // them in the destination stay as they were.
  const std::string text = Pattern(4096);
  const int fd = MemoryFile(text);
  char block[4096];
  InputSource input(fd, block, sizeof block);
  char first = 0;
  ASSERT_TRUE(input.ReadAt(0, &first, 1));  // the window now holds the whole input
  for (std::size_t size = 0; size <= kShortCopy + 2; ++size) {
    const std::size_t offset = 7 * size + 1;
    SCOPED_TRACE(testing::Message() << size << " bytes at " << offset);
    std::string dest(size + 16, '#');
    EXPECT_TRUE(input.ReadAt(offset, dest.data() + 8, size));
    EXPECT_EQ(dest.substr(8, size), text.substr(offset, size));
    EXPECT_EQ(dest.substr(0, 8), std::string(8, '#'));
    EXPECT_EQ(dest.substr(8 + size), std::string(8, '#'));
  }
  close(fd);
}

TEST(InputSourceReadAt, TellsAnEndBeforeTheLastByteFromAFailedRead) {
  const int fd = MemoryFile("0123456789");
  char block[4];
  InputSource input(fd, block, sizeof block);
  char got[16];
  struct Case {
    const char* name;
    std::size_t offset;
    std::size_t size;
  };
  for (Case c : {Case{"past the end", 20, 1}, Case{"across the end, small", 8, 3}, Case{"across the end, large", 2, 12}}) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(input.ReadAt(c.offset, got, c.size));
    EXPECT_EQ(input.Error(), 0);
  }
  close(fd);

  const int dir = open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  InputSource unreadable(dir, block, sizeof block);
  EXPECT_FALSE(unreadable.ReadAt(0, got, 2));
  EXPECT_EQ(unreadable.Error(), EISDIR);
  close(dir);
}

TEST(InputSourceOffset, NamesWhereEachLineStartsFromWhereTheInputStood) {
  // Lines across the block's end and longer than the block, read from a
  // descriptor that stood past a header; read again from those offsets.
  const std::string header = "header\n";
  const std::vector<std::string> lines = {"ab\n", "cdefghij\n", std::string(30, 'k') + "\n", "\n", "last"};
  std::string text = header;
  for (const std::string& line : lines) text += line;
  const int fd = MemoryFile(text);
  ASSERT_EQ(lseek(fd, static_cast<off_t>(header.size()), SEEK_SET), static_cast<off_t>(header.size()));
  char block[8];
  InputSource input(fd, block, sizeof block);
  RunAllocator heap = HeapAllocator();
  LineBuffer line;
  std::vector<unsigned long long> offsets;
  for (;;) {
    const unsigned long long at = input.Offset();
    if (input.ReadLine(line, heap) != ReadResult::LINE) break;
    offsets.push_back(at);
  }
  ASSERT_EQ(offsets.size(), lines.size());
  EXPECT_EQ(input.Offset(), text.size());
  ASSERT_EQ(input.Rewind(), 0);
  EXPECT_EQ(input.Offset(), header.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    std::string got(lines[i].size(), '?');
    EXPECT_TRUE(input.ReadAt(offsets[i], got.data(), got.size()));
    EXPECT_EQ(got, lines[i]);
  }
  ReleaseLine(line, heap);
  close(fd);
}

}  // namespace

namespace {

std::size_t LengthOfText(const char* text) { return std::strlen(text); }

TEST(OutputSinkWriteLine, GivesTheBytesAndALineEndWhereverTheBufferStands) {
  // Lines of every length around the buffer's room, after a start that
  // leaves the buffer empty, part full or one byte short of full; then
  // lines in a given order in batches (WriteLines), one of them empty.
  const char* const texts[] = {"ab", "", "cdefghij", "klmnopqrstuvwxyz", "1234567", "z"};
  const std::int16_t order[] = {3, 0, 5, 1, 2, 4, 0, 3};
  for (std::size_t start : {0, 3, 7}) {
    SCOPED_TRACE(testing::Message() << start << " bytes first");
    const int fd = support::MemoryFile("");
    char buffer[8];
    OutputSink out(fd, buffer, sizeof buffer);
    std::string want(start, 's');
    EXPECT_TRUE(out.Write(want.data(), want.size()));
    for (std::size_t n = 0; n <= 20; ++n) {
      const std::string line(n, static_cast<char>('a' + n));
      EXPECT_TRUE(out.WriteLine(line.data(), n));
      want += line + "\n";
    }
    EXPECT_TRUE(out.WriteLine(nullptr, 0));  // a line never given a block
    want += "\n";
    EXPECT_TRUE(out.WriteLines(texts, order, 3, LengthOfText));
    EXPECT_TRUE(out.WriteLines(texts, order + 3, 0, LengthOfText));
    EXPECT_TRUE(out.WriteLines(texts, order + 3, 5, LengthOfText));
    for (std::int16_t line : order) want += std::string(texts[line]) + "\n";
    EXPECT_TRUE(out.Flush());
    EXPECT_EQ(support::ReadBack(fd), want);
    close(fd);
  }
}

TEST(OutputSinkWriteLine, FailsOnceAWriteHasFailed) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  char buffer[8];
  OutputSink out(full, buffer, sizeof buffer);
  EXPECT_TRUE(out.WriteLine("abc", 3));        // buffered
  EXPECT_FALSE(out.WriteLine("defghij", 7));   // the buffer goes out and fails
  EXPECT_EQ(out.Error(), ENOSPC);
  EXPECT_FALSE(out.WriteLine("k", 1));         // room enough, but the sink has failed
  close(full);
}

TEST(MayBeOneFile, TellsTwoFilesApartAndNothingElse) {
  // Standard error may wait behind the output only where no reader can see
  // the two interleaved.
  const int a = support::MemoryFile("");
  const int b = support::MemoryFile("");
  const int aAgain = dup(a);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int null1 = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int null2 = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const struct {
    int x;
    int y;
    bool one;
    const char* why;
  } kCases[] = {
      {a, a, true, "one descriptor"},
      {a, aAgain, true, "a copy of the descriptor"},
      {a, b, false, "two files"},
      {ends[0], ends[1], true, "the two ends of one pipe"},
      {ends[1], a, false, "a pipe and a file"},
      {null1, null2, true, "the same device opened twice"},
      {a, -1, true, "a descriptor that is not open: nothing known"},
  };
  for (const auto& c : kCases) EXPECT_EQ(MayBeOneFile(c.x, c.y), c.one) << c.why;
  for (int fd : {a, b, aAgain, ends[0], ends[1], null1, null2}) close(fd);
}

TEST(OutputSinkWriteLines, StopsAtTheFirstLineThatFails) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const char* const texts[] = {"abc", "defghij", "k"};
  const std::int16_t order[] = {0, 1, 2};
  char buffer[8];
  OutputSink out(full, buffer, sizeof buffer);
  EXPECT_FALSE(out.WriteLines(texts, order, 3, LengthOfText));  // the second sends the buffer out
  EXPECT_EQ(out.Error(), ENOSPC);
  EXPECT_FALSE(out.WriteLines(texts, order + 2, 1, LengthOfText));  // room enough, but the sink has failed
  EXPECT_TRUE(out.WriteLines(texts, order, 0, LengthOfText));       // nothing to write
  close(full);
}

}  // namespace

namespace {

// An allocator that notes the size of every block asked for.
struct Requests {
  std::vector<std::size_t> sizes;
};

void* NoteAllocate(std::size_t size, void* context) {
  static_cast<Requests*>(context)->sizes.push_back(size);
  return std::malloc(size);
}

void NoteRelease(void* block, void*) { std::free(block); }

// The ways FindLineEnd can look at the bytes on this processor: in halves
// of sixteen, and in steps of thirty-two where it has AVX2.
std::vector<bool> LineEndWays() {
  std::vector<bool> ways{false};
  if (LineEndsFoundWide()) ways.push_back(true);
  return ways;
}

TEST(FindLineEnd, FindsTheFirstLfAndTellsANulBeforeIt) {
  // Sixteen bytes are looked at together, then thirty-two: the LF and the
  // NUL on either side of those steps and of their halves, and a NUL
  // behind the LF, which does not count.
  const struct {
    std::string bytes;
    std::ptrdiff_t lf;  // -1 for none
    bool nul;
  } kCases[] = {
      {"", -1, false},
      {"abc", -1, false},
      {std::string("a\0c", 3), -1, true},
      {"\n", 0, false},
      {std::string("ab\n\0", 4), 2, false},
      {std::string(15, 'x') + "\n", 15, false},
      {std::string(16, 'x') + "\n", 16, false},
      {std::string(17, 'x') + "\n" + std::string(20, 'y'), 17, false},
      {std::string(14, 'x') + std::string(1, '\0') + "\n", 15, true},
      {std::string(15, 'x') + std::string(1, '\0') + "\n", 16, true},
      {std::string(3, '\0') + std::string(30, 'x') + "\n", 33, true},
      {std::string(40, 'x') + "\n" + std::string(1, '\0'), 40, false},
      {std::string(40, 'x') + std::string(1, '\0'), -1, true},
      {std::string(47, 'x') + "\n" + std::string(30, 'y'), 47, false},
      {std::string(48, 'x') + "\n" + std::string(30, 'y'), 48, false},
      {std::string(31, 'x') + std::string(1, '\0') + std::string(8, 'x') + "\n" + std::string(30, 'y'), 40, true},
      {std::string(20, 'x') + "\n" + std::string(1, '\0') + std::string(30, 'y'), 20, false},
      {std::string(90, 'x') + std::string(1, '\0') + "\n" + std::string(30, 'y'), 91, true},
  };
  for (bool wide : LineEndWays()) {
    SCOPED_TRACE(wide ? "wide" : "narrow");
    for (const auto& c : kCases) {
      SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes, LF at " << c.lf);
      bool nul = !c.nul;
      const char* end = FindLineEndIn(wide, c.bytes.data(), c.bytes.size(), nul);
      EXPECT_EQ(end == nullptr ? -1 : end - c.bytes.data(), c.lf);
      EXPECT_EQ(nul, c.nul);
    }
  }
}

TEST(FindLineEnd, AgreesWithAByteByByteSearchWhereverTheLfAndTheNulLie) {
  // Every place of a LF and of a NUL, or none, in up to 80 bytes, behind
  // and before each other, on both sides of every step.
  for (bool wide : LineEndWays()) {
    SCOPED_TRACE(wide ? "wide" : "narrow");
    for (std::size_t n = 0; n <= 80; ++n) {
      for (std::size_t lf = 0; lf <= n; ++lf) {
        for (std::size_t zero = 0; zero <= n; ++zero) {
          std::string bytes(n, 'x');
          if (lf < n) bytes[lf] = '\n';
          if (zero < n && zero != lf) bytes[zero] = '\0';
          const void* const first = std::memchr(bytes.data(), '\n', n);
          const std::size_t before = first == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(first) - bytes.data());
          const bool nulBefore = std::memchr(bytes.data(), '\0', before) != nullptr;
          bool nul = !nulBefore;
          const char* const end = FindLineEndIn(wide, bytes.data(), n, nul);
          ASSERT_EQ(end, first) << n << " bytes, LF at " << lf << ", NUL at " << zero;
          ASSERT_EQ(nul, nulBefore) << n << " bytes, LF at " << lf << ", NUL at " << zero;
        }
      }
    }
  }
}

TEST(InputSourceNextLine, GivesTheLinesOfReadLineCopyingOnlyThoseThatMust) {
  // Short lines, CR LF, lines in the block longer than any before them
  // (the line buffer must grow for them, as for ReadLine), one longer than
  // the block, one across the block's end, and a last line without LF.
  std::vector<std::string> lines = {"ab", "", "c\r", std::string("n\0l", 3), "jk"};
  for (auto [n, c] : {std::pair{40, 'd'}, {300, 'g'}, {20, 'h'}, {500, 'i'}, {1500, 'k'}, {700, 'm'}}) {
    lines.insert(lines.end() - 1, std::string(static_cast<std::size_t>(n), c));
  }
  for (std::string& line : lines) line.push_back('\n');
  lines.push_back("last");
  std::string text;
  for (const std::string& line : lines) text += line;
  const int fd = MemoryFile(text);

  char block[1024];
  Requests viewed;
  Requests copied;
  std::vector<std::string> got;
  std::size_t inBlock = 0;
  {
    InputSource input(fd, block, sizeof block);
    const RunAllocator heap{NoteAllocate, NoteRelease, &viewed};
    LineBuffer line;
    char* at = nullptr;
    std::size_t size = 0;
    bool nul = false;
    while (input.NextLine(at, size, nul, line, heap) == ReadResult::LINE) {
      got.emplace_back(at, size);
      if (at >= block && at < block + sizeof block) {
        ++inBlock;
        EXPECT_LT(size, line.capacity) << "a line given in place would have grown the buffer";
        EXPECT_EQ(nul, got.back().find('\0') != std::string::npos) << "a NUL in a line given in place";
      } else {
        EXPECT_EQ(at, line.data);
        EXPECT_TRUE(nul) << "a copied line may hold a NUL";
      }
    }
    ReleaseLine(line, heap);
  }
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  {
    InputSource input(fd, block, sizeof block);
    const RunAllocator heap{NoteAllocate, NoteRelease, &copied};
    LineBuffer line;
    while (input.ReadLine(line, heap) == ReadResult::LINE) {}
    ReleaseLine(line, heap);
  }
  EXPECT_EQ(got, lines);
  EXPECT_GT(inBlock, 3u);
  EXPECT_LT(inBlock, lines.size());
  EXPECT_EQ(viewed.sizes, copied.sizes) << "the heap saw other requests";
  close(fd);
}

}  // namespace
