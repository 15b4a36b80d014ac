// The run's input layer read at given offsets: InputSource::ReadAt through
// its window, beside the line reader's own offsets.
#include "sort/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

using support::MemoryFile;

std::string Pattern(std::size_t n) {
  std::string text(n, '\0');
  for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return text;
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
