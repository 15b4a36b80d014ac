// talvek end to end under faults that come while it runs: its input file
// truncated, appended to or rewritten in place between two passes of
// multi-pass mode, and a reader of its standard error that was gone before
// it started or goes away while it writes.
//
// Each case checks the exit status (128 + the signal for a signal), the
// exact standard error and the output: every input line once, the lines of
// the first pass only, or nothing, neighbours in order.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/random.h"
#include "viet/chars.h"
#include "viet/compare.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// First characters that spread the lines over the ranges of multi-pass
// mode, at most four of them in one range (0, A and H in the first): no
// pass holds more than some 3000 of 20000 lines.
constexpr char kFirst[] = "0AHOVabcdeghiklmnopqrstuvxy";

// 20000 lines of about 2 kB, some 41 MB, like the file of the report: a
// first character from kFirst, a random word, the line's number, filler.
std::string FatInput() {
  std::uint64_t state = 41;
  std::string text;
  text.reserve(std::size_t{42} << 20);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t r = support::NextRandom(state);
    text += kFirst[r % (sizeof kFirst - 1)];
    r >>= 8;
    for (int k = 0; k < 8; ++k, r >>= 5) text += static_cast<char>('a' + r % 26);
    text += " " + std::to_string(i) + " ";
    text.append(1500 + support::NextRandom(state) % 1100, "xyz"[i % 3]);
    text += '\n';
  }
  return text;
}

// 20000 short lines, the same spread: ten passes, and some 20 kB of
// progress texts on standard error.
std::string ManyInput() {
  std::uint64_t state = 20;
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t r = support::NextRandom(state);
    text += kFirst[r % (sizeof kFirst - 1)];
    r >>= 8;
    for (int k = 0; k < 6; ++k, r >>= 5) text += static_cast<char>('a' + r % 26);
    text += " " + std::to_string(i) + "\n";
  }
  return text;
}

// What happens to the input file once the first bytes of the output have
// come, while talvek writes the output of the first pass (more than the
// pipe holds) and so before the second pass reads.
enum class Change { NONE, TRUNCATE, APPEND, REWRITE };
// Standard output: a pipe the test reads (and changes the input on), or a
// pipe whose reader is closed before talvek starts.
enum class Out { WATCHED_PIPE, CLOSED_PIPE, FILE };
// Standard error: a file, a pipe whose reader is closed before talvek
// starts, or a pipe of 4 kB whose reader takes five bytes and closes it.
enum class Err { FILE, CLOSED_PIPE, READER_GOES };
enum class Want { ALL, FIRST_PASS, NONE };

struct Case {
  const char* name;
  std::vector<std::string> args;
  bool fat;  // FatInput, else ManyInput
  Change change;
  Out out;
  Err err;
  bool sigpipeIgnored;  // talvek starts with SIGPIPE ignored
  int status;
  std::string errText;  // standard error, byte for byte; for READER_GOES what the reader took
  Want want;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kChanged = "\rError: Cannot reread input (input changed while it was sorted)\n";
const std::string kTooMany = "\rError: Too many similar word";

const Case kCases[] = {
    // The rig itself: the same pipe, nothing changed.
    {"InputUnchangedWhileTheOutputIsRead", {"/Q"}, true, Change::NONE, Out::WATCHED_PIPE, Err::FILE, false, 0, "",
     Want::ALL},
    // The report: 3182 lines lost and one corrupted, status 0.  The second
    // pass finds lines missing where the first pass saw them.
    {"InputTruncatedBetweenPasses", {"/Q"}, true, Change::TRUNCATE, Out::WATCHED_PIPE, Err::FILE, false, 1, kChanged,
     Want::FIRST_PASS},
    {"InputAppendedToBetweenPasses", {"/Q"}, true, Change::APPEND, Out::WATCHED_PIPE, Err::FILE, false, 1, kChanged,
     Want::FIRST_PASS},
    // Only the modification time tells: every line lies where it lay.
    {"InputRewrittenInPlaceBetweenPasses", {"/Q"}, true, Change::REWRITE, Out::WATCHED_PIPE, Err::FILE, false, 1,
     kChanged, Want::FIRST_PASS},
    // The report: status 141 with 709 of 20000 lines written.
    {"StandardErrorAClosedPipe", {}, false, Change::NONE, Out::FILE, Err::CLOSED_PIPE, false, 0, "", Want::ALL},
    {"StandardErrorReaderGoesAway", {}, false, Change::NONE, Out::FILE, Err::READER_GOES, false, 0, "\rRead",
     Want::ALL},
    // The message is lost, the status is not.
    {"StandardErrorAClosedPipeWhenTheRunFails", {"/#999"}, false, Change::NONE, Out::FILE, Err::CLOSED_PIPE, false,
     1, "", Want::NONE},
    {"StandardErrorAClosedPipeAfterABadSwitch", {"/X"}, false, Change::NONE, Out::FILE, Err::CLOSED_PIPE, false, 2,
     "", Want::NONE},
    // A reader of the output that is gone still ends talvek as SIGPIPE
    // does every filter, whatever standard error is...
    {"StandardOutputAndStandardErrorClosedPipes", {}, false, Change::NONE, Out::CLOSED_PIPE, Err::CLOSED_PIPE, false,
     128 + SIGPIPE, "", Want::NONE},
    // ...unless SIGPIPE was ignored when it started: the write fails then.
    {"StandardOutputAClosedPipeWithSigpipeIgnored", {"/Q"}, false, Change::NONE, Out::CLOSED_PIPE, Err::FILE, true, 1,
     "\rError: Cannot write output ("s + std::strerror(EPIPE) + ")\n", Want::NONE},
};

// Returns an empty string when out holds exactly the lines of want, each
// ended by LF, every two neighbours in order; otherwise what is wrong.
std::string CheckSorted(std::vector<std::string> want, const std::string& out) {
  if (!out.empty() && out.back() != '\n') return "the output does not end with a line end";
  std::vector<std::string> got = support::SplitLines(out);
  for (std::size_t i = 1; i < got.size(); ++i) {
    if (VnCompare(got[i - 1].c_str(), got[i].c_str(), 0, 0) == 1) {
      return "lines " + std::to_string(i - 1) + " and " + std::to_string(i) + " are out of order";
    }
  }
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  if (got != want) {
    return "the output holds " + std::to_string(got.size()) + " lines, not the " + std::to_string(want.size()) +
           " lines wanted";
  }
  return "";
}

// The lines of the first pass: their keys, the whole lines, begin below 'O'.
std::vector<std::string> FirstPass(const std::vector<std::string>& lines) {
  std::vector<std::string> first;
  for (const std::string& line : lines) {
    if (VnCompareChar(static_cast<unsigned char>(line[0]), 'O') < 0) first.push_back(line);
  }
  return first;
}

// Returns nothing; changes the file at path as change says.
void ChangeFile(const fs::path& path, Change change, std::size_t size) {
  switch (change) {
    case Change::NONE:
      return;
    case Change::TRUNCATE:
      EXPECT_EQ(truncate(path.c_str(), 20000000), 0);  // as in the report: in the middle of a line
      return;
    case Change::APPEND: {
      const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      EXPECT_EQ(write(fd, "added\n0 added\n", 14), 14);
      close(fd);
      return;
    }
    case Change::REWRITE: {
      // One byte of filler in the middle of the file, for another.
      const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      char c = 0;
      const auto at = static_cast<off_t>(size / 2);
      EXPECT_EQ(pread(fd, &c, 1, at), 1);
      c = c == 'x' ? 'y' : 'x';
      EXPECT_EQ(pwrite(fd, &c, 1, at), 1);
      close(fd);
      return;
    }
  }
}

using support::Outcome;

class FaultTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_.Create("talvek-fault")); }

  // Returns how talvek ran on input, a file at a path of its own, with its
  // standard handles as the case says.
  Outcome Run(const Case& c, const std::string& input) {
    const fs::path path = temp_.path() / "input";
    if (!support::WriteFile(path, input)) return {};
    // Far back, so that a rewrite shows in the time however soon it follows.
    const timespec longAgo[2] = {{946684800, 0}, {946684800, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);

    support::ChildSpec job;
    job.program = TALVEK_BINARY;
    job.argv0 = "talvek";
    job.args = c.args;
    job.input = support::Input::PATH;
    job.inputPath = path.string();
    if (c.sigpipeIgnored) job.inChild = [] { signal(SIGPIPE, SIG_IGN); };

    Outcome result;
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    std::thread outReader;
    std::thread errReader;
    if (c.out == Out::FILE) {
      job.output = support::Output::FILE;
    } else {
      EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
      job.output = support::Output::FD;
      job.outputFd = out[1];
      if (c.out == Out::CLOSED_PIPE) {
        close(out[0]);
      } else {
        EXPECT_GT(fcntl(out[1], F_SETPIPE_SZ, 4096), 0);
        outReader = std::thread([&, fd = out[0]] {
          char block[4096];
          bool changed = false;
          for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) {
            if (!changed) ChangeFile(path, c.change, input.size());
            changed = true;
            result.out.append(block, static_cast<std::size_t>(n));
          }
          close(fd);
        });
      }
    }
    if (c.err == Err::FILE) {
      job.error = support::Output::FILE;
    } else {
      EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
      job.error = support::Output::FD;
      job.errorFd = err[1];
      if (c.err == Err::CLOSED_PIPE) {
        close(err[0]);
      } else {
        EXPECT_GT(fcntl(err[1], F_SETPIPE_SZ, 4096), 0);
        errReader = std::thread([&, fd = err[0]] {
          char block[5];
          std::size_t taken = 0;
          for (ssize_t n; taken < sizeof block && (n = read(fd, block + taken, sizeof block - taken)) > 0;)
            taken += static_cast<std::size_t>(n);
          result.err.assign(block, taken);
          close(fd);
        });
      }
    }
    const support::ChildResult got = support::RunChild(job);
    if (out[1] >= 0) close(out[1]);
    if (err[1] >= 0) close(err[1]);
    if (outReader.joinable()) outReader.join();
    if (errReader.joinable()) errReader.join();
    result.status = got.StatusOr128();
    if (c.out == Out::FILE) result.out = got.out;
    if (c.err == Err::FILE) result.err = got.err;
    return result;
  }

  support::TempDir temp_;
};

TEST_P(FaultTest, EndsWithTheRightStatusMessageAndOutput) {
  const Case& c = GetParam();
  const std::string input = c.fat ? FatInput() : ManyInput();
  const Outcome got = Run(c, input);
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.err, c.errText) << "(standard error shown up to 300 bytes) " << got.err.substr(0, 300);
  const std::vector<std::string> lines = support::SplitLines(input);
  switch (c.want) {
    case Want::ALL:
      EXPECT_EQ(CheckSorted(lines, got.out), "");
      break;
    case Want::FIRST_PASS:
      EXPECT_EQ(CheckSorted(FirstPass(lines), got.out), "");
      break;
    case Want::NONE:
      EXPECT_EQ(got.out.size(), 0u);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Talvek, FaultTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
