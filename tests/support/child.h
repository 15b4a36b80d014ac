// Running a program as a child process with its standard handles set up by
// the test: input from bytes, a file, a pipe or nothing, output caught in a
// file or a pipe or sent to /dev/full, any handle closed or given by the
// caller (a terminal, say), an environment and an address-space limit.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/outcome.h"

namespace support {

// Where standard input comes from.
enum class Input {
  NUL,     // /dev/null
  BYTES,   // a regular file holding ChildSpec::input, read from its start
  PIPE,    // a pipe fed with ChildSpec::input while the child runs
  PATH,    // the file ChildSpec::inputPath, opened read-only
  FD,      // the caller's descriptor ChildSpec::inputFd
  CLOSED,  // no descriptor 0 at all
};

// Where standard output or standard error goes.
enum class Output {
  NUL,       // /dev/null
  FILE,      // a regular file, read back into the result
  PIPE,      // a pipe, read into the result while the child runs
  DEV_FULL,  // /dev/full: every write fails with ENOSPC
  FD,        // the caller's descriptor (ChildSpec::outputFd or errorFd)
  CLOSED,    // no descriptor at all
};

struct ChildSpec {
  std::string program;  // a path, or a name looked up in PATH
  std::string argv0;    // argv[0]; empty: the program
  std::vector<std::string> args;
  Input input = Input::NUL;
  std::string bytes;      // for Input::BYTES and Input::PIPE
  std::string inputPath;  // for Input::PATH
  int inputFd = -1;       // for Input::FD
  Output output = Output::PIPE;
  int outputFd = -1;  // for Output::FD
  Output error = Output::PIPE;
  int errorFd = -1;  // for Output::FD
  // Variables set in the child's environment, over those of the test.
  std::vector<std::pair<std::string, std::string>> environment;
  rlim_t addressSpace = 0;  // RLIMIT_AS of the child; 0: the test's own
  // Runs in the child after its handles are in place, just before exec: a
  // change of user, say.  Only calls that are safe after fork.
  std::function<void()> inChild;
};

struct ChildResult {
  bool started = false;   // false: the child could not be set up (a test failure is added)
  int exitStatus = -1;    // the exit status, -1 unless the child exited
  int signal = 0;         // the signal that ended the child, 0 if none did
  std::string out;        // standard output, for Output::FILE and Output::PIPE
  std::string err;        // standard error, likewise

  // Returns the exit status, 128 + the signal for a child a signal ended,
  // or -1 for one that never ran.
  int StatusOr128() const { return signal != 0 ? 128 + signal : exitStatus; }
};

// Returns how the child ran and what it wrote.  Every descriptor of the test
// above 2 is closed in the child; SIGPIPE is ignored in the test (so that a
// child that stops reading cannot end it) and has its default action in the
// child.  A child that cannot be executed exits with status 127.
ChildResult RunChild(const ChildSpec& job);

// Returns RunChild(job) as an Outcome: the status is StatusOr128(), so a
// child that a signal ended shows as 128 + the signal, as a shell has it.
Outcome RunOutcome(const ChildSpec& job);

}  // namespace support
