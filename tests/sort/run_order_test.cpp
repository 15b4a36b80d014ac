// The order the run writes, byte for byte, against the comb sort written out
// plainly (tests/support/comb_model.h): every comparison finds both key
// starts afresh with KeyStart and compares with VnCompare, exchanges only on
// 1 (or -1 descending), and the gaps shrink by the integer rule.  Whatever the run keeps between comparisons (key
// starts found once per line, for one, or the ranks of the lines' sort keys)
// must leave this order as it is, and the spinner frames the sort draws, for
// equal keys, empty keys and keys that form a cycle under the comparison.
// And the bytes of standard output and standard error on one file, with
// standard error gathered, against the same run writing each piece of
// standard error at once.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "sort/key.h"
#include "sort/options.h"
#include "sort/run.h"
#include "sort/status.h"
#include "tests/support/comb_model.h"
#include "tests/support/files.h"
#include "tests/support/random.h"
#include "tests/support/run_options.h"
#include "viet/chars.h"
#include "viet/compare.h"
#include "viet/sortkey.h"

namespace {

using support::JoinLines;
using support::MemoryFile;
using support::ReadBack;
using support::NextRandom;

std::string RunOn(const std::vector<std::string>& lines, int tableSlots, int& status) {
  RunSetup setup;
  setup.input = MemoryFile(JoinLines(lines));
  setup.output = MemoryFile("");
  setup.error = MemoryFile("");
  setup.tableSlots = tableSlots;
  status = SortRun(setup);
  std::string out = ReadBack(setup.output);
  close(setup.input);
  close(setup.output);
  close(setup.error);
  return out;
}

// Returns the number of exchanges made at an index that is a multiple of
// 16: the spinner frames the sort draws.
int CombSortAsWritten(std::vector<std::string>& lines) {
  return support::ModelCombSort(lines, gAscending != 0, [](const std::string& a, const std::string& b) {
    return VnCompare(a.c_str() + KeyStart(a.c_str()), b.c_str() + KeyStart(b.c_str()),
                     static_cast<unsigned>(gCaseMode), gCompound);
  });
}

// The lines of one pass of multi-pass mode, or all of them with single = true.
std::string Expected(const std::vector<std::string>& lines, bool single) {
  auto sorted = [](std::vector<std::string> part) {
    CombSortAsWritten(part);
    return JoinLines(part);
  };
  if (single) return sorted(lines);
  std::vector<unsigned char> bounds = {0x00, 'O', 'c', 'd', 'g', 'l', 'n', 'p', 't', 'u', 0x7F};
  if (gCaseMode != 0) bounds.erase(bounds.begin() + 1);
  const int ranges = static_cast<int>(bounds.size()) - 1;
  std::string text;
  for (int pass = 1; pass <= ranges; ++pass) {
    const int r = gAscending ? pass - 1 : ranges - pass;
    std::vector<std::string> part;
    for (const std::string& line : lines) {
      int c = static_cast<unsigned char>(line[KeyStart(line.c_str())]);
      if (gCaseMode != 0) c = VnToLower(c);
      const bool top = bounds[static_cast<std::size_t>(r + 1)] == 0x7F && c == 0x7F;
      if (top || (VnCompareChar(c, bounds[static_cast<std::size_t>(r)]) >= 0 &&
                  VnCompareChar(c, bounds[static_cast<std::size_t>(r + 1)]) < 0))
        part.push_back(line);
    }
    text += sorted(part);
  }
  return text;
}

// Lines of one to four words with separators, digits and capitals between,
// many of them repeated or differing only in a tone or in case; among them
// the three keys hòan, hoà, hoan, each sorting before the next and the last
// before the first.
std::vector<std::string> GeneratedLines(int n) {
  const char* const kWords[] = {
      "ba", "b\xE1", "b\xE0", "B\xE0", "b\xE4", "b\xE3", "b\xD5", "ban", "bang", "b\xE0n", "c\xE1",
      "cha", "ch\xE0", "nga", "ngh\xE8", "nh\xE0", "tha", "tr\xE0", "\xF0i", "\xD0i", "h\xF2" "an",
      "ho\xE0", "hoan", "an", "\xE0n", "anh", "\xC6m", "\x02" "n", "x", "12", "-", "",
  };
  const char* const kSeparators[] = {" ", "  ", ", ", "1", " - ", "\t"};
  constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];
  constexpr std::size_t kSeparatorCount = sizeof kSeparators / sizeof kSeparators[0];
  std::uint64_t state = 5;
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    std::string line;
    for (std::uint64_t words = 1 + NextRandom(state) % 4; words > 0; --words) {
      line += kWords[NextRandom(state) % kWordCount];
      if (words > 1) line += kSeparators[NextRandom(state) % kSeparatorCount];
    }
    lines.push_back(line);
  }
  return lines;
}

// Compares two outputs and names the first line where they part, rather
// than printing both whole.
void ExpectSameText(const std::string& got, const std::string& want) {
  if (got == want) return;
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t line = static_cast<std::size_t>(std::count(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  ADD_FAILURE() << "outputs differ from line " << line + 1 << " (byte " << at << ")";
}

// Expects the run of lines, shuffled from seed, to write what the comb
// sort as written makes of them.
void ExpectShuffledRunAsWritten(std::vector<std::string> lines, std::uint64_t seed) {
  support::Shuffle(lines, seed);
  int status = -1;
  ExpectSameText(RunOn(lines, LINE_TABLE_SLOTS, status), Expected(lines, true));
  EXPECT_EQ(status, STATUS_OK);
}

struct Options {
  const char* name;
  int column;  // 0-based, as ParseOptions leaves it
  int wordOffset;
  int caseMode;
  int compound;
  int ascending;
};

constexpr Options kOptions[] = {
    {"defaults", 0, 0, 0, 0, 1},
    {"/R", 0, 0, 0, 0, 0},
    {"/+2", 0, 2, 0, 0, 1},
    {"/#4", 3, 0, 0, 0, 1},
    {"/#6 /-1 /C", 5, -1, 0, 1, 1},
    {"/+1 /I /C /R", 0, 1, 3, 1, 0},
    {"/#9 /-2", 8, -2, 0, 0, 1},
    {"/+3 /I", 0, 3, 3, 0, 1},
    {"/I /R", 0, 0, 3, 0, 0},
};

void PrintTo(const Options& options, std::ostream* out) { *out << options.name; }

// Returns the name of a test's switch set: its letters and digits.
std::string OptionsName(const testing::TestParamInfo<Options>& param) {
  std::string name;
  for (const char* p = param.param.name; *p != '\0'; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  return name.empty() ? std::string("defaults") : name;
}

// Returns the switch sets under which the run ranks lines by their sort
// keys: all of them, the compound flag's with the keys of the compound
// order.
std::vector<Options> RankedOptions() { return std::vector<Options>(std::begin(kOptions), std::end(kOptions)); }

class RunOrderTest : public support::RunOptionsTest<testing::TestWithParam<Options>> {
 protected:
  void SetUp() override {
    RunOptionsTest::SetUp();
    const Options& o = GetParam();
    gProgress = 0;
    gKeyColumn = static_cast<std::int16_t>(o.column);
    gWordOffset = static_cast<std::int16_t>(o.wordOffset);
    gCaseMode = static_cast<std::int16_t>(o.caseMode);
    gCompound = static_cast<std::int16_t>(o.compound);
    gAscending = static_cast<std::int16_t>(o.ascending);
  }
};

// The tests of what the ranks decide, under the switch sets of
// RankedOptions only.
class RankedRunOrderTest : public RunOrderTest {};

TEST_P(RunOrderTest, SinglePassMatchesTheCombSortAsWritten) {
  const std::vector<std::string> lines = GeneratedLines(1500);
  int status = -1;
  const std::string out = RunOn(lines, LINE_TABLE_SLOTS, status);
  EXPECT_EQ(status, STATUS_OK);
  ExpectSameText(out, Expected(lines, true));
}

// Distinct lines of one or two syllables, every one of which has a sort
// key under either case mode: the run ranks them all and, with no
// spinner to draw, takes the ranks' order without sweeping.
std::vector<std::string> DistinctRankedLines(int n) {
  const char* const kInitials[] = {"", "b", "ch", "ng", "nh", "tr", "H", "Qu"};
  const char* const kVowels[] = {"a", "\xE0", "\xE1", "\xE2", "o\xE0", "\xF2" "a", "oa", "u\xF4", "\xDF\xBD", "i\xEA", "\xD5"};
  const char* const kFinals[] = {"", "n", "ng", "c", "t"};
  std::uint64_t state = 11;
  std::vector<std::string> lines;
  auto syllable = [&] {
    const char* vowel = kVowels[NextRandom(state) % std::size(kVowels)];
    const bool open = std::string(vowel) == "\xF2" "a";  // toned on the first of two vowels
    return std::string(kInitials[NextRandom(state) % std::size(kInitials)]) + vowel +
           (open ? "" : kFinals[NextRandom(state) % std::size(kFinals)]);
  };
  while (static_cast<int>(lines.size()) < n) {
    std::string line = syllable();
    if (NextRandom(state) % 2 == 0) line += " " + syllable();
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
  }
  return lines;
}

TEST_P(RankedRunOrderTest, DistinctRankedLinesMatchTheCombSortAsWritten) {
  const std::vector<std::string> lines = DistinctRankedLines(1200);
  std::vector<std::uint8_t> key(1024);
  for (const std::string& line : lines)
    ASSERT_NE(VnSortKey(line.c_str() + KeyStart(line.c_str()), static_cast<unsigned>(gCaseMode), key.data()),
              VN_NO_SORT_KEY)
        << line;
  int status = -1;
  ExpectSameText(RunOn(lines, LINE_TABLE_SLOTS, status), Expected(lines, true));
  EXPECT_EQ(status, STATUS_OK);
}

TEST_P(RankedRunOrderTest, RankedCopiesMatchTheCombSortAsWritten) {
  // Copies of ranked lines share a rank and print the same, so the ranks'
  // order stands without the sweeps; lines that share a rank and print
  // differently (their keys end at a NUL) leave it to the sweeps.
  const std::vector<std::string> distinct = DistinctRankedLines(400);
  for (const bool showing : {false, true}) {
    SCOPED_TRACE(showing ? "ties that show" : "copies only");
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < distinct.size(); ++i) {
      lines.push_back(distinct[i]);
      if (i % 5 == 0) lines.insert(lines.end(), 3, distinct[i]);
      if (showing && i % 40 == 0)
        for (const char* tail : {"1", "2", "3", "4", "5", "6"}) lines.push_back(distinct[i] + '\0' + tail);
    }
    ExpectShuffledRunAsWritten(lines, 29);
  }
}

TEST_P(RankedRunOrderTest, AFewLinesWithoutSortKeysMatchTheCombSortAsWritten) {
  // Up to three lines without a sort key are placed among the ranked ones
  // and checked against every other line; a cycle or a tie through them
  // sends the pass back to the sweeps.
  const struct {
    const char* name;
    std::vector<std::string> extra;
  } kCases[] = {
      {"one", {"intranet"}},
      {"three, strictly ordered", {"intranet", "bana", "Unicode"}},
      {"a cycle: hoan < hòan < hoà < hoan", {"h\xF2" "an", "ho\xE0", "hoan"}},
      {"a tie", {"bana", "bana"}},
      // Keys end at a NUL: these tie and still print differently, so the
      // sweeps decide which comes first.
      {"a tie that shows", {std::string("bana\0x", 6), std::string("bana\0y", 6), "intranet"}},
      {"the same cycle, in another order", {"ho\xE0", "hoan", "h\xF2" "an"}},
      {"too many to check", {"intranet", "bana", "Unicode", "email"}},
      // Copies print the same, so they may go in any order among
      // themselves: they count once, and go behind the line they copy.
      // Lines that tie and print differently still send the pass to the
      // sweeps.  No ranked line begins with these letters, so that the
      // lines are strictly ordered but for the copies.
      {"copies of a line without a key", {"m\xE0na", "m\xE0na", "intranet", "m\xE0na", "m\xE0na"}},
      {"copies of three lines without a key",
       {"m\xE0na", "v\xE0na", "m\xE0na", "l\xE0na", "v\xE0na", "l\xE0na", "m\xE0na"}},
      {"copies of four lines without a key", {"m\xE0na", "v\xE0na", "m\xE0na", "l\xE0na", "s\xE0na", "s\xE0na"}},
      {"copies of a line whose key is dropped",
       {"Copyright", "Copyright", "C\xF3 th\xEA", "Copyright", "Co", "Copyright"}},
      {"copies in a cycle", {"h\xF2" "an", "ho\xE0", "h\xF2" "an", "hoan", "ho\xE0"}},
      {"copies and ties that show",
       {"m\xE0na", std::string("m\xE0na\0z", 6), std::string("m\xE0na\0y", 6), "m\xE0na",
        std::string("m\xE0na\0x", 6), std::string("m\xE0na\0w", 6), std::string("m\xE0na\0v", 6)}},
      {"dropped copies and ties that show",
       {"Copyright", std::string("Copyright\0z", 11), "C\xF3 th\xEA", std::string("Copyright\0y", 11),
        "Copyright", std::string("Copyright\0x", 11), std::string("Copyright\0w", 11)}},
  };
  for (const auto& c : kCases) {
    for (const std::ptrdiff_t at : {0, 100, 500}) {
      SCOPED_TRACE(std::string(c.name) + ", inserted at line " + std::to_string(at));
      std::vector<std::string> lines = DistinctRankedLines(500);
      lines.insert(lines.begin() + at, c.extra.begin(), c.extra.end());
      int status = -1;
      ExpectSameText(RunOn(lines, LINE_TABLE_SLOTS, status), Expected(lines, true));
      EXPECT_EQ(status, STATUS_OK);
    }
  }
}

TEST_P(RunOrderTest, RepeatedKeyTextsMatchTheCombSortAsWritten) {
  // Lines whose key texts repeat take the key of the first of them: the
  // same line again, the same words behind another first word (one key
  // text once the key starts behind it), lines without a key, empty
  // lines, and a repeat whose bytes part only behind a NUL.
  const std::vector<std::string> distinct = DistinctRankedLines(150);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    lines.push_back(distinct[i]);
    if (i % 3 == 0) lines.push_back(distinct[i]);
    if (i % 4 == 0) lines.push_back("x " + distinct[i]);
    if (i % 4 == 1) lines.push_back("b\xE0 " + distinct[i]);
    if (i % 10 == 0) lines.push_back("bana " + distinct[(i * 7) % distinct.size()]);
    if (i % 25 == 0) lines.push_back("");
    if (i % 30 == 0)
      for (const char* tail : {"1", "2", "3", "4", "5", "6"}) lines.push_back(distinct[i] + '\0' + tail);
  }
  ExpectShuffledRunAsWritten(lines, 23);
}

TEST_P(RunOrderTest, LongSharedBeginningsMatchTheCombSortAsWritten) {
  // Neighbours in the input that share a long beginning: each line's sort
  // key is begun from the one before it.  Among them lines whose keys come
  // to nothing (bàna, hòan) or carry risks (file_, Copyright), whose
  // beginnings the next line takes over all the same; and every eighth
  // line begins otherwise, so that no beginning is every line's.
  const std::string said = "ng\xDF\xBD" "i ta n\xF3i, ";
  const std::string prefix = said + said + said + said;
  const char* const kTails[] = {"ba", "b\xE1", "b\xE0 ba", "b\xE0na", "h\xF2" "an", "file_", "Copyright",
                                "c\xF3 th\xEA", "ba b\xE3", "BA_", "x{", "an"};
  std::uint64_t state = 17;
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) {
    std::string line = prefix.substr(0, prefix.size() - NextRandom(state) % 8);
    line += kTails[NextRandom(state) % std::size(kTails)];
    if (NextRandom(state) % 3 == 0) line += std::string(" ") + kTails[NextRandom(state) % std::size(kTails)];
    if (i % 8 == 0) line = "ba " + line;
    lines.push_back(line);
  }
  int status = -1;
  ExpectSameText(RunOn(lines, LINE_TABLE_SLOTS, status), Expected(lines, true));
  EXPECT_EQ(status, STATUS_OK);
}

TEST_P(RunOrderTest, BeginningsSharedByEveryLineMatchTheCombSortAsWritten) {
  // Every key text of the pass begins with the same long text, so every
  // key begins with the same bytes, which are written only once.  Behind
  // it the lines part in tones (ba, b\xE1, ...), in words at risk (date
  // after danh and before d\xE0i, Copyright), in words that leave a line
  // without a key (b\xE0na, h\xF2an), in a tail long enough to be built
  // on; some are the beginning alone or repeat an earlier line, after so
  // many lines that repeats are no longer looked for.
  const std::string said = "ng\xDF\xBD" "i ta n\xF3i, ";
  const std::string prefix = said + said + said + said;
  const char* const kTones[] = {"ba", "b\xE1", "b\xE0", "b\xE4", "b\xE3", "b\xD5"};
  const char* const kTails[] = {"d\xE0i), iso", "d\xD5ng printf", "danh s\xE1" "ch", "danh", "date (ng\xE0y)",
                                "date", "data", "d\xE0", "Copyright", "Co", "C\xF3 th\xEA", "file_", "b\xE0na",
                                "h\xF2" "an", "m\xF4t hai ba b\xDFn n\xE3m s\xE1u b\xE4y t\xE1m ch\xEDn m\xDF\xBD" "i m\xF4t"};
  std::uint64_t state = 29;
  std::vector<std::string> lines;
  for (int i = 0; i < 700; ++i) {
    std::string line = prefix.substr(0, prefix.size() - NextRandom(state) % 8);
    if (line.size() == prefix.size() && NextRandom(state) % 2 == 0) {
      for (int syllable = 0; syllable < 5; ++syllable) line += std::string(kTones[NextRandom(state) % 6]) + " ";
    } else if (line.size() == prefix.size()) {
      line += kTails[NextRandom(state) % std::size(kTails)];
    }
    if (i > 300 && NextRandom(state) % 10 == 0)
      line = NextRandom(state) % 2 == 0 ? prefix : lines[NextRandom(state) % lines.size()];
    lines.push_back(line);
  }
  int status = -1;
  ExpectSameText(RunOn(lines, LINE_TABLE_SLOTS, status), Expected(lines, true));
  EXPECT_EQ(status, STATUS_OK);
  // The same where the first line has no key, and where every line begins
  // with a word at risk.
  std::vector<std::string> keyless = lines;
  keyless[0] = prefix + "b\xE0na";
  std::vector<std::string> atRisk = lines;
  for (std::string& line : atRisk) line = "ba{ " + line;
  for (const auto& other : {keyless, atRisk}) {
    ExpectSameText(RunOn(other, LINE_TABLE_SLOTS, status), Expected(other, true));
    EXPECT_EQ(status, STATUS_OK);
  }
}

TEST_P(RunOrderTest, SmallRunsThroughCyclesMatchTheCombSortAsWritten) {
  // A few lines, most of them in cycles of the comparison (h\xF2an before
  // ho\xE0 before hoan before h\xF2an; date after danh, before d\xE0i), so
  // that the last sweeps, at a gap of one, go on exchanging where a
  // consistent order would have settled: each such sweep meets the pairs
  // the sweep before it left in place again, and must still make every
  // comparison where a line has moved.
  const char* const kWords[] = {"h\xF2" "an", "ho\xE0", "hoan", "date", "danh", "d\xE0i", "ba", "b\xE1"};
  std::uint64_t state = 61;
  for (int run = 0; run < 300; ++run) {
    std::vector<std::string> lines(2 + NextRandom(state) % 40);
    for (std::string& line : lines) {
      line = kWords[NextRandom(state) % std::size(kWords)];
      if (NextRandom(state) % 4 == 0) line += std::string(" ") + kWords[NextRandom(state) % std::size(kWords)];
    }
    int status = -1;
    ExpectSameText(RunOn(lines, LINE_TABLE_SLOTS, status), Expected(lines, true));
    EXPECT_EQ(status, STATUS_OK);
    if (HasFailure()) return;
  }
}

TEST_P(RunOrderTest, ManyLinesWithoutSortKeysMatchTheCombSortAsWritten) {
  // Too many lines without a key for the order without sweeps: the sweeps
  // compare them by their keys, the same pairs again and again, either
  // way round, among ranked lines.
  const char* const kWords[] = {"m\xE0na", "h\xF2" "an", "v\xE0na", "t\xE1" "ai", "ba", "b\xE1", "an", "m\xE0"};
  std::uint64_t state = 53;
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i) {
    std::string line = kWords[NextRandom(state) % std::size(kWords)];
    for (std::uint64_t words = NextRandom(state) % 3; words > 0; --words)
      line += std::string(" ") + kWords[NextRandom(state) % std::size(kWords)];
    lines.push_back(line);
  }
  int status = -1;
  ExpectSameText(RunOn(lines, LINE_TABLE_SLOTS, status), Expected(lines, true));
  EXPECT_EQ(status, STATUS_OK);
}

TEST_P(RunOrderTest, LongLinesMatchTheCombSortAsWritten) {
  // Lines long enough that their sort keys are built in part first: many
  // share a beginning of a few words, so that parts have to be built on,
  // and further on some hold words that leave a line without a key or with
  // risks, which only a part built far enough meets.
  const char* const kBeginnings[] = {"", "ng\xDF\xBD" "i ta n\xF3i, ", "\\fB\\-\\-", "Copyright (c) ",
                                     "c\xF3 th\xEA l\xE0m ", "\\fB\\-\\-help\\fP "};
  const char* const kWords[] = {"ba", "b\xE1", "b\xE0", "ban", "b\xE0n", "ch\xE0", "nga", "tr\xE0", "\xF0i",
                                "an", "\xE0n", "b\xE0na", "h\xF2" "an", "ho\xE0", "hoan", "file_", "BA", "x{",
                                "Foundation", "c\xF3", "context", "con", "12"};
  std::uint64_t state = 41;
  std::vector<std::string> lines;
  for (int i = 0; i < 1200; ++i) {
    std::string line = kBeginnings[NextRandom(state) % std::size(kBeginnings)];
    for (std::uint64_t words = 3 + NextRandom(state) % 6; words > 0; --words) {
      line += kWords[NextRandom(state) % std::size(kWords)];
      line += NextRandom(state) % 5 == 0 ? ", " : " ";
    }
    if (NextRandom(state) % 7 == 0 && !lines.empty()) line = lines[NextRandom(state) % lines.size()];
    lines.push_back(line);
  }
  int status = -1;
  ExpectSameText(RunOn(lines, LINE_TABLE_SLOTS, status), Expected(lines, true));
  EXPECT_EQ(status, STATUS_OK);
}

// Expects standard output and standard error of a single pass over lines,
// with progress on, to be those of the comb sort as written: a frame for
// every 16 lines read, one for every exchange the sort makes at a multiple
// of 16, one for every 16 lines written.  The sort's frames depend on its
// every exchange, so the ranks must lead it through the very same ones.
void ExpectFramesAsWritten(const std::vector<std::string>& lines) {
  gProgress = 1;
  std::vector<std::string> sorted = lines;
  const int sortFrames = CombSortAsWritten(sorted);
  const int n = static_cast<int>(lines.size());
  int spin = 0;
  auto frames = [&](int count) {
    std::string text;
    for (int k = 0; k < count; ++k, spin = (spin + 1) % 4) text += std::string(1, "|/-\\"[spin]) + "\b";
    return text;
  };
  std::string want = "\rReading input.....";
  want += frames((n + 15) / 16);
  want += " (" + std::to_string(n) + " lines)\nSorting strings...";
  want += frames(sortFrames);
  want += "\rPrinting sorted strings....\n";
  want += frames((n + 15) / 16);
  want += "\r---Done!---\n";

  RunSetup setup;
  setup.input = MemoryFile(JoinLines(lines));
  setup.output = MemoryFile("");
  setup.error = MemoryFile("");
  EXPECT_EQ(SortRun(setup), STATUS_OK);
  ExpectSameText(ReadBack(setup.output), JoinLines(sorted));
  EXPECT_EQ(ReadBack(setup.error), want);
  close(setup.input);
  close(setup.output);
  close(setup.error);
}

// Runs passes of ranked lines with words at risk among them, some two to a
// line, runs times from seed, each against the comb sort as written, and
// every tenth's spinner frames against the frames it draws.
template <std::size_t N>
void RunAmongRankedLines(const char* const (&atRisk)[N], std::uint64_t seed, int runs) {
  const std::vector<std::string> ranked = DistinctRankedLines(300);
  std::uint64_t state = seed;
  int status = -1;
  for (int run = 0; run < runs; ++run) {
    std::vector<std::string> lines;
    for (std::uint64_t n = 20 + NextRandom(state) % 100; n > 0; --n) lines.push_back(ranked[NextRandom(state) % ranked.size()]);
    for (std::uint64_t n = 4 + NextRandom(state) % 40; n > 0; --n) {
      std::string line = atRisk[NextRandom(state) % N];
      if (NextRandom(state) % 3 == 0) line += std::string(" ") + atRisk[NextRandom(state) % N];
      lines.push_back(line);
    }
    support::Shuffle(lines, state);
    ExpectSameText(RunOn(lines, LINE_TABLE_SLOTS, status), Expected(lines, true));
    EXPECT_EQ(status, STATUS_OK);
    if (run % 10 == 0) ExpectFramesAsWritten(lines);
    gProgress = 0;
    if (testing::Test::HasFailure()) return;
  }
}

TEST_P(RunOrderTest, SpinnerFramesMatchTheCombSortAsWritten) {
  for (const auto& lines : {GeneratedLines(700), DistinctRankedLines(700)}) ExpectFramesAsWritten(lines);
}

TEST_P(RankedRunOrderTest, LinesWithRanksOfTheirOwnDrawTheFramesOfTheCombSortAsWritten) {
  // Every line ranked, no two alike: the sweeps move the ranks alone, at
  // every gap, in passes of every size and in orders that make them
  // exchange everywhere or nowhere.
  for (int n : {1, 2, 9, 17, 100, 701}) {
    std::vector<std::string> lines = DistinctRankedLines(n);
    ExpectFramesAsWritten(lines);
    CombSortAsWritten(lines);
    ExpectFramesAsWritten(lines);  // sorted already, or reversed under /R
    std::reverse(lines.begin(), lines.end());
    ExpectFramesAsWritten(lines);
    gProgress = 0;
    if (HasFailure()) return;
  }
}

TEST_P(RankedRunOrderTest, DroppedKeysMatchTheCombSortAsWritten) {
  // Words that are no syllables beside syllables that begin as they do
  // (dài, dán, dạng, danh against date, data) put keys at risk: a key
  // dropped for its risks orders its line against the ranked lines outside
  // the run of keys around it, those within are compared with it, and its
  // copies equal it.  A cycle among them (date after danh, before dài)
  // sends the pass to the sweeps, where every such decision shows in the
  // order and in the spinner frames.
  const char* const kAtRisk[] = {
      "d\xE0i), iso", "d\xE1n m\xF4t d\xF2ng", "d\xD5ng printf", "danh s\xE1" "ch", "danh", "date (ng\xE0y)",
      "date", "data", "database", "d\xE0", "Copyright", "Co", "C\xF3 th\xEA", "intranet", "ban", "bana", "b\xE0n",
  };
  std::vector<std::string> lines = DistinctRankedLines(400);
  std::uint64_t seed = 23;
  for (int copy = 0; copy < 3; ++copy)
    for (const char* line : kAtRisk) lines.push_back(line);
  support::Shuffle(lines, seed);
  int status = -1;
  ExpectSameText(RunOn(lines, LINE_TABLE_SLOTS, status), Expected(lines, true));
  EXPECT_EQ(status, STATUS_OK);
  ExpectFramesAsWritten(lines);
}

TEST_P(RankedRunOrderTest, DroppedLinesAmongCyclesMatchTheCombSortAsWritten) {
  // Many small passes in which most keys at risk are dropped: words that
  // are no syllables beside syllables spelt as they begin (date, data,
  // dai, danh, d\xE0i), syllables followed by a character that outweighs a
  // letter (ba{, ba~), and the cycles among them.  A dropped line that
  // compares with every other line as one place among the ranked lines
  // says is given a rank there before the sweeps; lines in a cycle, and
  // pairs of dropped lines that do not compare as their places say, stay
  // without one, and every comparison must still be the comparison's.
  // First passes that show a fault each: one in which the dropped key
  // of d\xD5ng database is placed and that of date (ng\xE0y) d\xE1n is not,
  // though it lies in the other's run (the two must still be compared, not
  // ordered by their keys); two whose dropped keys lie next to each other,
  // with risks of different spans, or of one span but not in one run (each
  // has a run of its own).
  const std::vector<std::string> kFixedPasses[] = {
      {"date (ng\xE0y) d\xE1n", "d\xD5ng d\xE0", "d\xD5ng database", "d\xD5ng dan"},
      {"d\xE0 d\xE0", "dan{ d\xE0 dan{", "dany date danh"},
      {"dan da~", "d\xE0i data d\xE1n", "d\xE0i da~ dany", "dan data danh"},
  };
  int status = -1;
  for (const std::vector<std::string>& lines : kFixedPasses) {
    ExpectSameText(RunOn(lines, LINE_TABLE_SLOTS, status), Expected(lines, true));
    EXPECT_EQ(status, STATUS_OK);
  }
  const char* const kAtRisk[] = {
      "date", "data", "dai", "danh", "d\xE0i", "d\xE1n", "d\xD5ng", "date (ng\xE0y)", "database", "dan", "d\xE0",
      "ba{", "ba~", "b\xE1{", "ba", "b\xE1", "bana", "b\xE0n", "ban", "Co", "C\xF3", "con", "context", "x{",
  };
  RunAmongRankedLines(kAtRisk, 71, 150);
}

TEST_P(RankedRunOrderTest, WordsWithoutAVowelBesideSyllablesMatchTheCombSortAsWritten) {
  // Under the compound flag a word without a vowel (cx, ls, ngh, c[) is
  // weighed letter by letter against a syllable that begins as it does,
  // and a syllable's initial consonants as a whole against another's:
  // cx < cy but cu < chx and cy < chu, so the keys of the words without a
  // vowel are at risk where a syllable's initial ends within them, and
  // some of them lie in cycles (cu < cha < chx < cu).  Without the flag
  // they are plain words and syllables.
  const char* const kAtRisk[] = {
      "cx", "cy", "cu", "ca", "cha", "chu", "chx", "ch", "c[", "c{", "C[", "Cu", "ls", "lu", "la", "l\xFA",
      "ngh", "nghe", "ngo", "nh", "nhu", "ng", "t", "th", "tr", "tu", "tha", "x", "xy", "c\xE1", "ch\xF9",
  };
  RunAmongRankedLines(kAtRisk, 1456, 120);
}

TEST_P(RunOrderTest, EveryPassMatchesTheCombSortAsWritten) {
  // A table too small for the whole input, large enough for every range.
  const std::vector<std::string> lines = GeneratedLines(1500);
  int status = -1;
  const std::string out = RunOn(lines, 1200, status);
  ASSERT_EQ(status, STATUS_OK);
  ExpectSameText(out, Expected(lines, false));
}

TEST_P(RunOrderTest, PassesAfterALongFirstOneMatchTheCombSortAsWritten) {
  // The first pass of a process long enough for it moves the sort's tables,
  // and the room for its keys, to a block of their own (each test runs in a
  // process of its own); the passes after it, long and short, and the runs
  // after it use that block.
  std::vector<std::string> lines = GeneratedLines(3000);
  const std::vector<std::string> ranked = DistinctRankedLines(1000);
  lines.insert(lines.end(), ranked.begin(), ranked.end());
  int status = -1;
  ExpectShuffledRunAsWritten(lines, 41);
  const std::vector<std::string> more = GeneratedLines(7000);
  ExpectSameText(RunOn(more, LINE_TABLE_SLOTS, status), Expected(more, false));
  EXPECT_EQ(status, STATUS_OK);
  ExpectShuffledRunAsWritten(GeneratedLines(60), 43);
}

TEST_P(RunOrderTest, RunsWhoseLinesTakeTheHugeBlockMatchTheCombSortAsWritten) {
  // Lines of three generated lines each take more than the heap's first
  // chunks, and the rest come from the huge block, from its end down; the
  // keys go between them and the tables.  The second run's lines take the
  // chunks the first gave back and more, where the first run's keys were.
  for (const int n : {3000, 5000}) {
    const std::vector<std::string> parts = GeneratedLines(3 * n);
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back(parts[3 * i] + " " + parts[3 * i + 1] + " " + parts[3 * i + 2]);
    int status = -1;
    ExpectSameText(RunOn(lines, LINE_TABLE_SLOTS, status), Expected(lines, true));
    EXPECT_EQ(status, STATUS_OK);
  }
}

INSTANTIATE_TEST_SUITE_P(Switches, RunOrderTest, testing::ValuesIn(kOptions), OptionsName);
INSTANTIATE_TEST_SUITE_P(Switches, RankedRunOrderTest, testing::ValuesIn(RankedOptions()), OptionsName);

// Runs SortRun with standard output and standard error on one file.
std::string RunOnOneFile(const std::string& input, int tableSlots, bool gather, int& status) {
  RunSetup setup;
  setup.input = MemoryFile(input);
  setup.output = MemoryFile("");
  setup.error = setup.output;
  setup.tableSlots = tableSlots;
  setup.gatherErrors = gather;
  status = SortRun(setup);
  std::string both = ReadBack(setup.output);
  close(setup.input);
  close(setup.output);
  return both;
}

struct SharedCase {
  const char* name;
  std::vector<std::string> lines;
  int tableSlots;
  int status;
};

TEST(RunErrors, GatheredStandardErrorKeepsItsPlaceBesideTheOutput) {
  std::vector<std::string> wide;  // more than one output block of 64 KB
  for (const std::string& line : GeneratedLines(2000)) wide.push_back(line + std::string(60, 'x'));
  std::vector<std::string> crowded(40, "a");  // one range that cannot fit
  crowded.push_back("1");
  const SharedCase cases[] = {
      {"one pass", GeneratedLines(300), LINE_TABLE_SLOTS, STATUS_OK},
      {"ten passes", GeneratedLines(1500), 1200, STATUS_OK},
      {"output in several blocks", wide, LINE_TABLE_SLOTS, STATUS_OK},
      {"a range too full after a first pass", crowded, 20, STATUS_FAILURE},
      {"empty input", {}, LINE_TABLE_SLOTS, STATUS_OK},
  };
  gProgress = 1;
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = JoinLines(c.lines);
    int atOnceStatus = -1;
    int gatheredStatus = -1;
    const std::string atOnce = RunOnOneFile(input, c.tableSlots, false, atOnceStatus);
    const std::string gathered = RunOnOneFile(input, c.tableSlots, true, gatheredStatus);
    EXPECT_EQ(atOnceStatus, c.status);
    EXPECT_EQ(gatheredStatus, c.status);
    ASSERT_NE(atOnce.find("\rReading input....."), std::string::npos);
    ExpectSameText(gathered, atOnce);
  }
}

TEST(RunErrors, StandardErrorOnAFileOfItsOwnHoldsWhatItHoldsWrittenAtOnce) {
  // On two files standard error waits until the end of the run, or until
  // its block is full; what each file holds is the same.
  std::vector<std::string> crowded(40, "a");
  crowded.push_back("1");
  // Ten passes over 16000 lines draw a frame for every sixteenth line
  // stored, and for many exchanges.
  const std::vector<std::string> many = GeneratedLines(16000);
  const SharedCase cases[] = {
      {"one pass", GeneratedLines(300), LINE_TABLE_SLOTS, STATUS_OK},
      {"ten passes", GeneratedLines(1500), 1200, STATUS_OK},
      {"more progress than a block", many, LINE_TABLE_SLOTS, STATUS_OK},
      {"a range too full after a first pass", crowded, 20, STATUS_FAILURE},
  };
  gProgress = 1;
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string outputs[2];
    std::string errors[2];
    for (const bool gather : {false, true}) {
      RunSetup setup;
      setup.input = MemoryFile(JoinLines(c.lines));
      setup.output = MemoryFile("");
      setup.error = MemoryFile("");
      setup.tableSlots = c.tableSlots;
      setup.gatherErrors = gather;
      EXPECT_EQ(SortRun(setup), c.status);
      outputs[gather] = ReadBack(setup.output);
      errors[gather] = ReadBack(setup.error);
      for (int fd : {setup.input, setup.output, setup.error}) close(fd);
    }
    ASSERT_NE(errors[0].find("\rReading input....."), std::string::npos);
    ExpectSameText(outputs[1], outputs[0]);
    ExpectSameText(errors[1], errors[0]);
    if (c.lines.size() == many.size()) {
      EXPECT_GT(errors[0].size(), 16384u);  // the block's size (RunStorage)
    }
  }
}

}  // namespace
