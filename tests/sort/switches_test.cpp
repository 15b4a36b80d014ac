// The switches as a user meets them: the built talvek sorts a small table
// of dishes and the cities they come from (tests/data/dishes.viscii, five
// lines, the city starting in column 13), and each switch puts the lines in
// the order a reader of Vietnamese expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

const char* const kInput = TALVEK_DATA_DIR "/dishes.viscii";

using support::Outcome;

// Runs talvek with args, standard input from the file input, standard
// output and standard error into pipes.
Outcome RunTalvek(const std::vector<std::string>& args, const char* input) {
  support::ChildSpec job;
  job.program = TALVEK_BINARY;
  job.args = args;
  job.input = support::Input::PATH;
  job.inputPath = input;
  return support::RunOutcome(job);
}

std::string Describe(const std::vector<std::string>& args) {
  std::string text = "talvek";
  for (const std::string& a : args) text += ' ' + a;
  return text;
}

// The input lines, 1 to 5 (in UTF-8; the file holds VISCII):
//   1 phở bò      hà nội
//   2 bánh xèo    cần thơ
//   3 Cơm tấm     sài gòn
//   4 bún chả     hải phòng
//   5 cao lầu     hội an
struct Case {
  std::vector<std::string> args;
  std::vector<int> order;  // the input lines in the order they must come out
};

TEST(Switches, EachSwitchGivesTheOrderAUserExpects) {
  const Case cases[] = {
      // Capitals before small letters; a before u, and a before ơ.
      {{"/Q"}, {3, 2, 4, 5, 1}},
      {{"/Q", "/R"}, {1, 5, 4, 2, 3}},
      {{"/Q", "/r", "/R"}, {1, 5, 4, 2, 3}},
      // Case folded, Cơm tấm falls between cao lầu and phở bò.
      {{"/Q", "/I"}, {2, 4, 5, 3, 1}},
      {{"/Q", "/I", "/R"}, {1, 3, 5, 4, 2}},
      // From column 13, by city: cần thơ, hà nội, hải phòng, hội an, sài gòn.
      {{"/Q", "/#13"}, {2, 1, 4, 5, 3}},
      {{"/Q", "/#13", "/R"}, {3, 5, 4, 1, 2}},
      // From the second word: bò, chả, lầu, tấm, xèo.
      {{"/Q", "/+2"}, {1, 4, 5, 3, 2}},
      {{"/Q", "/02"}, {1, 4, 5, 3, 2}},  // a leading digit counts as /+
      // From the last word: an, gòn, nội, phòng, thơ.
      {{"/Q", "/#999", "/-1"}, {5, 3, 1, 4, 2}},
      // Left of column 13 the last word is the dish's second one again.
      {{"/Q", "/#13", "/-1"}, {1, 4, 5, 3, 2}},
      // From column 13 the second word to the right is a city's second.
      {{"/Q", "/#13", "/+2"}, {5, 3, 1, 4, 2}},
      // Nothing lies left of column 1: every key is empty, the input order stays.
      {{"/Q", "/-1"}, {1, 2, 3, 4, 5}},
      {{"/Q", "/-1", "/R"}, {1, 2, 3, 4, 5}},
  };
  const std::vector<std::string> input = support::SplitLines(support::ReadFile(kInput));
  ASSERT_EQ(input.size(), 5u);
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.args));
    std::string want;
    for (int n : c.order) want += input[static_cast<std::size_t>(n - 1)] + "\n";
    const Outcome got = RunTalvek(c.args, kInput);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, want);
    EXPECT_EQ(got.err, "");
  }
}

TEST(Switches, ProgressGoesToStandardErrorUnlessQuiet) {
  const std::vector<std::vector<std::string>> argumentSets = {{}, {"/#13"}, {"/R", "/I"}};
  for (const std::vector<std::string>& args : argumentSets) {
    SCOPED_TRACE(Describe(args));
    const Outcome loud = RunTalvek(args, kInput);
    std::vector<std::string> quietArgs = args;
    quietArgs.push_back("/q");
    const Outcome quiet = RunTalvek(quietArgs, kInput);
    EXPECT_EQ(loud.status, 0);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_NE(loud.err.find("(5 lines)"), std::string::npos) << loud.err;
    EXPECT_NE(loud.err.find("---Done!---"), std::string::npos) << loud.err;
    // Progress never reaches the sorted output.
    EXPECT_EQ(loud.out, quiet.out);
  }
}

// More lines than one pass holds, each a number and then a word, sorted by
// the word (/+1): the passes must pick their lines by the key, not by the
// digits that start every line, or the first pass would get all of them
// and overflow.
TEST(Switches, MultiPassRangesFollowTheKey) {
  // One word for each pass range, in ascending order: anh, cá, dê, gà, lê,
  // nai, phở, tôm, ủ, xôi.
  const std::vector<std::string> words = {
      "anh", "c\xE1", "d\xEA", "g\xE0", "l\xEA", "nai", "ph\xB7", "t\xF4m", "\xFC", "x\xF4i",
  };
  constexpr int kLines = 7000;  // 700 a word: too many for one pass, few enough for each range
  std::string input;
  for (int i = 0; i < kLines; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%05d ", i);
    input += number + words[static_cast<std::size_t>((i * 7) % 10)] + "\n";
  }
  support::TempDir dir;
  ASSERT_TRUE(dir.Create("talvek-switches"));
  const std::string path = (dir.path() / "input").string();
  ASSERT_TRUE(support::WriteFile(path, input));

  std::vector<std::string> inputLines = support::SplitLines(input);
  std::sort(inputLines.begin(), inputLines.end());
  for (bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "/R" : "ascending");
    std::vector<std::string> args = {"/Q", "/+1"};
    if (descending) args.push_back("/R");
    const Outcome got = RunTalvek(args, path.c_str());
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    std::vector<std::string> outLines = support::SplitLines(got.out);
    // Word by word, in order; within one word the lines may come in any order.
    int previous = descending ? static_cast<int>(words.size()) : -1;
    for (const std::string& line : outLines) {
      const auto word = std::find(words.begin(), words.end(), line.substr(6));
      ASSERT_NE(word, words.end()) << line;
      const int index = static_cast<int>(word - words.begin());
      ASSERT_TRUE(descending ? index <= previous : index >= previous) << line;
      previous = index;
    }
    std::sort(outLines.begin(), outLines.end());
    EXPECT_EQ(outLines, inputLines);
  }
}

}  // namespace
