// The test-support library: the child runner's handles, environment, limits
// and statuses, and the outcome it gives, checked with /bin/sh and
// /bin/cat; the file helpers; the fixtures that put the mark keys and the
// option globals back; the seeded generator.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/compare_checks.h"
#include "tests/support/files.h"
#include "tests/support/mark_keys.h"
#include "tests/support/random.h"
#include "tests/support/run_options.h"
#include "viet/marks.h"

namespace {

using support::ChildResult;
using support::ChildSpec;
using support::Input;
using support::Output;

// The other fields keep their ChildSpec defaults, so a caller sets only the handles, environment
// or hook it tests.
ChildSpec Shell(const std::string& script) {
  ChildSpec job;
  job.program = "/bin/sh";
  job.args = {"-c", script};
  return job;
}

// More than a pipe holds in both directions, so that a runner that fed all
// input before reading any output would never finish.
std::string Big() {
  // The size is tested before each append, so the text ends with a whole line at or just past
  // 1048576 bytes. The running number makes every line different, so a lost, repeated or swapped
  // block shows in a comparison.
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i) text += std::to_string(i) + " the quick brown fox\n";
  return text;
}

TEST(RunChild, EveryInputKindReachesTheChild) {
  const std::string big = Big();
  support::TempDir dir;
  ASSERT_TRUE(dir.Create("talvek-support"));
  const std::string path = (dir.path() / "input").string();
  ASSERT_TRUE(support::WriteFile(path, "from a path\n"));
  struct Case {
    const char* name;
    Input input;
    std::string bytes;
    Output output;
    std::string want;
  };
  // The last case sets bytes that must not arrive: Input::NUL gives an empty input whatever the
  // field holds.
  const Case cases[] = {
      {"bytes in a file", Input::BYTES, "abc\n", Output::PIPE, "abc\n"},
      {"bytes through a pipe", Input::PIPE, "abc", Output::PIPE, "abc"},
      {"a large pipe both ways", Input::PIPE, big, Output::PIPE, big},
      {"a large file into a file", Input::BYTES, big, Output::FILE, big},
      {"no bytes through a pipe", Input::PIPE, "", Output::PIPE, ""},
      {"a path", Input::PATH, "", Output::FILE, "from a path\n"},
      {"/dev/null", Input::NUL, "ignored", Output::PIPE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildSpec job;
    job.program = "cat";  // looked up in PATH
    job.input = c.input;
    job.bytes = c.bytes;
    // Set in every case, though just the Input::PATH one expects to see the file's text; the
    // others show that a path left in the spec does not displace their own input.
    job.inputPath = path;
    job.output = c.output;
    const ChildResult got = support::RunChild(job);
    EXPECT_TRUE(got.started);
    EXPECT_EQ(got.exitStatus, 0) << got.err;
    // The size is compared first and the contents inside EXPECT_TRUE, so that a mismatch in the
    // large cases reports two numbers instead of printing megabytes of text.
    EXPECT_EQ(got.out.size(), c.want.size());
    EXPECT_TRUE(got.out == c.want);
    EXPECT_EQ(got.err, "");
  }
}

// A pipe has no position; a file does, and the run may seek in it.
TEST(RunChild, BytesInAFileCanBeRepositioned) {
  // The commands share one file offset. read must leave it at 4, after "one\n", for cat to give
  // just "two\n"; cat moves it to 8, and head, which inherits the same open file, finds that
  // position in its own fdinfo.
  ChildSpec job = Shell("read first; cat; head -1 /proc/self/fdinfo/0 >&2");
  job.input = Input::BYTES;
  job.bytes = "one\ntwo\n";
  const ChildResult got = support::RunChild(job);
  EXPECT_EQ(got.exitStatus, 0);
  EXPECT_EQ(got.out, "two\n");
  EXPECT_EQ(got.err, "pos:\t8\n");
}

TEST(RunChild, StandardErrorIsCaughtApartFromStandardOutput) {
  for (Output kind : {Output::PIPE, Output::FILE}) {
    SCOPED_TRACE(kind == Output::PIPE ? "pipes" : "files");
    ChildSpec job = Shell("echo out; echo err >&2; echo more out");
    job.output = kind;
    job.error = kind;
    const ChildResult got = support::RunChild(job);
    EXPECT_EQ(got.out, "out\nmore out\n");
    EXPECT_EQ(got.err, "err\n");
    // A second run of the same job, to show that RunOutcome hands over the same two streams
    // without mixing them.
    const support::Outcome outcome = support::RunOutcome(job);
    EXPECT_EQ(outcome.out, "out\nmore out\n");
    EXPECT_EQ(outcome.err, "err\n");
  }
}

TEST(RunChild, ClosedHandlesAreClosedAndOnlyTheThreeStayOpen) {
  // A descriptor of the test without close-on-exec must not reach the child.
  const int leaked = open("/dev/null", O_RDONLY);
  // open returns the lowest free number, so a smaller one would mean the test itself lacks a
  // standard handle, and the number would clash with those the cases expect to see.
  ASSERT_GE(leaked, 3);
  struct Case {
    const char* name;
    Input input;
    Output output;
    Output error;
    const char* want;  // the descriptors the child holds, on standard error or output
  };
  // Each want lists the open numbers in ascending order, each followed by a space. The leaked
  // descriptor is probed by number after 0 to 20, so if it reached the child it would add an entry
  // and break the match.
  const Case cases[] = {
      {"all open", Input::NUL, Output::PIPE, Output::PIPE, "0 1 2 "},
      {"input closed", Input::CLOSED, Output::PIPE, Output::PIPE, "1 2 "},
      {"output closed", Input::NUL, Output::CLOSED, Output::PIPE, "0 2 "},
      {"error closed", Input::PIPE, Output::PIPE, Output::CLOSED, "0 1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shell's own descriptors, looked at without opening any, written
    // once all are known to a handle that is open.
    ChildSpec job = Shell("s=; for n in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 " +
                           std::to_string(leaked) + "; do [ -e /proc/$$/fd/$n ] && s=\"$s$n \"; done; printf %s \"$s\" >&" +
                           std::string(c.output == Output::CLOSED ? "2" : "1"));
    job.input = c.input;
    job.output = c.output;
    job.error = c.error;
    const ChildResult got = support::RunChild(job);
    // The script writes its list to descriptor 2 when 1 is closed, so the result has to be taken
    // from the same handle.
    EXPECT_EQ(c.output == Output::CLOSED ? got.err : got.out, c.want);
  }
  close(leaked);
}

TEST(RunChild, DevFullFailsEveryWrite) {
  ChildSpec job;
  job.program = "/bin/cat";
  job.input = Input::BYTES;
  job.bytes = "x\n";
  // The device opens normally and fails on writing, so cat starts, reads its input and only then
  // reports the error and exits with 1.
  job.output = Output::DEV_FULL;
  const ChildResult got = support::RunChild(job);
  EXPECT_EQ(got.exitStatus, 1);
  EXPECT_NE(got.err.find("No space left on device"), std::string::npos) << got.err;
  EXPECT_EQ(got.out, "");
}

TEST(RunChild, GivenDescriptorIsTheChildsHandle) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The line is far smaller than a pipe's buffer, so the child can write it and exit although
  // nobody reads until RunChild has returned.
  ChildSpec job = Shell("echo through the given pipe");
  job.output = Output::FD;
  job.outputFd = ends[1];
  const ChildResult got = support::RunChild(job);
  // Must come before the read: with this write end still open, a child that wrote nothing would
  // leave read waiting forever instead of returning 0.
  close(ends[1]);
  char text[64] = {};
  const ssize_t n = read(ends[0], text, sizeof text);
  close(ends[0]);
  EXPECT_EQ(got.exitStatus, 0);
  EXPECT_EQ(got.out, "");
  // A failed read gives -1, which as a size would be enormous; it is turned into an empty string,
  // so the test fails by comparison.
  EXPECT_EQ(std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0), "through the given pipe\n");
}

TEST(RunChild, EnvironmentIsTheTestsWithTheGivenVariablesOver) {
  setenv("TALVEK_SUPPORT_KEPT", "kept", 1);
  setenv("TALVEK_SUPPORT_OVER", "old", 1);
  ChildSpec job = Shell("printf '%s %s %s ' \"$TALVEK_SUPPORT_KEPT\" \"$TALVEK_SUPPORT_OVER\" \"$TALVEK_SUPPORT_NEW\";"
                         " env | grep -c '^TALVEK_SUPPORT_OVER='");
  // The grep in the script counts the entries for TALVEK_SUPPORT_OVER. It must find 1: appending
  // the new value while keeping the old would give 2, even if the shell happened to expand the
  // right one.
  job.environment = {{"TALVEK_SUPPORT_OVER", "new"}, {"TALVEK_SUPPORT_NEW", "added"}};
  const ChildResult got = support::RunChild(job);
  // Removed before the check, so that the variables do not stay in this process for later tests.
  unsetenv("TALVEK_SUPPORT_KEPT");
  unsetenv("TALVEK_SUPPORT_OVER");
  EXPECT_EQ(got.out, "kept new added 1\n");
}

TEST(RunChild, ReportsExitStatusSignalAndWhatCouldNotRun) {
  struct Case {
    const char* name;
    ChildSpec job;
    int exitStatus;
    int signal;
    int statusOr128;
  };
  // A failed exec is seen as the child's exit status 127, the shell's convention, and not as a
  // failure to start: the loop expects started to be true here too.
  ChildSpec missing;
  missing.program = "/nonexistent/talvek-support";
  ChildSpec hook = Shell("exit 0");
  // The script would exit with 0, so 42 can only come from the hook. _exit ends the child at once,
  // without running the exit handlers or flushing the stdio buffers of the test process.
  hook.inChild = [] { _exit(42); };
  const Case cases[] = {
      {"exit 0", Shell("exit 0"), 0, 0, 0},
      {"exit 3", Shell("exit 3"), 3, 0, 3},
      {"killed by SIGTERM", Shell("kill -TERM $$"), -1, SIGTERM, 128 + SIGTERM},
      {"no such program", missing, 127, 0, 127},
      {"the hook runs before exec", hook, 42, 0, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult got = support::RunChild(c.job);
    EXPECT_TRUE(got.started);
    EXPECT_EQ(got.exitStatus, c.exitStatus);
    EXPECT_EQ(got.signal, c.signal);
    // A normal exit keeps its status, while a signal is added to 128: SIGTERM is 15, so the
    // expected value is 143 although exitStatus is -1.
    EXPECT_EQ(got.StatusOr128(), c.statusOr128);
    EXPECT_EQ(support::RunOutcome(c.job).status, c.statusOr128);
  }
}

TEST(RunChild, ChildGetsArgvZeroLimitAndDefaultSigpipe) {
  ChildSpec job;
  job.program = "/bin/sh";
  job.argv0 = "talvek-support-name";
  job.args = {"-c", "ulimit -v; grep '^SigIgn:' /proc/self/status; tr '\\0' ' ' < /proc/$$/cmdline"};
  // 512 << 20 is 536870912 bytes. The shell's ulimit -v prints units of 1024 bytes, hence the
  // 524288 expected in the first line.
  job.addressSpace = rlim_t{512} << 20;
  const ChildResult got = support::RunChild(job);
  ASSERT_EQ(got.exitStatus, 0) << got.err;
  const std::vector<std::string> lines = support::SplitLines(got.out);
  // One line for each command of the script. The last has no line end, since tr only turns the
  // NULs of the command line into spaces, but SplitLines still counts it.
  ASSERT_EQ(lines.size(), 3u) << got.out;
  EXPECT_EQ(lines[0], "524288");
  // The test ignores SIGPIPE; the child must not inherit that.
  const unsigned long ignored = std::strtoul(lines[1].substr(lines[1].find_first_not_of("SigIgn:\t ")).c_str(), nullptr, 16);
  // SigIgn is a hexadecimal mask with signal n at bit n - 1, so SIGPIPE, 13, is bit 12 or 0x1000.
  // The line describes grep itself, which inherits ignored signals from the shell and so shows
  // what the shell was given.
  EXPECT_EQ(ignored >> (SIGPIPE - 1) & 1u, 0u) << lines[1];
  // rfind with position 0 can match only at the start, which makes this a prefix test: the name
  // given as argv0 must stand where /bin/sh would.
  EXPECT_EQ(lines[2].rfind("talvek-support-name -c ", 0), 0u) << lines[2];
}

TEST(Files, SplitAndJoinLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    std::string joined;
  };
  // Joining is not an exact inverse: "a" comes back as "a\n", because every line gets an end. A
  // carriage return is not part of the line end and stays in the line.
  const Case cases[] = {
      {"", {}, ""},
      {"a", {"a"}, "a\n"},
      {"a\n", {"a"}, "a\n"},
      {"a\n\nb\n", {"a", "", "b"}, "a\n\nb\n"},
      {"\n", {""}, "\n"},
      {"a\r\n", {"a\r"}, "a\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(support::SplitLines(c.text), c.lines);
    EXPECT_EQ(support::JoinLines(c.lines), c.joined);
  }
}

TEST(Files, MemoryFileAndTempDirHoldWhatWasWritten) {
  // The length 10 counts the NUL in the middle (3 + 1 + 6); without it the string would stop after
  // "nul" and no embedded zero byte would be tested.
  const std::string bytes = std::string("nul\0inside", 10) + Big();
  const int fd = support::MemoryFile(bytes);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(support::ReadBack(fd) == bytes);
  EXPECT_TRUE(support::WriteAll(fd, "more"));  // at the end, after ReadBack read it all
  EXPECT_TRUE(support::ReadBack(fd) == bytes + "more");
  close(fd);

  // A copy of the path that outlives the TempDir, so that the directory can be looked for after
  // the destructor has run.
  std::filesystem::path kept;
  {
    support::TempDir dir;
    EXPECT_TRUE(dir.path().empty());
    ASSERT_TRUE(dir.Create("talvek-support"));
    kept = dir.path();
    ASSERT_TRUE(support::WriteFile(kept / "f", bytes));
    std::string back;
    EXPECT_TRUE(support::TryReadFile(kept / "f", back));
    EXPECT_TRUE(back == bytes);
    // back still holds the bytes of the successful read, so finding it empty next proves that a
    // failed read clears it.
    EXPECT_FALSE(support::TryReadFile(kept / "missing", back));
    EXPECT_EQ(back, "");
  }
  EXPECT_FALSE(std::filesystem::exists(kept)) << "removed with what it held";
}

TEST(CompareChecks, AllStringsByLengthThenAlphabet) {
  using Strings = std::vector<std::string>;
  EXPECT_EQ(support::AllStrings(0, "ab"), Strings{""});
  EXPECT_EQ(support::AllStrings(2, "ab"), (Strings{"", "a", "b", "aa", "ab", "ba", "bb"}));
  // With no letters to choose from, the empty string is the only result at any length, and it is
  // listed once.
  EXPECT_EQ(support::AllStrings(3, ""), Strings{""});
  // One term for each length from 0 to 4, the powers of 3: 121 strings.
  EXPECT_EQ(support::AllStrings(4, "xyz").size(), 1u + 3 + 9 + 27 + 81);
}

TEST(CompareChecks, FoldedLowerCasesEveryLetterOnly) {
  // The three high and low bytes are VISCII letters. 0x02 becomes 0xC6, so a fixed distance of
  // 0x20, right for 0xC1 and 0xD0, would be wrong for it; the space, digit and comma must stay as
  // they are.
  EXPECT_EQ(support::Folded("AbC 1,\xC1\x02\xD0"), "abc 1,\xE1\xC6\xF0");
}

// The published first values of splitmix64 for two seeds: a change to the
// generator would quietly change every generated input.
TEST(Random, GivesTheSplitmix64Sequence) {
  struct Case {
    std::uint64_t seed;
    std::uint64_t values[3];
  };
  const Case cases[] = {
      {0, {0xE220A8397B1DCDAFULL, 0x6E789E6AA1B965F4ULL, 0x06C45D188009454FULL}},
      {1234567, {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed);
    // A copy, because NextRandom advances it: each expected value depends on the state the draw
    // before it left.
    std::uint64_t state = c.seed;
    for (const std::uint64_t want : c.values) EXPECT_EQ(support::NextRandom(state), want);
  }
}

// Shuffle keeps every item and takes its order from the seed alone.  From
// seed 0 the last of three places takes item 0xE220...CDAF % 3 = 1 and the
// middle one item 0x6E78...65F4 % 2 = 0 of the two left: {0, 1, 2} becomes
// {2, 0, 1}.
TEST(Random, ShuffleKeepsEveryItemInAnOrderDrawnFromTheSeed) {
  std::vector<int> three = {0, 1, 2};
  std::uint64_t zero = 0;
  support::Shuffle(three, zero);
  EXPECT_EQ(three, (std::vector<int>{2, 0, 1}));

  // With 200 items and fixed seeds, an order equal to the starting one or to another seed's is
  // practically excluded, and the outcome is the same on every run.
  std::vector<int> items(200);
  for (std::size_t i = 0; i < items.size(); ++i) items[i] = static_cast<int>(i);
  std::vector<int> first = items;
  std::vector<int> again = items;
  std::vector<int> other = items;
  std::uint64_t a = 7;
  std::uint64_t b = 7;
  std::uint64_t c = 8;
  support::Shuffle(first, a);
  support::Shuffle(again, b);
  support::Shuffle(other, c);
  EXPECT_EQ(first, again);
  // Equal final states show that both shuffles also drew equally often, so whatever is drawn next
  // stays reproducible.
  EXPECT_EQ(a, b);
  EXPECT_NE(first, items);
  EXPECT_NE(first, other);
  // items is ascending, so sorting the shuffled copy must give it back exactly; a lost or doubled
  // item would show.
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, items);

  // Fewer than two items: nothing to draw.
  std::vector<int> one = {5};
  std::uint64_t state = 3;
  support::Shuffle(one, state);
  EXPECT_EQ(one, std::vector<int>{5});
  // The loop in Shuffle starts at i = 1 and needs i > 1, so NextRandom is not called and the state
  // must not move.
  EXPECT_EQ(state, 3u);
}

using MarkKeysFixture = support::MarkKeysTest;

TEST_F(MarkKeysFixture, PutsBackEveryKeyItFound) {
  int found[10];
  // SetUp has already run and saved the keys without changing them, so these are the values
  // TearDown has to restore.
  for (int i = 0; i < 10; ++i) found[i] = VnGetMarkKey(i);
  for (int i = 0; i < 10; ++i) VnSetMarkKey(i, 'a' + i);
  // Guards the check below: if a key had not changed, a TearDown that did nothing would pass for
  // it.
  for (int i = 0; i < 10; ++i) ASSERT_NE(VnGetMarkKey(i), found[i]) << "key " << i << " was not replaced";
  // gtest calls it again once the body ends, so restoring twice from the same saved keys has to be
  // harmless.
  TearDown();  // as gtest calls it after the test
  for (int i = 0; i < 10; ++i) EXPECT_EQ(VnGetMarkKey(i), found[i]) << "key " << i;
}

// The defaults are what the parse makes of a command line without switches.
Options ParsedDefaults() {
  const char* const argv[] = {"talvek", nullptr};
  const ParseResult parsed = ParseCommandLine(1, argv, true, true);
  // EXPECT and not ASSERT, since gtest's fatal assertions return without a value and cannot be
  // used in a function that returns one.
  EXPECT_FALSE(parsed.usage);
  return parsed.options;
}

void ExpectOptionGlobals(const Options& want) {
  EXPECT_EQ(gProgress, want.progress);
  EXPECT_EQ(gAscending, want.ascending);
  EXPECT_EQ(gCaseMode, want.caseMode);
  EXPECT_EQ(gCompound, want.compound);
  // Compared without subtracting 1: the parsed options already hold the 0-based column, unlike a
  // plain Options, from which ResetRunOptions has to make it.
  EXPECT_EQ(gKeyColumn, want.keyColumn);
  EXPECT_EQ(gWordOffset, want.wordOffset);
}

// Covers the same six globals as ResetRunOptions and ExpectOptionGlobals. One that a reset skips
// keeps its 7 and is caught; an option added to the reset needs a line in both helpers to be
// tested.
void ScrambleOptionGlobals() {
  gProgress = 7;
  gAscending = 7;
  gCaseMode = 7;
  gCompound = 7;
  gKeyColumn = 7;
  gWordOffset = 7;
}

TEST(RunOptions, ResetGivesWhatAnEmptyCommandLineGives) {
  ScrambleOptionGlobals();
  support::ResetRunOptions();
  ExpectOptionGlobals(ParsedDefaults());
}

// Scrambles the globals before each of setUp and tearDown and expects the
// defaults after it.
template <class SetUpFn, class TearDownFn>
void ExpectBothPutTheDefaults(SetUpFn setUp, TearDownFn tearDown) {
  const Options defaults = ParsedDefaults();
  ScrambleOptionGlobals();
  setUp();
  {
    // The inner block ends this trace before the second half, so a failure there is not labelled
    // with both phases.
    SCOPED_TRACE("after SetUp");
    ExpectOptionGlobals(defaults);
  }
  // Needed a second time: after setUp the globals are already at their defaults, and a tearDown
  // that did nothing would pass.
  ScrambleOptionGlobals();
  tearDown();
  SCOPED_TRACE("after TearDown");
  ExpectOptionGlobals(defaults);
}

using RunOptionsFixture = support::RunOptionsTest<>;

TEST_F(RunOptionsFixture, SetUpAndTearDownPutTheDefaults) {
  // SetUp and TearDown are protected, so the helper cannot call them itself; lambdas made inside
  // the fixture can.
  ExpectBothPutTheDefaults([this] { SetUp(); }, [this] { TearDown(); });
}

class RunOptionsParamFixture : public support::RunOptionsTest<testing::TestWithParam<int>> {};

TEST_P(RunOptionsParamFixture, SetUpAndTearDownPutTheDefaults) {
  ExpectBothPutTheDefaults([this] { SetUp(); }, [this] { TearDown(); });
}

// The body never reads the parameter. One value is enough to have the test run once; without an
// instantiation it would not run at all.
INSTANTIATE_TEST_SUITE_P(Parameterised, RunOptionsParamFixture, testing::Values(0));

}  // namespace
