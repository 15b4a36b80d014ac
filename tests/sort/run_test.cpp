// The sort run in-process: SortRun on memory files and pipes, with the
// option globals set directly, small line tables and allocators that run
// out of memory on purpose.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "sort/comb_sort.h"
#include "sort/io/spool.h"
#include "sort/memory/huge_block.h"
#include "sort/run.h"
#include "sort/status.h"
#include "tests/support/files.h"
#include "tests/support/outcome.h"
#include "tests/support/random.h"
#include "tests/support/run_options.h"
#include "viet/chars.h"
#include "viet/compare.h"

namespace {

using namespace std::string_literals;

using support::MemoryFile;
using support::NextRandom;
using support::Outcome;
using support::ReadBack;

enum class Feed { FILE, PIPE };

// Runs SortRun on input, given as a memory file or through a pipe fed by a
// thread, with the output and standard error caught in memory files.
Outcome RunOn(const std::string& input, RunSetup setup = RunSetup{}, Feed feed = Feed::FILE) {
  int out = MemoryFile("");
  int err = MemoryFile("");
  setup.output = out;
  setup.error = err;
  Outcome result{};
  if (feed == Feed::FILE) {
    setup.input = MemoryFile(input);
    result.status = SortRun(setup);
    close(setup.input);
  } else {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::thread writer([&] {
      support::WriteAll(ends[1], input);
      close(ends[1]);
    });
    setup.input = ends[0];
    result.status = SortRun(setup);
    writer.join();
    close(ends[0]);
  }
  result.out = ReadBack(out);
  result.err = ReadBack(err);
  close(out);
  close(err);
  return result;
}

std::string Lines(const std::vector<std::string>& lines) { return support::JoinLines(lines); }

// The number of lines of each pass, from the progress texts: one entry
// for each "\rReading input....." (the single pass that switches to
// multi-pass mode goes on as the first pass), 0 for a pass without lines.
std::vector<int> PassCounts(const std::string& err) {
  std::vector<int> counts;
  const std::string reading = "\rReading input.....";
  for (std::size_t at = err.find(reading); at != std::string::npos; at = err.find(reading, at + 1)) {
    std::size_t next = err.find(reading, at + 1);
    std::size_t open = err.find(" (", at);
    counts.push_back(open < next ? std::atoi(err.c_str() + open + 2) : 0);
  }
  return counts;
}

int CompareWholeKeys(const std::string& a, const std::string& b) {
  return VnCompare(a.c_str(), b.c_str(), static_cast<unsigned>(gCaseMode), gCompound);
}

// Keys made only of consonants, digits and punctuation, capital or small,
// đ and Đ among them: no first difference ever falls between two vowels,
// so the comparison is a plain total order and any correct sort agrees.
std::vector<std::string> DistinctLines(int n, std::uint64_t seed) {
  static const std::string kChars = "bcdfghklmnpqrstvxBCDFGHKLMNPQRSTVX0123456789-.\xF0\xD0";
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    std::string line;
    const std::uint64_t length = 1 + NextRandom(seed) % 8;
    for (std::uint64_t k = 0; k < length; ++k) line += kChars[NextRandom(seed) % kChars.size()];
    line += std::to_string(i);  // distinct even when the letters repeat
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> SortedByKeys(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return CompareWholeKeys(a, b) < 0; });
  if (!gAscending) std::reverse(lines.begin(), lines.end());
  return lines;
}

// An allocator with a budget of live bytes, counting what it hands out.
struct Budget {
  std::size_t limit;
  std::size_t live = 0;
  std::size_t peak = 0;
  std::size_t failures = 0;
};

void* BudgetAllocate(std::size_t size, void* context) {
  Budget& budget = *static_cast<Budget*>(context);
  if (size > budget.limit - budget.live) {
    ++budget.failures;
    return nullptr;
  }
  void* block = std::malloc(size + sizeof(std::max_align_t));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  budget.live += size;
  budget.peak = std::max(budget.peak, budget.live);
  return static_cast<char*>(block) + sizeof(std::max_align_t);
}

void BudgetRelease(void* block, void* context) {
  Budget& budget = *static_cast<Budget*>(context);
  char* start = static_cast<char*>(block) - sizeof(std::max_align_t);
  std::size_t size;
  std::memcpy(&size, start, sizeof size);
  budget.live -= size;
  std::free(start);
}

RunSetup WithBudget(Budget& budget) {
  RunSetup setup;
  setup.allocator = RunAllocator{BudgetAllocate, BudgetRelease, &budget};
  return setup;
}

using SortRunTest = support::RunOptionsTest<>;

// --- Progress texts and the spinner ----------------------------------------

TEST_F(SortRunTest, WritesProgressAndSpinnerFramesAtTheirPoints) {
  struct Case {
    const char* name;
    std::string input;
    std::string err;
  };
  std::string sorted33;
  for (int i = 10; i < 43; ++i) sorted33 += std::to_string(i) + "\n";
  const Case cases[] = {
      {"empty input", "", "\rReading input.....\r---Done!---\n"},
      {"one line: no comparison", "x\n",
       "\rReading input.....|\b (1 lines)\nSorting strings...\rPrinting sorted strings....\n/\b"
       "\r---Done!---\n"},
      // gap 2 exchanges at index 0: a frame; gap 1 finds nothing more.
      {"exchange at index 0", "b\na\n",
       "\rReading input.....|\b (2 lines)\nSorting strings.../\b\rPrinting sorted strings....\n-\b"
       "\r---Done!---\n"},
      // the only exchange is at index 1: no frame while sorting.
      {"exchange at index 1", "a\nc\nb\n",
       "\rReading input.....|\b (3 lines)\nSorting strings...\rPrinting sorted strings....\n/\b"
       "\r---Done!---\n"},
      // frames at lines 0, 16 and 32 read and written; the index carries over.
      {"33 lines in order", sorted33,
       "\rReading input.....|\b/\b-\b (33 lines)\nSorting strings...\rPrinting sorted strings....\n"
       "\\\b|\b/\b\r---Done!---\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome got = RunOn(c.input);
    EXPECT_EQ(got.status, STATUS_OK);
    EXPECT_EQ(got.err, c.err);
  }
}

TEST_F(SortRunTest, QuietRunWritesNothingToStandardError) {
  gProgress = 0;
  Outcome got = RunOn("b\na\n");
  EXPECT_EQ(got.status, STATUS_OK);
  EXPECT_EQ(got.out, "a\nb\n");
  EXPECT_EQ(got.err, "");
}

TEST_F(SortRunTest, SpinnerStartsAfreshForEachRun) {
  RunOn(std::string(40, '\n'));  // leaves the spinner part-way round in a shared process
  EXPECT_EQ(RunOn("x\n").err.substr(0, 21), "\rReading input.....|\b");
}

// --- Lines as read and written ---------------------------------------------

TEST_F(SortRunTest, TrimsLineEndsAndKeepsEveryOtherByte) {
  struct Case {
    const char* name;
    std::string input;
    std::string out;
  };
  // The long lines are made before the table: GCC 12 takes their
  // concatenations inside it for overflows of the table.
  const std::string longLine(100000, 'k');
  const std::string x254 = std::string(254, 'x') + "\n", y300 = std::string(300, 'y') + "\n";
  const std::string y300b = "b\n" + y300, y300first = y300 + "b\n";
  const std::string mLong = "m" + longLine + "\nkz\n", mLongSorted = "kz\nm" + longLine + "\n";
  const Case cases[] = {
      {"LF", "abc\n", "abc\n"},
      {"CR LF", "abc\r\n", "abc\n"},
      {"CR CR LF", "abc\r\r\n", "abc\n"},
      {"no final line end", "abc", "abc\n"},
      {"CR at the very end", "abc\r", "abc\n"},
      {"CR inside a line", "a\rb\n", "a\rb\n"},
      {"control bytes below CR before the LF stay", "b\t\na\x0C\n\x01\r\n", "\x01\na\x0C\nb\t\n"},
      {"a marked letter before the LF stays", "b\xE1\n\xE0\r\n", "\xE0\nb\xE1\n"},
      {"0x1A is an ordinary byte", "b\x1A" "c\na\n", "a\nb\x1A" "c\n"},
      {"empty lines are lines", "b\n\n\na\n", "\n\na\nb\n"},
      {"CR LF on some lines only", "b\r\na\nc", "a\nb\nc\n"},
      {"NUL inside: the whole line written", "ab\r\0\n"s, "ab\r\0\n"s},
      {"254 characters are one line", x254, x254},
      {"300 characters are one line", y300first, y300b},
      {"a long line sorts whole", mLong, mLongSorted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome got = RunOn(c.input);
    EXPECT_EQ(got.status, STATUS_OK);
    EXPECT_EQ(got.out, c.out);
  }
}

TEST_F(SortRunTest, KeySeesTheLineUpToItsFirstNul) {
  struct Case {
    const char* name;
    std::string input;
    std::string out;
  };
  const Case cases[] = {
      // "b" NUL "a" and "b" have equal keys: input order kept.
      {"equal keys before the NUL", "b\0a\nb\n"s, "b\0a\nb\n"s},
      {"equal keys, other order", "b\nb\0a\n"s, "b\nb\0a\n"s},
      {"text after the NUL does not count", "b\0a\na\0z\n"s, "a\0z\nb\0a\n"s},
      {"a NUL first: the empty key sorts first", "a\n\0z\n"s, "\0z\na\n"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunOn(c.input).out, c.out);
  }
}

// --- The comb sort ---------------------------------------------------------

// Whether a run expects its lines to take the huge block from their first
// chunk: only a regular file with more than two chunks' worth left.  Each
// case runs in a process of its own, as the expectation stays.
struct LongInputCase {
  const char* name;
  std::size_t bytes;
  Feed feed;
  bool expected;
};

class LongInputTest : public support::RunOptionsTest<testing::TestWithParam<LongInputCase>> {};

TEST_P(LongInputTest, ExpectsTheHugeBlockOnlyForALongRegularFile) {
  const LongInputCase& c = GetParam();
  gProgress = 0;
  std::string input;
  // Lines of some 64 bytes: fewer than the table holds, in one pass.
  for (std::size_t i = 0; input.size() < c.bytes; ++i)
    input += "d\xF2ng " + std::to_string(i % 997) + " " + std::string(53, 'a') + "\n";
  ASSERT_FALSE(HugeBlockExpected());
  const Outcome got = RunOn(input, RunSetup{}, c.feed);
  EXPECT_EQ(got.status, STATUS_OK);
  EXPECT_EQ(HugeBlockExpected(), c.expected);
}

constexpr LongInputCase kLongInputs[] = {
    {"ShortFile", 100 * 1024, Feed::FILE, false},
    {"JustBelowThreeChunksFile", 192 * 1024 - 64, Feed::FILE, false},
    {"LongFile", 256 * 1024, Feed::FILE, true},
    {"LongPipe", 256 * 1024, Feed::PIPE, false},
};

INSTANTIATE_TEST_SUITE_P(Inputs, LongInputTest, testing::ValuesIn(kLongInputs),
                         [](const testing::TestParamInfo<LongInputCase>& param) { return std::string(param.param.name); });

TEST(NextGap, FollowsTheIntegerShrink) {
  const std::vector<int> from5999 = {4614, 3549, 2729, 2099, 1614, 1241, 954, 733, 563, 433,
                                     333,  256,  196,  150,  115,  88,   67,  51,  39,  29,
                                     22,   16,   12,   9,    6,    4,    3,   2,   1,   1};
  const std::vector<int> from100 = {76, 58, 44, 33, 25, 19, 14, 10, 7, 5, 3, 2, 1, 1};
  struct Case {
    int start;
    const std::vector<int>* gaps;
  };
  for (const Case& c : {Case{5999, &from5999}, Case{100, &from100}}) {
    SCOPED_TRACE(c.start);
    std::vector<int> got;
    for (int gap = c.start; got.size() < c.gaps->size();) got.push_back(gap = NextGap(gap));
    EXPECT_EQ(got, *c.gaps);
  }
  EXPECT_EQ(NextGap(13), 9);  // a double quotient would give 10
  EXPECT_EQ(NextGap(26), 19);
  EXPECT_EQ(NextGap(1), 1);
}

TEST(NextGap, MatchesTheExtendedPrecisionQuotient) {
  if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "no 64-bit mantissa here";
  const long double divisor = static_cast<double>(1.3);
  for (int gap = 2; gap <= 6000; ++gap) {
    SCOPED_TRACE(gap);
    int quotient = static_cast<int>(static_cast<long double>(gap) / divisor);
    EXPECT_EQ(NextGap(gap), quotient < 1 ? 1 : quotient);
  }
}

TEST_F(SortRunTest, OrdersLikeAnyCorrectSortInBothDirections) {
  for (std::int16_t ascending : {std::int16_t{1}, std::int16_t{0}}) {
    for (int n : {2, 17, 100, 1000}) {
      SCOPED_TRACE(testing::Message() << n << " lines, ascending " << ascending);
      gAscending = ascending;
      std::vector<std::string> lines = DistinctLines(n, static_cast<unsigned>(n));
      EXPECT_EQ(RunOn(Lines(lines)).out, Lines(SortedByKeys(lines)));
    }
  }
}

TEST_F(SortRunTest, NeverExchangesEqualKeys) {
  // The keys end at the NUL, so the numbers behind it show the input order.
  std::vector<std::string> same;
  for (int i = 0; i < 50; ++i) same.push_back("k"s + '\0' + std::to_string(i));
  // Groups already in order: every comparison across a group says "in
  // order", every one inside a group says "equal", so nothing moves.
  std::vector<std::string> groups;
  for (char key : {'a', 'b', 'c'}) {
    for (int i = 0; i < 20; ++i) groups.push_back(key + "\0"s + std::to_string(i));
  }
  std::vector<std::string> groupsDown;
  for (char key : {'c', 'b', 'a'}) {
    for (int i = 0; i < 20; ++i) groupsDown.push_back(key + "\0"s + std::to_string(i));
  }

  struct Case {
    const char* name;
    std::int16_t ascending;
    const std::vector<std::string>* input;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {"all keys equal, ascending", 1, &same, same},
      {"all keys equal, descending", 0, &same, same},
      {"groups in order, ascending", 1, &groups, groups},
      {"groups in order, descending", 0, &groupsDown, groupsDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gAscending = c.ascending;
    EXPECT_EQ(RunOn(Lines(*c.input)).out, Lines(c.out));
  }
}

TEST_F(SortRunTest, FoldedCaseWithoutTieBreakKeepsInputOrder) {
  gCaseMode = 1;  // folds, and lines differing only in case compare equal
  for (std::int16_t ascending : {std::int16_t{1}, std::int16_t{0}}) {
    SCOPED_TRACE(ascending);
    gAscending = ascending;
    EXPECT_EQ(RunOn("xY\nXy\nxy\nXY\n").out, "xY\nXy\nxy\nXY\n");
  }
}

// --- Multi-pass mode -------------------------------------------------------

TEST_F(SortRunTest, MultiPassGivesTheSingleRunOrder) {
  std::vector<std::string> lines = DistinctLines(5999, 7);
  Outcome single = RunOn(Lines(lines));
  EXPECT_EQ(PassCounts(single.err), std::vector<int>{5999});
  EXPECT_EQ(single.out, Lines(SortedByKeys(lines)));

  lines.push_back("m6000-extra");  // the 6000th line no longer fits in the table
  Outcome multi = RunOn(Lines(lines));
  EXPECT_EQ(multi.status, STATUS_OK);
  EXPECT_EQ(PassCounts(multi.err).size(), 10u);
  EXPECT_EQ(multi.out, Lines(SortedByKeys(lines)));

  gAscending = 0;
  Outcome down = RunOn(Lines(lines));
  EXPECT_EQ(down.status, STATUS_OK);
  EXPECT_EQ(down.out, Lines(SortedByKeys(lines)));
}

TEST_F(SortRunTest, EachKeyGoesToItsRangesPass) {
  // One line for each range and the edges of the ranges.  A table of as
  // many slots as there are lines forces multi-pass mode at the last line.
  struct Line {
    std::string text;
    int plainPass;   // ascending pass without case folding, 1..10
    int foldedPass;  // ascending pass with case folding, 1..9
  };
  const Line lines[] = {
      {"", 1, 1},              // the empty key: range from 0x00
      {"9 lives", 1, 1},
      {"Nam", 1, 6},           // N lies below 'O'; folded, n lies from 'n' up to 'p'
      {"Oanh", 2, 6},
      {"\xD0" "\xE0" "o", 1, 3},  // Đào: a capital below 'O'; folded đ after d
      {"bay", 2, 1},           // folded, B and b lie below 'c'
      {"Ba", 1, 1},
      {"cam", 3, 2},
      {"\xF0i", 4, 3},         // đi: đ lies between d and e
      {"gi\xF3", 5, 4},        // gió
      {"lan", 6, 5},
      {"ng\xE0y", 7, 6},       // ngày
      {"ph\xAF", 8, 7},       // phố
      {"t\xF4i", 9, 8},        // tôi
      {"\xDF\xE6" "c", 10, 9},  // ư first: from 'u' up
      {"{brace}", 10, 9},
      {"\x7F", 10, 9},          // DEL goes to the topmost range
  };
  std::vector<std::string> texts;
  for (const Line& line : lines) texts.push_back(line.text);
  struct Case {
    std::int16_t caseMode;
    std::int16_t ascending;
  };
  for (Case c : {Case{0, 1}, Case{0, 0}, Case{3, 1}, Case{3, 0}}) {
    SCOPED_TRACE(testing::Message() << "case mode " << c.caseMode << ", ascending " << c.ascending);
    gCaseMode = c.caseMode;
    gAscending = c.ascending;
    int passes = c.caseMode ? 9 : 10;
    std::vector<int> want(static_cast<std::size_t>(passes), 0);
    for (const Line& line : lines) {
      int pass = c.caseMode ? line.foldedPass : line.plainPass;
      want[static_cast<std::size_t>(c.ascending ? pass - 1 : passes - pass)] += 1;
    }
    RunSetup setup;
    setup.tableSlots = static_cast<int>(std::size(lines));
    Outcome got = RunOn(Lines(texts), setup);
    EXPECT_EQ(got.status, STATUS_OK);
    EXPECT_EQ(PassCounts(got.err), want);
    EXPECT_EQ(gPassBoundCount, passes + 1);
  }
}

TEST_F(SortRunTest, RangeTooFullForTheTableEndsTheRun) {
  struct Case {
    const char* name;
    int slots;
    int similar;  // lines beginning with a
  };
  for (Case c : {Case{"small table", 10, 10}, Case{"full table", LINE_TABLE_SLOTS, 6000}}) {
    SCOPED_TRACE(c.name);
    std::string input = "3 cats\n";
    for (int i = 0; i < c.similar; ++i) input += "a" + std::to_string(i) + "\n";
    input += "1 dog\n2 hens\n";
    RunSetup setup;
    setup.tableSlots = c.slots;
    Outcome got = RunOn(input, setup);
    EXPECT_EQ(got.status, STATUS_FAILURE);
    EXPECT_EQ(got.out, "1 dog\n2 hens\n3 cats\n");  // the first pass stays written
    EXPECT_TRUE(got.err.ends_with("\rError: Too many similar word")) << got.err;
    gProgress = 0;
    Outcome quiet = RunOn(input, setup);
    EXPECT_EQ(quiet.err, "\rError: Too many similar word");
    gProgress = 1;
  }
}

TEST_F(SortRunTest, MoreLinesThanThePassesCanHoldAreReadAgainInEveryPass) {
  // A table of 3 slots holds 2 lines a pass, 20 in the ten passes: with
  // 21 lines the run cannot succeed, and the passes before the one that
  // overflows still write their lines, read from the input itself once the
  // index has more lines than the passes can hold.
  const std::vector<std::string> firstLetters = {"1", "P", "c", "d", "h", "l", "n", "p", "t"};
  std::vector<std::string> lines;
  for (const std::string& letter : firstLetters) {
    for (const char* tail : {"b", "a"}) lines.push_back(letter + tail);
  }
  for (const char* line : {"uz", "ux", "uy"}) lines.push_back(line);  // the last range: one too many
  std::uint64_t seed = 23;
  support::Shuffle(lines, seed);
  std::vector<std::string> written;
  for (const std::string& letter : firstLetters) {
    for (const char* tail : {"a", "b"}) written.push_back(letter + tail);
  }
  for (Feed feed : {Feed::FILE, Feed::PIPE}) {
    SCOPED_TRACE(feed == Feed::FILE ? "file" : "pipe");
    RunSetup setup;
    setup.tableSlots = 3;
    Outcome got = RunOn(Lines(lines), setup, feed);
    EXPECT_EQ(got.status, STATUS_FAILURE);
    EXPECT_EQ(got.out, Lines(written));
    EXPECT_EQ(PassCounts(got.err), (std::vector<int>{2, 2, 2, 2, 2, 2, 2, 2, 2, 0}));
    EXPECT_TRUE(got.err.ends_with("\rError: Too many similar word")) << got.err;
  }
}

TEST_F(SortRunTest, OutOfMemorySwitchesToMultiPass) {
  std::vector<std::string> lines = DistinctLines(3000, 5);
  std::size_t need = 256;  // the line buffer
  for (const std::string& line : lines) need += line.size() + 1 + sizeof(std::size_t);
  Budget budget{need * 7 / 10};  // too little for all lines, enough for any range
  Outcome got = RunOn(Lines(lines), WithBudget(budget));
  EXPECT_EQ(got.status, STATUS_OK);
  EXPECT_GT(budget.failures, 0u);
  EXPECT_EQ(PassCounts(got.err).size(), 10u);
  EXPECT_EQ(got.out, Lines(SortedByKeys(lines)));
  EXPECT_EQ(budget.live, 0u);  // every block given back
}

TEST_F(SortRunTest, RangeTooLargeForMemoryEndsTheRun) {
  std::string input = "2 owls\n";
  for (int i = 0; i < 200; ++i) input += "c" + std::string(100, 'k') + std::to_string(i) + "\n";
  input += "1 fox\n";
  Budget budget{8000};
  Outcome got = RunOn(input, WithBudget(budget));
  EXPECT_EQ(got.status, STATUS_FAILURE);
  EXPECT_EQ(got.out, "1 fox\n2 owls\n");
  EXPECT_TRUE(got.err.ends_with("\rError: Not enough memory!!!!")) << got.err;
  EXPECT_EQ(budget.live, 0u);
}

TEST_F(SortRunTest, LineLongerThanMemoryAllowsEndsTheRun) {
  Budget budget{4096};
  std::string input = "b\n" + std::string(10000, 'a') + "\nc\n";
  for (Feed feed : {Feed::FILE, Feed::PIPE}) {
    Outcome got = RunOn(input, WithBudget(budget), feed);
    EXPECT_EQ(got.status, STATUS_FAILURE);
    EXPECT_TRUE(got.err.ends_with("\rError: Not enough memory!!!!")) << got.err;
  }
}

TEST_F(SortRunTest, StoresEachLineInABlockOfItsOwnSize) {
  std::vector<std::string> lines = DistinctLines(2000, 3);
  Budget budget{std::numeric_limits<std::size_t>::max()};
  RunOn(Lines(lines), WithBudget(budget));
  std::size_t text = 0;
  for (const std::string& line : lines) text += line.size() + 1;
  // The text, a length in front of each line and one line buffer.
  EXPECT_LE(budget.peak, text + lines.size() * sizeof(std::size_t) + 1024);
  EXPECT_GE(budget.peak, text);
}

// An allocator that refuses every block above a size, and one that counts
// the blocks it hands out: the run keeps its lines in blocks of both kinds.
struct SizeCap {
  std::size_t largest;
  std::size_t refused = 0;
};

void* CappedAllocate(std::size_t size, void* context) {
  SizeCap& cap = *static_cast<SizeCap*>(context);
  if (size > cap.largest) {
    ++cap.refused;
    return nullptr;
  }
  return std::malloc(size);
}

void PlainRelease(void* block, void*) { std::free(block); }

TEST_F(SortRunTest, PassesGiveTheSameBytesWhateverBlocksTheHeapHas) {
  // Keys spread over every range, a few lines long, CR LF on some: the
  // later passes of multi-pass mode take their lines from where the first
  // pass found them, in one block or, where the heap has none so large,
  // in one block each, and every way gives the same bytes.
  std::vector<std::string> lines = DistinctLines(7000, 11);
  for (std::size_t i = 0; i < lines.size(); i += 7) lines[i] += "\r";
  for (std::size_t i = 3; i < lines.size(); i += 500) lines[i] += std::string(3000, 'w');
  const std::string input = Lines(lines);
  for (std::int16_t ascending : {std::int16_t{1}, std::int16_t{0}}) {
    SCOPED_TRACE(testing::Message() << "ascending " << ascending);
    gAscending = ascending;
    Outcome plain = RunOn(input);
    EXPECT_EQ(plain.status, STATUS_OK);
    EXPECT_EQ(PassCounts(plain.err).size(), 10u);
    std::vector<std::string> trimmed = lines;
    for (std::string& line : trimmed) {
      if (line.back() == '\r') line.pop_back();
    }
    EXPECT_EQ(plain.out, Lines(SortedByKeys(trimmed)));
    for (Feed feed : {Feed::FILE, Feed::PIPE}) {
      SCOPED_TRACE(feed == Feed::FILE ? "file" : "pipe");
      SizeCap cap{8192};
      RunSetup setup;
      setup.allocator = RunAllocator{CappedAllocate, PlainRelease, &cap};
      Outcome capped = RunOn(input, setup, feed);
      EXPECT_GT(cap.refused, 0u);
      EXPECT_EQ(capped.status, plain.status);
      EXPECT_EQ(capped.out, plain.out);
      EXPECT_EQ(capped.err, plain.err);
    }
  }
}

TEST_F(SortRunTest, LinesTrimmedOfManyBytesComeBackWholeInTheLaterPasses) {
  // The single pass notes what trimming took off each line; where that is
  // more than it can note, the later passes read the input again instead
  // of taking their lines from where it found them.  Either way each line
  // comes back as it was stored.
  for (std::size_t crs : {std::size_t{1}, std::size_t{254}, std::size_t{255}, std::size_t{256}, std::size_t{600}}) {
    SCOPED_TRACE(testing::Message() << crs << " CRs");
    std::vector<std::string> lines = DistinctLines(6500, 5);
    for (std::size_t i = 2; i < lines.size(); i += 997) lines[i] += std::string(crs, '\r');
    std::vector<std::string> trimmed = DistinctLines(6500, 5);
    for (Feed feed : {Feed::FILE, Feed::PIPE}) {
      SCOPED_TRACE(feed == Feed::FILE ? "file" : "pipe");
      const Outcome got = RunOn(Lines(lines), RunSetup{}, feed);
      EXPECT_EQ(got.status, STATUS_OK);
      EXPECT_EQ(PassCounts(got.err).size(), 10u);
      EXPECT_EQ(got.out, Lines(SortedByKeys(trimmed)));
    }
  }
}

// --- Input that changes between passes -------------------------------------

bool InFirstRange(const std::string& line) {
  return VnCompareChar(static_cast<unsigned char>(line.empty() ? '\0' : line[0]), 'O') < 0;
}

// When a test alters the input file: while the run writes the output of
// the first pass of multi-pass mode, which it does only once that pass has
// read the whole input, and so before the next pass begins; or from within
// the heap, at a given block the run asks for while it reads.
enum class When { BETWEEN_PASSES, AT_BLOCK };

struct AllocationHook {
  int fd = -1;
  int calls = 0;
  int at = 0;  // the block at which change runs
  std::function<void(int)> change;
};

void* HookedAllocate(std::size_t size, void* context) {
  AllocationHook& hook = *static_cast<AllocationHook*>(context);
  if (++hook.calls == hook.at) hook.change(hook.fd);
  return std::malloc(size);
}

// Runs SortRun on a regular file that change alters at the time when
// says; the output goes into a pipe too small to take the first pass's
// output at once.  The file's times are put far back first, so that any
// change shows in them however soon it follows.
Outcome RunOnChangingFile(const std::string& input, When when, int atBlock, const std::function<void(int)>& change,
                          RunSetup setup) {
  const int in = MemoryFile(input);
  const timespec longAgo[2] = {{946684800, 0}, {946684800, 0}};
  EXPECT_EQ(futimens(in, longAgo), 0);
  int ends[2];
  EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
  EXPECT_GT(fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
  AllocationHook hook{in, 0, atBlock, change};
  if (when == When::AT_BLOCK) setup.allocator = RunAllocator{HookedAllocate, PlainRelease, &hook};
  Outcome result{};
  std::thread reader([&] {
    char block[4096];
    bool changed = false;
    for (ssize_t n; (n = read(ends[0], block, sizeof block)) > 0;) {
      if (!changed && when == When::BETWEEN_PASSES) change(in);
      changed = true;
      result.out.append(block, static_cast<std::size_t>(n));
    }
  });
  const int err = MemoryFile("");
  setup.input = in;
  setup.output = ends[1];
  setup.error = err;
  result.status = SortRun(setup);
  close(ends[1]);
  reader.join();
  close(ends[0]);
  result.err = ReadBack(err);
  close(err);
  close(in);
  return result;
}

std::string SwapFirstLetters(std::string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char& c = text[i];
    if (i == 0 || text[i - 1] == '\n') c = c == 'b' ? 't' : c == 't' ? 'b' : c;
  }
  return text;
}

// A run that reads its file again must not mix two versions of it: once
// the file is found changed after multi-pass mode began to read it, the run
// fails, and what it wrote are whole passes of the file as it was.  What
// changes before multi-pass mode begins is read from the start again.
TEST_F(SortRunTest, FileChangedBetweenPassesFailsInsteadOfMixingVersions) {
  // 1800 lines in the first range make far more output than the pipe
  // holds; every pass stores at most 2999 lines.
  std::vector<std::string> before;
  for (int i = 0; i < 1800; ++i) before.push_back("A" + std::string(20, 'x') + std::to_string(i));
  for (const std::string& line : DistinctLines(3000, 13)) {
    if (!InFirstRange(line)) before.push_back(line);
  }
  std::uint64_t seed = 17;
  support::Shuffle(before, seed);
  const std::string input = Lines(before);
  const std::string extra = Lines({"b-added", "x-added", "0-added", "m-added"});
  const std::string half = Lines(std::vector<std::string>(before.begin(), before.begin() + 2000));
  // The same bytes but for the letters b and t, swapped where they begin a
  // line: the same line ends, keys in other passes, none in the first.
  const std::string swapped = SwapFirstLetters(input);
  const auto writeAt = [](const std::string& bytes, std::size_t at) {
    return [&bytes, at](int fd) {
      EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
    };
  };
  const std::string lengthened = "0-first\n" + input;
  std::vector<std::string> firstRange;
  for (const std::string& line : before) {
    if (InFirstRange(line)) firstRange.push_back(line);
  }
  const std::string changed = "\rError: Cannot reread input (input changed while it was sorted)\n";

  struct Case {
    const char* name;
    When when;
    int atBlock;
    std::function<void(int)> change;
    int status;
    std::vector<int> passes;  // the lines each pass reported, for a failure
    std::string out;
  };
  // The single pass stores 2999 lines, a block each, after the line
  // buffer's: block 1000 is the single pass's, block 3100 the first
  // pass's of multi-pass mode.
  const Case cases[] = {
      {"unchanged", When::BETWEEN_PASSES, 0, [](int) {}, STATUS_OK, {}, Lines(SortedByKeys(before))},
      {"grown", When::BETWEEN_PASSES, 0, writeAt(extra, input.size()), STATUS_FAILURE, {1800, 0},
       Lines(SortedByKeys(firstRange))},
      // The second pass finds lines missing where the first pass saw them.
      {"shrunk", When::BETWEEN_PASSES, 0,
       [&](int fd) { EXPECT_EQ(ftruncate(fd, static_cast<off_t>(half.size())), 0); }, STATUS_FAILURE, {1800, 0},
       Lines(SortedByKeys(firstRange))},
      // Only the times tell: the second pass finds every line where it was.
      {"rewritten in place, same size", When::BETWEEN_PASSES, 0, writeAt(swapped, 0), STATUS_FAILURE, {1800, 0},
       Lines(SortedByKeys(firstRange))},
      {"rewritten while the single pass reads", When::AT_BLOCK, 1000, writeAt(swapped, 0), STATUS_OK, {},
       Lines(SortedByKeys(support::SplitLines(swapped)))},
      {"lengthened at its start while the single pass reads", When::AT_BLOCK, 1000, writeAt(lengthened, 0),
       STATUS_OK, {}, Lines(SortedByKeys(support::SplitLines(lengthened)))},
      {"rewritten while the first pass reads", When::AT_BLOCK, 3100, writeAt(swapped, 0), STATUS_FAILURE, {0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSetup setup;
    setup.tableSlots = 3000;
    Outcome got = RunOnChangingFile(input, c.when, c.atBlock, c.change, setup);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    if (c.status == STATUS_OK) {
      EXPECT_EQ(PassCounts(got.err).size(), 10u);
    } else {
      EXPECT_EQ(PassCounts(got.err), c.passes);
      EXPECT_TRUE(got.err.ends_with(changed)) << got.err.substr(got.err.size() < 100 ? 0 : got.err.size() - 100);
    }
  }
}

// --- Input that cannot be repositioned -------------------------------------

class SpoolTest : public SortRunTest {
 protected:
  void SetUp() override {
    SortRunTest::SetUp();
    ASSERT_TRUE(spool_.Create("talvek-spool"));
    dir_ = spool_.path().string();
  }
  bool DirEmpty() const { return std::filesystem::is_empty(dir_); }
  support::TempDir spool_;
  std::string dir_;
};

TEST_F(SpoolTest, PipeGivesTheSameOutputAsAFile) {
  std::vector<std::string> lines = DistinctLines(4000, 9);
  std::string input = Lines(lines);
  input.insert(0, "mixed\r\nends\r\r\n");  // trimmed the same way when spooled
  input += "last without end";
  struct Case {
    const char* name;
    int slots;
    std::size_t budget;
  };
  for (Case c : {Case{"table full", 3000, SIZE_MAX}, Case{"memory out", LINE_TABLE_SLOTS, 60000}}) {
    SCOPED_TRACE(c.name);
    Budget fileBudget{c.budget};
    RunSetup setup = WithBudget(fileBudget);
    setup.tableSlots = c.slots;
    setup.spoolDirectory = dir_.c_str();
    Outcome file = RunOn(input, setup);
    Budget pipeBudget{c.budget};
    setup.allocator.context = &pipeBudget;
    Outcome piped = RunOn(input, setup, Feed::PIPE);
    EXPECT_EQ(file.status, STATUS_OK);
    EXPECT_EQ(piped.status, STATUS_OK);
    EXPECT_EQ(PassCounts(piped.err).size(), 10u);
    EXPECT_EQ(piped.out, file.out);
    EXPECT_EQ(piped.err, file.err);
    EXPECT_TRUE(DirEmpty());
  }
}

TEST_F(SpoolTest, LongLineThatDidNotFitIsSpooledWhole) {
  // The line buffer cannot grow during the single pass while the stored
  // lines hold memory; once they are freed the line fits in its pass.
  std::string input;
  for (int i = 0; i < 40; ++i) input += "b" + std::string(90, 'x') + std::to_string(i) + "\n";
  const std::string longLine = "1" + std::string(3000, 'y');
  input += longLine + "\n" + "a\n";
  for (Feed feed : {Feed::FILE, Feed::PIPE}) {
    SCOPED_TRACE(feed == Feed::FILE ? "file" : "pipe");
    Budget budget{9000};
    RunSetup setup = WithBudget(budget);
    setup.spoolDirectory = dir_.c_str();
    Outcome got = RunOn(input, setup, feed);
    EXPECT_EQ(got.status, STATUS_OK) << got.err;
    EXPECT_EQ(got.out.size(), input.size());
    EXPECT_GT(budget.failures, 0u);
    EXPECT_TRUE(got.out.starts_with(longLine + "\na\nb"));
  }
}

TEST_F(SpoolTest, NoSpoolWhenOnePassIsEnough) {
  RunSetup setup;
  setup.spoolDirectory = "/nonexistent/talvek";
  Outcome got = RunOn("b\na\n", setup, Feed::PIPE);
  EXPECT_EQ(got.status, STATUS_OK);
  EXPECT_EQ(got.out, "a\nb\n");
}

TEST_F(SpoolTest, ReportsASpoolThatCannotBeMade) {
  RunSetup setup;
  setup.tableSlots = 3;
  setup.spoolDirectory = "/nonexistent/talvek";
  gProgress = 0;
  Outcome got = RunOn("c\nb\na\n", setup, Feed::PIPE);
  EXPECT_EQ(got.status, STATUS_FAILURE);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "\rError: Cannot reread input ("s + std::strerror(ENOENT) + ")\n");
}

TEST_F(SpoolTest, SpoolDirectoryDefaultsToTmpdir) {
  const char* old = std::getenv("TMPDIR");
  std::string saved = old ? old : "";
  setenv("TMPDIR", "/nonexistent/talvek", 1);
  RunSetup setup;
  setup.tableSlots = 3;
  Outcome missing = RunOn("c\nb\na\n", setup, Feed::PIPE);
  setenv("TMPDIR", dir_.c_str(), 1);
  Outcome present = RunOn("c\nb\na\n", setup, Feed::PIPE);
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
  EXPECT_EQ(missing.status, STATUS_FAILURE);
  EXPECT_EQ(present.status, STATUS_OK);
  EXPECT_EQ(present.out, "a\nb\nc\n");
  EXPECT_TRUE(DirEmpty());
}

TEST(OpenSpool, MakesAnUnnamedPrivateFileAboveTheStandardDescriptors) {
  // In a child, with 0, 1 and 2 closed: the spool must not take them.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(0);
    close(1);
    close(2);
    int err = 0;
    int fd = OpenSpool("/tmp", err);
    struct stat info {};
    if (fd < 3 || fstat(fd, &info) != 0) _exit(1);
    if (info.st_nlink != 0) _exit(2);                  // no name left in the directory
    if ((info.st_mode & 0777) != 0600) _exit(3);
    if ((fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) _exit(4);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(OpenSpool, ReportsWhyNoSpoolCouldBeMade) {
  int err = 0;
  EXPECT_EQ(OpenSpool("/nonexistent/talvek", err), -1);
  EXPECT_EQ(err, ENOENT);
  std::string longDir(5000, 'd');
  EXPECT_EQ(OpenSpool(longDir.c_str(), err), -1);
  EXPECT_NE(err, 0);
}

TEST_F(SortRunTest, RereadsFromWhereTheInputStarted) {
  int in = MemoryFile("skipped header\nc\nb\na\n");
  lseek(in, 15, SEEK_SET);
  int out = MemoryFile("");
  RunSetup setup;
  setup.input = in;
  setup.output = out;
  setup.error = out;
  setup.tableSlots = 3;
  gProgress = 0;
  EXPECT_EQ(SortRun(setup), STATUS_OK);
  EXPECT_EQ(ReadBack(out), "a\nb\nc\n");
  close(in);
  close(out);
}

// --- Input and output errors -----------------------------------------------

TEST_F(SortRunTest, ReportsReadAndWriteErrors) {
  int dir = open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  int closed = 999;
  ASSERT_EQ(fcntl(closed, F_GETFD), -1);
  ASSERT_GE(dir, 0);
  ASSERT_GE(full, 0);
  struct Case {
    const char* name;
    int input;   // -1: a memory file holding two lines
    int output;  // -1: a memory file
    std::string err;
  };
  const Case cases[] = {
      {"directory as input", dir, -1, "\rError: Cannot read input ("s + std::strerror(EISDIR) + ")\n"},
      {"closed input", closed, -1, "\rError: Cannot read input ("s + std::strerror(EBADF) + ")\n"},
      {"full device as output", -1, full, "\rError: Cannot write output ("s + std::strerror(ENOSPC) + ")\n"},
      {"closed output", -1, closed, "\rError: Cannot write output ("s + std::strerror(EBADF) + ")\n"},
  };
  gProgress = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int in = c.input >= 0 ? c.input : MemoryFile("b\na\n");
    int out = c.output >= 0 ? c.output : MemoryFile("");
    int err = MemoryFile("");
    RunSetup setup;
    setup.input = in;
    setup.output = out;
    setup.error = err;
    EXPECT_EQ(SortRun(setup), STATUS_FAILURE);
    EXPECT_EQ(ReadBack(err), c.err);
    if (c.input < 0) close(in);
    if (c.output < 0) close(out);
    close(err);
  }
  close(dir);
  close(full);
}

}  // namespace
