// vnsort with the library's collation key: against talvek on every input
// talvek can sort, exactly talvek's output on the shipped samples, the key
// dump sorted by a byte-order sort, UTF-8 and VISCII alike, and the runs on
// disk against the in-memory order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/random.h"
#include "tests/support/viscii.h"
#include "viet/chars.h"
#include "viet/compare.h"

namespace {

namespace fs = std::filesystem;

using support::Outcome;

Outcome RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  support::ChildSpec job;
  job.program = program;
  job.args = args;
  job.input = support::Input::BYTES;
  job.bytes = input;
  job.environment = {{"LC_ALL", "C"}};
  return support::RunOutcome(job);
}

Outcome Talvek(const std::vector<std::string>& switches, const std::string& input) {
  std::vector<std::string> args{"/Q"};
  args.insert(args.end(), switches.begin(), switches.end());
  return RunProgram(TALVEK_BINARY, args, input);
}

Outcome Vnsort(const std::vector<std::string>& args, const std::string& input) {
  return RunProgram(VNSORT_BINARY, args, input);
}

// Returns the vnsort options that ask for the order of talvek's switches.
std::vector<std::string> VnsortOptions(const std::vector<std::string>& switches) {
  std::vector<std::string> options;
  for (const std::string& s : switches) {
    if (s == "/R") options.push_back("-r");
    if (s == "/I") options.push_back("-f");
    if (s == "/C") options.push_back("--compound");
    if (s.rfind("/#", 0) == 0) options.push_back("--column=" + s.substr(2));
    if (s.rfind("/+", 0) == 0 || s.rfind("/-", 0) == 0) options.push_back("--word=" + s.substr(1));
  }
  return options;
}

const std::vector<std::string> kSwitchSets[] = {
    {}, {"/R"}, {"/I"}, {"/C"}, {"/I", "/C", "/R"}, {"/#3"}, {"/+2"}, {"/#9", "/-1"},
};

// The key text talvek compares for a line under the switches (its column
// and word offset), found by the same rule as talvek's KeyStart.
std::string KeyText(const std::string& line, const std::vector<std::string>& switches) {
  std::size_t column = 0;
  int word = 0;
  for (const std::string& s : switches) {
    if (s.rfind("/#", 0) == 0) column = std::stoul(s.substr(2)) - 1;
    if (s.rfind("/+", 0) == 0) word = std::stoi(s.substr(2));
    if (s.rfind("/-", 0) == 0) word = -std::stoi(s.substr(2));
  }
  const auto letter = [&](std::size_t i) { return VnCharClass(line[i]) >= CLASS_VOWEL; };
  std::size_t pos = std::min(column, line.size());
  if (word == 0) return line.substr(pos);
  int words = 0;
  bool after = true;
  if (word > 0) {
    for (; pos < line.size(); ++pos) {
      if (!letter(pos)) {
        after = true;
      } else if (after) {
        after = false;
        if (++words == word) return line.substr(pos);
      }
    }
    return "";
  }
  while (pos > 0) {
    --pos;
    if (!letter(pos)) {
      after = true;
    } else if (after) {
      after = false;
      if (++words == -word) {
        while (pos > 0 && letter(pos - 1)) --pos;
        return line.substr(pos);
      }
    }
  }
  return "";
}

// Returns, for each distinct key text, the number of its strongly connected
// component under "comes before" of VnCompare (Tarjan's algorithm on the
// dense graph): texts in one component of more than one are ordered in a
// circle by it, which no total order keeps.
std::map<std::string, int> Circles(const std::vector<std::string>& keys, unsigned caseMode, int compound) {
  std::vector<std::string> texts = keys;
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  const std::size_t n = texts.size();
  std::vector<std::vector<bool>> before(n, std::vector<bool>(n));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      before[i][j] = i != j && VnCompare(texts[i].c_str(), texts[j].c_str(), caseMode, compound) < 0;
  std::vector<int> index(n, -1), low(n, 0), component(n, -1);
  std::vector<std::size_t> stack;
  std::vector<bool> onStack(n);
  int counter = 0, components = 0;
  const auto visit = [&](const auto& self, std::size_t v) -> void {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    onStack[v] = true;
    for (std::size_t w = 0; w < n; ++w) {
      if (!before[v][w]) continue;
      if (index[w] < 0) {
        self(self, w);
        low[v] = std::min(low[v], low[w]);
      } else if (onStack[w]) {
        low[v] = std::min(low[v], index[w]);
      }
    }
    if (low[v] == index[v]) {
      std::size_t w;
      do {
        w = stack.back();
        stack.pop_back();
        onStack[w] = false;
        component[w] = components;
      } while (w != v);
      ++components;
    }
  };
  for (std::size_t v = 0; v < n; ++v)
    if (index[v] < 0) visit(visit, v);
  std::map<std::string, int> result;
  for (std::size_t i = 0; i < n; ++i) result[texts[i]] = component[i];
  return result;
}

// VISCII lines of one to three syllables from the sample words, capitals
// and separators among them: ties after folding, words that share
// beginnings, syllables that differ in one tone.
std::vector<std::string> SampleLines(std::uint64_t seed, std::size_t count) {
  std::vector<std::string> words = support::SplitLines(support::ReadFile(TALVEK_EXAMPLES_DIR "/words.viscii"));
  for (const char* file : {"vietnamese.in", "syllable_vowels.in", "syllable_compound.in"})
    for (const std::string& line : support::SplitLines(support::ReadFile(std::string(TALVEK_DATA_DIR) + "/" + file)))
      words.push_back(line);
  std::uint64_t state = seed;
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(support::NextRandom(state) % n); };
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    std::string line;
    for (std::size_t n = 1 + below(3); n > 0; --n) {
      std::string word = words[below(words.size())];
      if (below(5) == 0 && !word.empty()) word[0] = static_cast<char>(VnToUpper(word[0]));
      line += (line.empty() ? "" : below(4) ? " " : ", ") + word;
    }
    lines.push_back(line);
  }
  return lines;
}

// vnsort -s orders as talvek does wherever talvek's comparison gives an
// order: two lines may come in the other order only when their key texts
// compare equal or lie on one circle of the comparison.
TEST(VnsortCollation, OrdersAsTalvekBarringTiesAndCircles) {
  for (std::uint64_t seed = 1; seed <= 2; ++seed) {
    const std::vector<std::string> lines = SampleLines(seed, 1200);
    const std::string input = support::JoinLines(lines);
    for (const std::vector<std::string>& switches : kSwitchSets) {
      SCOPED_TRACE(testing::PrintToString(switches));
      const Outcome want = Talvek(switches, input);
      std::vector<std::string> args{"--encoding=viscii", "-s"};
      const std::vector<std::string> options = VnsortOptions(switches);
      args.insert(args.end(), options.begin(), options.end());
      const Outcome got = Vnsort(args, input);
      ASSERT_EQ(want.status, 0) << want.err;
      ASSERT_EQ(got.status, 0) << got.err;
      const std::vector<std::string> t = support::SplitLines(want.out), v = support::SplitLines(got.out);
      std::vector<std::string> sortedT = t, sortedV = v;
      std::sort(sortedT.begin(), sortedT.end());
      std::sort(sortedV.begin(), sortedV.end());
      ASSERT_EQ(sortedV, sortedT) << "not the same lines";

      const bool fold = std::find(switches.begin(), switches.end(), "/I") != switches.end();
      const bool compound = std::find(switches.begin(), switches.end(), "/C") != switches.end();
      const unsigned caseMode = fold ? CASE_FOLD | CASE_TIEBREAK : 0;
      std::vector<std::string> keys;
      for (const std::string& line : lines) keys.push_back(KeyText(line, switches));
      const std::map<std::string, int> circle = Circles(keys, caseMode, compound ? 1 : 0);
      // Every pair that the two outputs put in opposite orders.
      std::map<std::string, std::size_t> firstInTalvek;
      for (std::size_t i = t.size(); i-- > 0;) firstInTalvek[t[i]] = i;
      std::size_t explained = 0;
      for (std::size_t i = 0; i < v.size(); ++i) {
        for (std::size_t j = i + 1; j < v.size(); ++j) {
          if (v[i] == v[j] || firstInTalvek[v[i]] < firstInTalvek[v[j]]) continue;
          const std::string a = KeyText(v[i], switches), b = KeyText(v[j], switches);
          const bool tie = VnCompare(a.c_str(), b.c_str(), caseMode, compound ? 1 : 0) == 0;
          const bool onACircle = circle.at(a) == circle.at(b);
          ASSERT_TRUE(tie || onACircle) << testing::PrintToString(v[i]) << " before "
                                        << testing::PrintToString(v[j]) << " where talvek has them the other way";
          ++explained;
        }
      }
      RecordProperty("inversions_" + std::to_string(seed), static_cast<int>(explained));
    }
  }
}

// The samples that ship with talvek, sorted as talvek sorts them, byte for
// byte: those whose lines hold no NUL and no CR, which talvek reads apart,
// and but for the fixtures of a word followed by a character heavier than
// a letter.  There the orders part on purpose: talvek's comparison puts
// "bac" before "ba{", and "ba{" before "bà" before "bac" (a circle), where
// the total order puts a word before its longer forms whatever follows it.
TEST(VnsortCollation, SortsTheShippedSamplesExactlyAsTalvek) {
  const auto partsOnPurpose = [](const fs::path& path) {
    return path.filename().string().rfind("compound_separator", 0) == 0;
  };
  std::vector<std::pair<fs::path, std::vector<std::string>>> samples = {
      {fs::path(TALVEK_EXAMPLES_DIR) / "words.viscii", {}},
      {fs::path(TALVEK_DATA_DIR) / "dishes.viscii", {}},
      {fs::path(TALVEK_DATA_DIR) / "dishes.viscii", {"/#13"}},
      {fs::path(TALVEK_DATA_DIR) / "dishes.viscii", {"/+2"}},
      {fs::path(TALVEK_DATA_DIR) / "dishes.viscii", {"/#999", "/-1"}},
      {fs::path(TALVEK_DATA_DIR) / "dishes.viscii", {"/I"}},
  };
  for (const auto& entry : fs::directory_iterator(TALVEK_DATA_DIR)) {
    if (entry.path().extension() != ".in" || partsOnPurpose(entry.path())) continue;
    std::vector<std::string> switches;
    fs::path args = entry.path();
    args.replace_extension(".args");
    std::string typed;
    if (support::TryReadFile(args, typed))
      for (const std::string& s : support::SplitLines(typed))
        if (s != "/q" && s != "/Q") switches.push_back(s);
    samples.emplace_back(entry.path(), switches);
  }
  int compared = 0;
  for (const auto& [path, switches] : samples) {
    const std::string input = support::ReadFile(path);
    if (input.find('\0') != std::string::npos || input.find('\r') != std::string::npos) continue;
    SCOPED_TRACE(path.filename().string() + " " + testing::PrintToString(switches));
    std::vector<std::string> args{"--encoding=viscii", "-s"};
    const std::vector<std::string> options = VnsortOptions(switches);
    args.insert(args.end(), options.begin(), options.end());
    const Outcome want = Talvek(switches, input);
    const Outcome got = Vnsort(args, input);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, want.out);
    ++compared;
  }
  EXPECT_GE(compared, 12);
}

std::string Utf8Of(const std::string& viscii) {
  std::string out;
  EXPECT_TRUE(support::Iconv("VISCII", "UTF-8", viscii, out));
  return out;
}

// The key dump sorted by a byte-order sort, stably on its first field, and
// cut after the tab: the bytes of vnsort -s, under every kind of key.
TEST(VnsortCollation, TheKeyDumpSortedByBytesIsTheSort) {
  if (!support::IconvHasViscii()) GTEST_SKIP() << "iconv has no VISCII";
  support::TempDir dir;
  ASSERT_TRUE(dir.Create("vnsort-dump"));
  const std::string text = Utf8Of(support::JoinLines(SampleLines(3, 3000)));
  const fs::path file = dir.path() / "text";
  support::WriteFile(file, text);
  const std::vector<std::vector<std::string>> optionSets = {
      {}, {"-f"}, {"-r"}, {"--compound"}, {"-k2"}, {"-k2,2", "-k1,1r"}, {"-n"}, {"--word=+2"}};
  for (const auto& options : optionSets) {
    SCOPED_TRACE(testing::PrintToString(options));
    std::string joined;
    for (const std::string& o : options) joined += " " + o;
    const std::string pipeline = "set -e; \"$0\" --key-dump" + joined +
                                 " < \"$1\" | LC_ALL=C sort -s -t \"$(printf '\\t')\" -k1,1 | cut -f2-";
    const Outcome piped = RunProgram("sh", {"-c", pipeline, VNSORT_BINARY, file.string()}, "");
    std::vector<std::string> args{"-s"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(file.string());
    const Outcome sorted = Vnsort(args, "");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, sorted.out);
  }
}

// The order does not depend on the encoding the text comes in, nor on
// whether the runs went through the disk.
TEST(VnsortCollation, Utf8AndVisciiAndRunsOnDiskAgree) {
  if (!support::IconvHasViscii()) GTEST_SKIP() << "iconv has no VISCII";
  support::TempDir dir;
  ASSERT_TRUE(dir.Create("vnsort-agree"));
  const std::string viscii = support::JoinLines(SampleLines(4, 4000));
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{}, {"-f"}, {"-u"}, {"-r", "--compound"}, {"-k2,2", "-s"}}) {
    SCOPED_TRACE(testing::PrintToString(options));
    std::vector<std::string> v{"--encoding=viscii"}, u, disk{"-S", "4K", "-T", dir.path().string()};
    v.insert(v.end(), options.begin(), options.end());
    u.insert(u.end(), options.begin(), options.end());
    disk.insert(disk.end(), options.begin(), options.end());
    const Outcome fromViscii = Vnsort(v, viscii);
    const Outcome fromUtf8 = Vnsort(u, Utf8Of(viscii));
    const Outcome throughDisk = Vnsort(disk, Utf8Of(viscii));
    EXPECT_EQ(Utf8Of(fromViscii.out), fromUtf8.out);
    EXPECT_EQ(throughDisk.out, fromUtf8.out);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

}  // namespace

// Where the total order parts from talvek's comparison on purpose: a word
// ends before any letter, whatever character follows it.
TEST(VnsortCollation, PutsAWordBeforeItsLongerFormsWhateverFollowsIt) {
  const Outcome got = Vnsort({"--encoding=viscii"}, "bac\nba{\nb\xE0\n");
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "ba{\nb\xE0\nbac\n");
  const Outcome talvek = Talvek({"/Q"}, "bac\nba{\n");
  EXPECT_EQ(talvek.out, "bac\nba{\n") << "talvek's comparison puts the longer word first here";
}
