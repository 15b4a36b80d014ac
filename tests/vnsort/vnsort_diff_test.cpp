// vnsort-bytes against LC_ALL=C sort: with the byte order as its key, the
// engine must write what a byte-order sort writes, byte for byte, status
// and first line of messages included, under every option the two share:
// fields and characters, -b, -f, -n, -r per key and global, -s, -u, -z,
// -c, -C, -m, and with the memory cut so small that every run goes to disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/random.h"

namespace {

namespace fs = std::filesystem;

using support::Outcome;

Outcome RunProgram(const std::string& program, const std::vector<std::string>& args) {
  support::ChildSpec job;
  job.program = program;
  job.args = args;
  job.environment = {{"LC_ALL", "C"}};
  return support::RunOutcome(job);
}

bool HaveSort() {
  static const bool have = RunProgram("sort", {"--version"}).status == 0;
  return have;
}

std::size_t Below(std::uint64_t& state, std::size_t n) {
  return static_cast<std::size_t>(support::NextRandom(state) % n);
}

// Lines of words of a small alphabet, so that keys tie and share
// beginnings, with blanks, tabs, separators, numbers, capitals, bytes above
// 0x7F (when high) and NUL bytes (when nul).
std::string RandomText(std::uint64_t seed, std::size_t lines, char end, bool nul, bool high = true) {
  std::uint64_t state = seed;
  std::vector<std::string> words = {"a", "b", "ab", "B", "Ab", "_", "10", "9", "-3", "2.5", "007", "", "z", "-", ".5", "x1"};
  if (high) words.insert(words.end(), {"\xE1", "\xC3\xA1", "\xE1\xBB\x9F"});
  const std::string gaps[] = {" ", "  ", "\t", ":", " :", ": "};
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    if (Below(state, 8) == 0) text += ' ';
    for (std::size_t n = 1 + Below(state, 4); n > 0; --n) {
      text += words[Below(state, words.size())];
      if (nul && Below(state, 30) == 0) text += '\0';
      if (n > 1) text += gaps[Below(state, std::size(gaps))];
    }
    if (end == '\0' && Below(state, 10) == 0) text += '\n';  // a line end inside a line of -z
    text += end;
  }
  if (Below(state, 2) == 0 && !text.empty()) text.pop_back();  // the last line unended
  return text;
}

// Numbers alone in their field: where -n of the two agrees (vnsort orders
// ties by the rest of the field, a byte-order sort by the whole line).
std::string NumberText(std::uint64_t seed, std::size_t lines) {
  std::uint64_t state = seed;
  const std::vector<std::string> numbers = {"0", "-0", "1", "01", "1.0", "1.", ".5", "0.50", "-1", "-1.5", "-.5",
                                            "10", "9", "100", "007", "-007.0", "0.000", "-0.001", " 12", "  -3",
                                            "123456789012345678901234567890", "-99.99"};
  std::string text;
  for (std::size_t i = 0; i < lines; ++i)
    text += numbers[Below(state, numbers.size())] + "|" + std::string(1, "abcB"[Below(state, 4)]) + "\n";
  return text;
}

class VnsortDiffTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveSort()) GTEST_SKIP() << "no sort to compare with";
    ASSERT_TRUE(dir_.Create("vnsort-diff"));
    temp_ = (dir_.path() / "tmp").string();
    fs::create_directory(temp_);
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    support::WriteFile(dir_.path() / name, bytes);
    return (dir_.path() / name).string();
  }

  // Runs both on the same arguments; vnsort-bytes also with extra before them.
  void Compare(const std::vector<std::string>& args, const std::vector<std::string>& extra = {}) {
    const Outcome want = RunProgram("sort", args);
    std::vector<std::string> mine = extra;
    mine.insert(mine.end(), args.begin(), args.end());
    const Outcome got = RunProgram(VNSORT_BYTES_BINARY, mine);
    SCOPED_TRACE(testing::PrintToString(mine));
    EXPECT_EQ(got.status, want.status);
    if (got.out != want.out) {
      // The first line that differs, not the whole output.
      const std::vector<std::string> a = support::SplitLines(got.out), b = support::SplitLines(want.out);
      std::size_t i = 0;
      while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
      FAIL() << "line " << i + 1 << ": " << testing::PrintToString(i < a.size() ? a[i] : "(none)") << " where sort has "
             << testing::PrintToString(i < b.size() ? b[i] : "(none)");
    }
    // The first line of a message: "sort: " and "vnsort: " before the same text.
    const auto first = [](const std::string& err) { return err.substr(0, err.find('\n')); };
    if (want.status == 1 && !want.err.empty()) {
      EXPECT_EQ("vn" + first(want.err), first(got.err));
    } else {
      EXPECT_EQ(got.err, want.err);
    }
  }

  support::TempDir dir_;
  std::string temp_;
};

// Options whose characters are bytes in VISCII, and in UTF-8 wherever no
// character position is counted.
struct OptionSet {
  std::vector<std::string> args;
  bool countsCharacters;
};

const OptionSet kOptionSets[] = {
    {{}, false},
    {{"-r"}, false},
    {{"-f"}, false},
    {{"-u"}, false},
    {{"-s"}, false},
    {{"-b"}, false},
    {{"-fu"}, false},
    {{"-ru"}, false},
    {{"-rs"}, false},
    {{"-k2"}, false},
    {{"-k2,2"}, false},
    {{"-k2,2", "-r"}, false},
    {{"-k2b,2"}, false},
    {{"-b", "-k2,3"}, false},
    {{"-s", "-k2,2"}, false},
    {{"-u", "-k1,1"}, false},
    {{"-k3,3", "-k1,1r"}, false},
    {{"-r", "-k2,2f", "-k1,1"}, false},
    {{"-t:", "-k2"}, false},
    {{"-t:", "-k2,2"}, false},
    {{"-t:", "-k2,2", "-k1,1r"}, false},
    {{"-t:", "-s", "-k3,3f"}, false},
    {{"-t", " ", "-k2,2"}, false},
    {{"-k1.2"}, true},
    {{"-k1.2,2.1"}, true},
    {{"-k2.2b,2.3b"}, true},
    {{"-t:", "-k1.3,1.4", "-k2.1,2.1"}, true},
    {{"-t:", "-k2.2,3.0"}, true},
};

TEST_F(VnsortDiffTest, WritesWhatAByteOrderSortWrites) {
  for (std::uint64_t seed = 1; seed <= 3; ++seed) {
    const std::string text = Write("text", RandomText(seed, 1500, '\n', true));
    const std::string ascii = Write("ascii", RandomText(seed + 10, 1500, '\n', false, false));
    for (const OptionSet& set : kOptionSets) {
      std::vector<std::string> args = set.args;
      args.push_back(text);
      Compare(args, {"--encoding=viscii"});
      if (!set.countsCharacters) Compare(args);
      args.back() = ascii;
      Compare(args);
      // Every run through the disk, merged in rounds.
      Compare(args, {"-S", "2K", "-T", temp_, "--parallel=2"});
    }
  }
  EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(VnsortDiffTest, NumbersAloneInTheirFieldSortAsWithASortN) {
  const std::string numbers = Write("numbers", NumberText(4, 3000));
  for (const std::vector<std::string>& set : std::vector<std::vector<std::string>>{
           {"-t|", "-k1,1n"}, {"-t|", "-k1,1nr"}, {"-t|", "-k1,1n", "-k2,2"}, {"-t|", "-k1,1n", "-s"},
           {"-t|", "-k1,1n", "-u"}, {"-t|", "-k2,2", "-k1,1nr"}, {"-t|", "-k1,1n", "-r"}}) {
    std::vector<std::string> args = set;
    args.push_back(numbers);
    Compare(args);
    Compare(args, {"-S", "1K", "-T", temp_});
  }
}

TEST_F(VnsortDiffTest, NulEndedLinesCheckAndMerge) {
  const std::string z = Write("z", RandomText(7, 2000, '\0', false));
  for (const std::vector<std::string>& set :
       std::vector<std::vector<std::string>>{{"-z"}, {"-z", "-r"}, {"-z", "-u", "-k2,2"}, {"-z", "-t:", "-k2"}}) {
    std::vector<std::string> args = set;
    args.push_back(z);
    Compare(args);
    Compare(args, {"-S", "1K", "-T", temp_});
  }
  // -c and -C on sorted and unsorted input, with and without -u.
  const std::string text = Write("text", RandomText(8, 800, '\n', false));
  const Outcome sorted = RunProgram("sort", {text});
  const std::string in = Write("sorted", sorted.out);
  const std::string unique = Write("unique", RunProgram("sort", {"-u", text}).out);
  for (const std::string& file : {text, in, unique})
    for (const char* option : {"-c", "-C", "-cu", "-Cu", "-cr"}) Compare({option, file});
  // -m of pieces sorted by sort, more than one round of them.
  std::vector<std::string> pieces;
  std::vector<std::string> lines = support::SplitLines(support::ReadFile(text));
  for (std::size_t i = 0; i < 40; ++i) {
    std::vector<std::string> piece;
    for (std::size_t k = i; k < lines.size(); k += 40) piece.push_back(lines[k]);
    const std::string raw = Write("raw" + std::to_string(i), support::JoinLines(piece));
    pieces.push_back(Write("piece" + std::to_string(i), RunProgram("sort", {raw}).out));
  }
  std::vector<std::string> args = {"-m"};
  args.insert(args.end(), pieces.begin(), pieces.end());
  Compare(args, {"-T", temp_});
  args.insert(args.begin(), "-u");
  Compare(args, {"-T", temp_});
  EXPECT_TRUE(fs::is_empty(temp_));
}

}  // namespace
