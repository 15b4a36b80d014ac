// The start-up checks of the built talvek, run on a real pseudo-terminal:
// a handle left on the terminal is not redirected, one on a pipe or a file
// is.  Standard error always goes to a pipe, so that what the terminal shows
// afterwards is exactly what talvek wrote to standard output.
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

const std::string& UsageText() {
  static const std::string text = support::ReadFile(TALVEK_DATA_DIR "/usage.txt");
  return text;
}

std::string ErrorLine(const std::string& message) {
  return "### Error: " + message + "!\a\n--------------\n";
}

// Reads fd to its end.  A terminal's master side ends with EIO once the
// last holder of the slave side has gone.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return text;
}

using support::Outcome;

// Where talvek's standard input and output go: the terminal, or away from it.
enum class Handle { Terminal, Redirected };

// Runs talvek with args, standard error on a pipe; the outcome's out is
// standard output, read from the terminal or from its pipe.
Outcome RunTalvek(const std::vector<std::string>& args, Handle input, Handle output) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty failed";
    return {};
  }
  // Redirected input is an empty file; redirected output is a pipe.
  support::ChildSpec job;
  job.program = TALVEK_BINARY;
  job.args = args;
  job.input = input == Handle::Terminal ? support::Input::FD : support::Input::NUL;
  job.inputFd = slave;
  job.output = output == Handle::Terminal ? support::Output::FD : support::Output::PIPE;
  job.outputFd = slave;
  Outcome outcome = support::RunOutcome(job);
  close(slave);
  // The child is gone, so the terminal holds only what it wrote there.
  outcome.out += Drain(master);
  close(master);
  return outcome;
}

const std::vector<std::vector<std::string>> kArgumentSets = {
    {}, {"/?"}, {"/R", "/I"}, {"/x"}, {"/#0"}, {"/#2", "/#3"}, {"words.txt"}, {"/?", "/x"},
};

std::string Describe(const std::vector<std::string>& args) {
  std::ostringstream text;
  text << "arguments:";
  for (const std::string& a : args) text << ' ' << a;
  return text.str();
}

TEST(StartUp, UsageTextIsExact) {
  const Outcome got = RunTalvek({}, Handle::Terminal, Handle::Terminal);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.err, UsageText());
  EXPECT_EQ(got.out, "");
}

TEST(StartUp, NothingRedirectedShowsUsageWhateverTheArguments) {
  for (const auto& args : kArgumentSets) {
    SCOPED_TRACE(Describe(args));
    const Outcome got = RunTalvek(args, Handle::Terminal, Handle::Terminal);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, UsageText());
    EXPECT_EQ(got.out, "");
  }
}

TEST(StartUp, OneHandleRedirectedIsAnErrorWhateverTheArguments) {
  const std::string want = ErrorLine("Please observe redirection syntax") + UsageText();
  for (Handle input : {Handle::Terminal, Handle::Redirected}) {
    const Handle output = input == Handle::Terminal ? Handle::Redirected : Handle::Terminal;
    for (const auto& args : kArgumentSets) {
      SCOPED_TRACE(Describe(args) +
                   (input == Handle::Redirected ? ", input redirected" : ", output redirected"));
      const Outcome got = RunTalvek(args, input, output);
      EXPECT_EQ(got.status, 2);
      EXPECT_EQ(got.err, want);
      EXPECT_EQ(got.out, "");
    }
  }
}

// With both handles redirected the arguments decide; each error names the
// first faulty argument and ends the run before any input is read.
TEST(StartUp, BothRedirectedReportsTheFirstFaultyArgument) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;  // null: the usage text alone
  };
  const Case cases[] = {
      {{"/?"}, 0, nullptr},
      {{"/R", "/#3", "/?"}, 0, nullptr},
      {{"/x", "/#0"}, 2, "Invalid flag"},
      {{"words.txt"}, 2, "Invalid flag"},
      {{"/R", "/#0", "/x"}, 2, "Invalid number in flag"},
      {{"/+1", "/-1"}, 2, "Only one '+/-' and '#' is allowed"},
      {{"/#2", "/#0"}, 2, "Only one '+/-' and '#' is allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.args));
    const Outcome got = RunTalvek(c.args, Handle::Redirected, Handle::Redirected);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.err, (c.message ? ErrorLine(c.message) : "") + UsageText());
    EXPECT_EQ(got.out, "");
  }
}

}  // namespace
