// The sort run under the syllable rules, end to end: the built talvek on
// word lists a Vietnamese reader can check, with and without /C and /R.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What one run of the built talvek wrote to standard output, and its status.
struct RunResult {
  std::string out;
  int status = -1;
};

// Runs talvek with args on input given as bytes (through a file, so that the
// run can reposition it) and collects standard output; progress is off.
RunResult RunTalvek(const std::vector<std::string>& args, const std::string& input) {
  RunResult run;
  // The test programs run in parallel: one file per process.
  const std::string path = testing::TempDir() + "syllable_order_input." + std::to_string(getpid());
  {
    std::ofstream f(path, std::ios::binary);
    f << input;
  }
  int out[2];
  if (pipe(out) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(path.c_str(), O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    if (in < 0 || null < 0) _exit(127);
    dup2(in, 0);
    dup2(out[1], 1);
    dup2(null, 2);
    close(out[0]);
    std::vector<char*> argv;
    std::string binary = TALVEK_BINARY;
    argv.push_back(binary.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) run.out.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  unlink(path.c_str());
  return run;
}

std::string ReadFixture(const std::string& name) {
  std::ifstream f(std::string(TALVEK_DATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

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
    const RunResult run = RunTalvek(c.args, c.input);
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
    std::vector<std::string> expected = Lines(ReadFixture(std::string(c.fixture) + ".out"));
    ASSERT_GT(expected.size(), 10u);
    if (c.reversed) std::reverse(expected.begin(), expected.end());
    std::vector<std::string> reversedInput = Lines(in);
    std::reverse(reversedInput.begin(), reversedInput.end());
    for (const std::string& input : {in, Joined(reversedInput)}) {
      const RunResult run = RunTalvek(c.args, input);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(Lines(run.out), expected);
    }
  }
}

// Without /C the compound list keeps letter order among the clusters: cha
// sorts before co, the very pair /C turns round.
TEST(SyllableOrder, CompoundSwitchChangesTheOrder) {
  const RunResult plain = RunTalvek({"/Q"}, "co\ncha\nca\n");
  const RunResult compound = RunTalvek({"/Q", "/C"}, "co\ncha\nca\n");
  EXPECT_EQ(plain.out, "ca\ncha\nco\n");
  EXPECT_EQ(compound.out, "ca\nco\ncha\n");
}
