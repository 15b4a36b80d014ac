// The vnsort command end to end, on the byte order (vnsort-bytes): the
// options as a table of cases, -o onto an input, the check, the merge,
// files it cannot read or write, and its temporary files after success,
// failure and signals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using support::Outcome;

constexpr uid_t kNobody = 65534;

// In the child, between fork and exec.
void BecomeNobody() {
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(122);
}

class VnsortCliTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Create("vnsort-cli"));
    temp_ = dir_.path() / "tmp";
    fs::create_directory(temp_);
  }

  fs::path Path(const std::string& name) const { return dir_.path() / name; }

  std::string Write(const std::string& name, const std::string& bytes) {
    support::WriteFile(Path(name), bytes);
    return Path(name).string();
  }

  // Runs vnsort-bytes with args in the test's directory, TMPDIR its own
  // directory; under the memcheck preset inside valgrind, when memcheck is
  // true.
  Outcome Run(std::vector<std::string> args, support::ChildSpec job = {}, bool memcheck = true) {
    job.program = VNSORT_BYTES_BINARY;
    job.argv0 = "vnsort";
    const char* valgrind = std::getenv("TALVEK_MEMCHECK");
    if (memcheck && valgrind != nullptr && *valgrind != '\0') {
      job.program = valgrind;
      job.argv0.clear();
      args.insert(args.begin(), {"--quiet", "--error-exitcode=99", "--leak-check=full", VNSORT_BYTES_BINARY});
    }
    job.args = args;
    job.environment.emplace_back("TMPDIR", temp_.string());
    return support::RunOutcome(job);
  }

  Outcome RunWithInput(const std::vector<std::string>& args, const std::string& input) {
    support::ChildSpec job;
    job.input = support::Input::PIPE;
    job.bytes = input;
    return Run(args, job);
  }

  bool TempEmpty() const { return fs::is_empty(temp_); }

  support::TempDir dir_;
  fs::path temp_;
};

// ---------------------------------------------------------------------------
// The options, case by case.  Files named in args as @NAME hold the
// case's files; standard input holds input.

struct OptionCase {
  const char* what;
  std::vector<std::string> args;
  std::string input;
  std::string out;
  int status = 0;
  std::string err = "";
  std::vector<std::pair<std::string, std::string>> files = {};
};

const OptionCase kOptionCases[] = {
    {"a plain sort, the last line given its end", {}, "b\na\nc", "a\nb\nc\n"},
    {"empty input, empty output", {}, "", ""},
    {"an empty line sorts first", {}, "b\n\na\n", "\na\nb\n"},
    {"-r", {"-r"}, "b\na\nc\n", "c\nb\na\n"},
    {"-f folds case, ties by bytes", {"-f"}, "b\nB\na\nA\n", "A\na\nB\nb\n"},
    {"-u keeps one of equal lines", {"-u"}, "b\na\nb\na\n", "a\nb\n"},
    {"-fu keeps the first of lines equal when folded", {"-fu"}, "b\nB\na\nA\n", "a\nb\n"},
    {"-k2 ties by the whole line", {"-k2,2"}, "2 b\n1 b\n0 a\n", "0 a\n1 b\n2 b\n"},
    {"-s keeps ties in input order", {"-s", "-k2,2"}, "2 b\n1 b\n0 a\n", "0 a\n2 b\n1 b\n"},
    {"-r turns the last resort round too", {"-r", "-k2,2"}, "1 b\n2 b\n0 a\n", "2 b\n1 b\n0 a\n"},
    {"-t with -k", {"-t:", "-k2,2", "-k1,1r"}, "a:2\nb:1\nc:1\n", "c:1\nb:1\na:2\n"},
    {"-b skips blanks before the key", {"-b", "-k2,2"}, "x   b\ny a\n", "y a\nx   b\n"},
    {"-n: the number, then the rest", {"-n"}, "10 a\n9 b\n10 \n-1 z\nx\n", "-1 z\nx\n9 b\n10 \n10 a\n"},
    {"-nr", {"-nr"}, "1\n3\n2\n", "3\n2\n1\n"},
    {"-k with a character position", {"-k1.2"}, "ab\nba\nca\n", "ba\nca\nab\n"},
    {"--column", {"--column=3"}, "xxb\nyya\nz\n", "z\nyya\nxxb\n"},
    {"--word=+2", {"--word=+2"}, "1 b y\n2 a x\n", "2 a x\n1 b y\n"},
    {"--word=-1 from the end", {"--column=99", "--word=-1"}, "a z\nb y\n", "b y\na z\n"},
    {"-z", {"-z"}, "b\nx\0a\0"s, "a\0b\nx\0"s},
    {"files in order, - for standard input", {"@f", "-"}, "b\n", "a\nb\nc\n", 0, "", {{"f", "c\na"}}},
    {"-m merges without sorting", {"-m", "@f", "@g"}, "", "a\nb\nc\nd\n", 0, "", {{"f", "a\nc\n"}, {"g", "b\nd\n"}}},
    {"-m -u", {"-mu", "@f", "@g"}, "", "a\nb\n", 0, "", {{"f", "a\nb\n"}, {"g", "a\nb\n"}}},
    {"-c: in order", {"-c"}, "a\nb\nb\n", ""},
    {"-c: the first disorder", {"-c"}, "a\nc\nb\na\n", "", 1, "vnsort: -:3: disorder: b\n"},
    {"-c names the file", {"-c", "@f"}, "", "", 1, "", {{"f", "b\na\n"}}},
    {"-cu: a repeated line", {"-cu"}, "a\na\n", "", 1, "vnsort: -:2: disorder: a\n"},
    {"-C says nothing", {"-C"}, "b\na\n", "", 1, ""},
    {"--check=quiet", {"--check=quiet"}, "b\na\n", "", 1, ""},
    {"--key-dump", {"--key-dump"}, "ab\nc\n", "6162\tab\n63\tc\n"},
    {"an unknown option", {"--frob"}, "", "", 2,
     "vnsort: unknown option '--frob'\nTry 'vnsort --help' for more information.\n"},
    {"a bad key", {"-k0"}, "", "", 2,
     "vnsort: invalid key '0': fields count from 1\nTry 'vnsort --help' for more information.\n"},
    {"--version", {"--version"}, "", "vnsort (TALVEK) 0.1.0\n"},
};

TEST_F(VnsortCliTest, OptionsGiveTheirOutput) {
  for (const OptionCase& c : kOptionCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args;
    for (const auto& [name, bytes] : c.files) Write(name, bytes);
    for (const std::string& a : c.args) args.push_back(a[0] == '@' ? Path(a.substr(1)).string() : a);
    const Outcome got = RunWithInput(args, c.input);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.out, c.out);
    if (c.files.empty() || c.status == 0) {
      EXPECT_EQ(got.err, c.err);
    } else {
      EXPECT_EQ(got.err, "vnsort: " + Path("f").string() + ":2: disorder: a\n");
    }
  }
}

TEST_F(VnsortCliTest, HelpListsTheOptions) {
  const Outcome got = Run({"--help"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out.rfind("Usage: vnsort [OPTION]... [FILE]...\n", 0), 0u);
  for (const char* option : {"--compound", "--column", "--word", "--key-dump", "--encoding", "--parallel", "-S"})
    EXPECT_NE(got.out.find(option), std::string::npos) << option;
  EXPECT_EQ(got.err, "");
}

// ---------------------------------------------------------------------------
// -o.

TEST_F(VnsortCliTest, OutputOntoAnInputReplacesItWithItsModeKept) {
  const std::string in = Write("in", "c\na\nb\n");
  fs::permissions(in, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  for (const std::size_t memory : {std::size_t{0}, std::size_t{1}}) {
    std::vector<std::string> args{"-o", in, in};
    if (memory) args.insert(args.begin(), {"-S", "1b", "-T", temp_.string()});
    const Outcome got = Run(args);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(support::ReadFile(in), "a\nb\nc\n");
    EXPECT_EQ(fs::status(in).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Write("in", "c\na\nb\n");
  }
  // -m onto one of its inputs, too.
  const std::string other = Write("other", "b\nd\n");
  Write("in", "a\nc\n");
  EXPECT_EQ(Run({"-m", "-o", in, in, other}).status, 0);
  EXPECT_EQ(support::ReadFile(in), "a\nb\nc\nd\n");
  // Nothing else is left in the directory.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"in", "other", "tmp"}));
}

TEST_F(VnsortCliTest, OutputToADeviceIsWrittenInPlace) {
  const Outcome got = RunWithInput({"-o", "/dev/null"}, "b\na\n");
  EXPECT_EQ(got.status, 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  const Outcome full = RunWithInput({"-o", "/dev/full"}, "b\na\n");
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, "vnsort: /dev/full: No space left on device\n");
}

std::string ManyLines(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += std::to_string(i * 7919 % 100003) + " line\n";
  return text;
}

// ---------------------------------------------------------------------------
// Trouble: one line naming the file and the reason, status 2, nothing on
// standard output, and -o's old file as it was.

TEST_F(VnsortCliTest, TroubleIsOneLineAndLeavesTheOldOutputWhole) {
  const std::string in = Write("in", "b\na\n");
  const std::string locked = Write("locked", "x\n");
  fs::permissions(locked, fs::perms::none);
  const std::string old = Write("old", "the old file\n");
  const std::string big = Write("big", ManyLines(5000));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    support::Input input;
    support::Output output;
    bool asNobody;
    std::string err;
  };
  const std::string missing = Path("missing").string();
  const std::string dir = dir_.path().string();
  const std::vector<Case> cases = {
      {"a file that does not exist", {in, missing}, support::Input::NUL, support::Output::PIPE, false,
       "vnsort: " + missing + ": No such file or directory\n"},
      {"a directory", {in, dir}, support::Input::NUL, support::Output::PIPE, false,
       "vnsort: " + dir + ": Is a directory\n"},
      {"a file that may not be read", {in, locked}, support::Input::NUL, support::Output::PIPE, true,
       "vnsort: " + locked + ": Permission denied\n"},
      {"standard input closed", {in, "-"}, support::Input::CLOSED, support::Output::PIPE, false,
       "vnsort: standard input: Bad file descriptor\n"},
      {"a full disk", {in}, support::Input::NUL, support::Output::DEV_FULL, false,
       "vnsort: standard output: No space left on device\n"},
      {"standard output closed", {in}, support::Input::NUL, support::Output::CLOSED, false,
       "vnsort: standard output: Bad file descriptor\n"},
      {"standard output closed, empty input", {}, support::Input::NUL, support::Output::CLOSED, false,
       "vnsort: standard output: Bad file descriptor\n"},
      {"a temporary directory that does not exist", {"-S", "1b", "-T", missing, big}, support::Input::NUL,
       support::Output::PIPE, false, "vnsort: " + missing + ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    for (const bool withOutput : {false, true}) {
      // With -o the file is made first, where nobody may not write.
      if (withOutput && (c.output != support::Output::PIPE || c.asNobody)) continue;
      SCOPED_TRACE(testing::Message() << c.what << (withOutput ? ", with -o" : ""));
      if (c.asNobody && geteuid() == 0) {
        // Root reads anything; nobody must still reach the files.
        fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
      }
      support::ChildSpec job;
      job.input = c.input;
      job.output = c.output;
      if (c.asNobody && geteuid() == 0) job.inChild = BecomeNobody;
      std::vector<std::string> args = c.args;
      if (withOutput) args.insert(args.begin(), {"-o", old});
      const Outcome got = Run(args, job, !c.asNobody);
      EXPECT_EQ(got.status, 2);
      EXPECT_EQ(got.err, c.err);
      EXPECT_EQ(got.out, "");
      EXPECT_EQ(support::ReadFile(old), "the old file\n");
      EXPECT_TRUE(TempEmpty());
    }
  }
  fs::permissions(dir_.path(), fs::perms::owner_all);
  // No new file of -o is left beside the old one.
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().find(".vnsort"), std::string::npos) << entry.path();
}

// ---------------------------------------------------------------------------
// Temporary files.

// A run that needs runs on disk gives the in-memory bytes and leaves the
// directory of -T empty, whether it succeeds or fails; the first run's
// failure too.
TEST_F(VnsortCliTest, RunsOnDiskLeaveNothingBehind) {
  const std::string in = Write("in", ManyLines(20000));
  const Outcome memory = Run({in});
  ASSERT_EQ(memory.status, 0);
  for (const char* size : {"1b", "4K", "64K"}) {
    SCOPED_TRACE(size);
    // Under valgrind only where the runs are few: it takes minutes over a
    // thousand of them.
    const bool memcheck = std::string(size) != "1b";
    const Outcome disk = Run({"-S", size, "-T", temp_.string(), "--parallel=3", in}, {}, memcheck);
    EXPECT_EQ(disk.status, 0);
    EXPECT_EQ(disk.out, memory.out);
    EXPECT_TRUE(TempEmpty());
    const Outcome failed = Run({"-S", size, "-T", temp_.string(), in, Path("missing").string()}, {}, memcheck);
    EXPECT_EQ(failed.status, 2);
    EXPECT_TRUE(TempEmpty());
  }
  // TMPDIR when there is no -T.
  EXPECT_EQ(Run({"-S", "4K", in}).out, memory.out);
  EXPECT_TRUE(TempEmpty());
}

// A signal while runs are on disk: the files go, and the signal ends the
// process as it would have.  Standard input is a pipe the test holds open,
// so the sort waits with its runs written.
TEST_F(VnsortCliTest, SignalsRemoveTheRuns) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, input[1]);
    const std::string dir = temp_.string();
    const char* argv[] = {"vnsort", "-S", "1b", "-T", dir.c_str(), nullptr};
    // The signals at their default action and unblocked, whatever the test
    // runner left them at.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT}) sigaddset(&set, s);
    posix_spawnattr_setsigdefault(&attributes, &set);
    sigemptyset(&set);
    posix_spawnattr_setsigmask(&attributes, &set);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, VNSORT_BYTES_BINARY, &actions, &attributes, const_cast<char* const*>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(input[0]);
    ASSERT_TRUE(support::WriteAll(input[1], ManyLines(2000)));
    // Wait for runs to appear, made 0600.
    std::size_t runs = 0;
    for (int tries = 0; tries < 2000 && runs == 0; ++tries) {
      for (const auto& entry : fs::directory_iterator(temp_)) {
        ++runs;
        struct stat st;
        if (stat(entry.path().c_str(), &st) == 0) {
          EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
      }
      if (runs == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(runs, 0u);
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(input[1]);
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), signal);
    }
    EXPECT_TRUE(TempEmpty());
  }
}

// A reader that has gone away ends vnsort by SIGPIPE, as any filter, with
// its runs removed.
TEST_F(VnsortCliTest, ABrokenPipeEndsTheSortWithItsRunsRemoved) {
  const std::string in = Write("in", ManyLines(20000));
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  support::ChildSpec job;
  job.output = support::Output::FD;
  job.outputFd = ends[1];
  const Outcome got = Run({"-S", "4K", "-T", temp_.string(), in}, job, false);
  close(ends[1]);
  EXPECT_EQ(got.status, 128 + SIGPIPE);
  EXPECT_TRUE(TempEmpty());
}

}  // namespace
