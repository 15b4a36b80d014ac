// The sort run under the syllable rules, end to end: the built talvek on
// word lists a Vietnamese reader can check, with and without /C and /R.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

using support::Outcome;

// Runs talvek with args on input given as bytes (through a file, so that the
// run can reposition it) and collects standard output; progress is off.
Outcome RunTalvek(const std::vector<std::string>& args, const std::string& input) {
  support::ChildSpec job;
  job.program = TALVEK_BINARY;
  job.args = args;
  job.input = support::Input::BYTES;
  job.bytes = input;
  job.error = support::Output::NUL;
  return support::RunOutcome(job);
}

std::string ReadFixture(const std::string& name) { return support::ReadFile(std::string(TALVEK_DATA_DIR) + "/" + name); }

using support::SplitLines;

}  // namespace

// The sort itself: /C puts bac before ba{ (c before the separator {), and
// /R reverses that, whichever line comes first in the input.
TEST(SyllableOrder, SeparatorPairWhateverTheInputOrder) {
  struct Case {
    std::vector<std::string> args;
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {{"/Q", "/C"}, "bac\nba{\n", "bac\nba{\n"},
      {{"/Q", "/C"}, "ba{\nbac\n", "bac\nba{\n"},
      {{"/Q", "/C", "/R"}, "bac\nba{\n", "ba{\nbac\n"},
      {{"/Q", "/C", "/R"}, "ba{\nbac\n", "ba{\nbac\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Outcome run = RunTalvek(c.args, c.input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.expected);
  }
}

// Word lists a Vietnamese reader can check (tests/data/*.out, VISCII):
// without /C an before àn before anh, ban before bàn before bang, tuyết before
// tuyền; with /C also ca, co, cu before cha, n before ng, ngh and nh, t before
// th and tr, and the words without an initial consonant among the others by
// their first letter.
TEST(SyllableOrder, WordListsComeOutInDictionaryOrder) {
  struct Case {
    const char* fixture;
    std::vector<std::string> args;
    bool reversed;
  };
  const Case cases[] = {
      {"syllable_vowels", {"/Q"}, false},
      {"syllable_vowels", {"/Q", "/R"}, true},
      {"syllable_compound", {"/Q", "/C"}, false},
      {"syllable_compound", {"/q", "/c", "/r"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string in = ReadFixture(std::string(c.fixture) + ".in");
    std::vector<std::string> expected = SplitLines(ReadFixture(std::string(c.fixture) + ".out"));
    ASSERT_GT(expected.size(), 10u);
    if (c.reversed) std::reverse(expected.begin(), expected.end());
    std::vector<std::string> reversedInput = SplitLines(in);
    std::reverse(reversedInput.begin(), reversedInput.end());
    for (const std::string& input : {in, support::JoinLines(reversedInput)}) {
      const Outcome run = RunTalvek(c.args, input);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(SplitLines(run.out), expected);
    }
  }
}

// Without /C the compound list keeps letter order among the clusters: cha
// sorts before co, the very pair /C turns round.
TEST(SyllableOrder, CompoundSwitchChangesTheOrder) {
  const Outcome plain = RunTalvek({"/Q"}, "co\ncha\nca\n");
  const Outcome compound = RunTalvek({"/Q", "/C"}, "co\ncha\nca\n");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(compound.status, 0);
  EXPECT_EQ(plain.out, "ca\ncha\nco\n");
  EXPECT_EQ(compound.out, "ca\nco\ncha\n");
}
