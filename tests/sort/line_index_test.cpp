// The index of the input's lines: grouped by range once the first pass of
// multi-pass mode has read them all.
#include "sort/io/line_index.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Large: static storage, as the run's own.
LineIndex gIndex;

struct Line {
  std::string text;
  std::size_t key;  // where its key starts
};

// Returns nothing; begins gIndex and adds lines, each at the offset where
// it would lie in the input, one LF behind each.
void IndexLines(const std::vector<Line>& lines) {
  gIndex.Begin(0, 1000, true);
  unsigned long long at = 0;
  for (const Line& line : lines) {
    gIndex.Add(at, line.text.c_str(), line.text.size(), line.key, line.text.size() - line.key);
    at += line.text.size() + 1;
  }
}

TEST(LineIndexFinish, GroupsTheLinesByRangeInInputOrderAndAddsUpTheirLengths) {
  // Three ranges by a key's first character: below 'h', below 'q', the
  // rest; the empty key's NUL lies in the first.
  unsigned char rangeOf[256];
  for (int c = 0; c < 256; ++c) rangeOf[c] = c < 'h' ? 0 : c < 'q' ? 1 : 2;
  struct Case {
    const char* name;
    std::vector<Line> lines;
    std::vector<std::vector<std::uint32_t>> ranges;  // the lines of each, in order
    std::vector<std::size_t> lengths;
  };
  const Case cases[] = {
      {"every range, keys past the line's start",
       {{"zebra", 0}, {"apple", 0}, {"12 kiwi", 3}, {"mango", 0}, {"berry", 0}, {"x r", 2}},
       {{1, 4}, {2, 3}, {0, 5}},
       {10, 12, 8}},
      {"an empty range between two", {{"tea", 0}, {"ant", 0}, {"toast", 0}}, {{1}, {}, {0, 2}}, {3, 0, 8}},
      {"an empty key", {{"  ", 2}, {"hop", 0}}, {{0}, {1}, {}}, {2, 3, 0}},
      {"no lines", {}, {{}, {}, {}}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexLines(c.lines);
    gIndex.Finish(rangeOf, 3);
    ASSERT_TRUE(gIndex.Ready());
    for (int r = 0; r < 3; ++r) {
      SCOPED_TRACE(testing::Message() << "range " << r);
      const std::vector<std::uint32_t> got(gIndex.order + gIndex.rangeStart[r], gIndex.order + gIndex.rangeStart[r + 1]);
      EXPECT_EQ(got, c.ranges[static_cast<std::size_t>(r)]);
      EXPECT_EQ(gIndex.rangeLength[r], c.lengths[static_cast<std::size_t>(r)]);
    }
  }
}

TEST(LineIndexFinish, DropsTheIndexWhenTheRangesDoNotPartitionTheCharacters) {
  IndexLines({{"apple", 0}, {"zebra", 0}});
  gIndex.Finish(nullptr, 3);
  EXPECT_FALSE(gIndex.Ready());
}

}  // namespace
