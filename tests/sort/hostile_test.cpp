// talvek under hostile input and faults, end to end: closed and failing
// standard handles, a directory as input, binary data, a line of 10 MB,
// 200000 lines with one key, every byte value at the start of a key in
// multi-pass mode, hostile arguments and a small address space.
//
// Every case checks that the child ended normally (no signal, no sanitizer
// report), with the expected status and the exact standard error, and, when
// it sorted, that the output holds every input line exactly once with every
// two neighbours in order under the options the arguments select.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sort/key.h"
#include "sort/options.h"
#include "sort/run.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/random.h"
#include "tests/support/run_options.h"
#include "viet/compare.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVEK_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TALVEK_UNDER_ASAN 1
#endif

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

enum class Source { FILE, PIPE, CLOSED, PATH };
enum class Sink { FILE, DEV_FULL, CLOSED, BROKEN_PIPE };

struct Child {
  std::vector<std::string> args;
  std::string input;
  Source source = Source::FILE;
  std::string path;  // the input for Source::PATH
  Sink sink = Sink::FILE;
  std::string tmpdir;  // TMPDIR of the child
  rlim_t addressSpace = 0;  // RLIMIT_AS of the child; 0: none
  bool asNobody = false;    // run as the user nobody (the test runs as root)
  // Whether talvek can run under valgrind here: valgrind needs a usable
  // TMPDIR of its own and more address space than any small limit leaves,
  // and takes what a process killed by a signal still holds as leaked.
  bool valgrindFits = true;
};

constexpr uid_t kNobody = 65534;

using support::Outcome;
using support::WriteFile;

// In the child, between fork and exec: only calls that are safe there.
void BecomeNobody() {
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(122);
}

// Runs talvek as a child, standard error always caught.
Outcome RunChild(const Child& child) {
  support::ChildSpec job;
  job.program = TALVEK_BINARY;
  job.argv0 = "talvek";
  job.args = child.args;
  // Under the memcheck preset talvek itself runs under valgrind too, where
  // valgrind fits.  Every block still held at the exit counts as an error,
  // the lines of the last pass too.
  const char* valgrind = std::getenv("TALVEK_MEMCHECK");
  if (valgrind != nullptr && *valgrind != '\0' && child.valgrindFits && child.addressSpace == 0) {
    job.program = valgrind;
    job.argv0.clear();
    job.args = {"--quiet", "--error-exitcode=99", "--leak-check=full", "--show-leak-kinds=all",
                 "--errors-for-leak-kinds=all", TALVEK_BINARY};
    job.args.insert(job.args.end(), child.args.begin(), child.args.end());
  }
  job.bytes = child.input;
  switch (child.source) {
    case Source::FILE: job.input = support::Input::BYTES; break;
    case Source::PIPE: job.input = support::Input::PIPE; break;
    case Source::CLOSED: job.input = support::Input::CLOSED; break;
    case Source::PATH:
      job.input = support::Input::PATH;
      job.inputPath = child.path;
      break;
  }
  // A pipe whose reader is closed before the child starts: nobody will ever
  // read what talvek writes.
  int ends[2] = {-1, -1};
  switch (child.sink) {
    case Sink::FILE: job.output = support::Output::FILE; break;
    case Sink::DEV_FULL: job.output = support::Output::DEV_FULL; break;
    case Sink::CLOSED: job.output = support::Output::CLOSED; break;
    case Sink::BROKEN_PIPE:
      if (pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
      }
      close(ends[0]);
      job.output = support::Output::FD;
      job.outputFd = ends[1];
      break;
  }
  job.error = support::Output::FILE;
  if (!child.tmpdir.empty()) job.environment = {{"TMPDIR", child.tmpdir}};
  job.addressSpace = child.addressSpace;
  if (child.asNobody) job.inChild = BecomeNobody;
  Outcome got = support::RunOutcome(job);
  if (ends[1] >= 0) close(ends[1]);
  return got;
}

// The lines talvek reads: the text between line ends, trailing CR and LF
// bytes cut off, no line after a final LF.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Returns an empty string when out holds every line of input exactly once,
// each ended by LF, every two neighbours in order under the options that
// args select; otherwise what is wrong.
std::string CheckSorted(const std::vector<std::string>& args, const std::string& input, const std::string& out) {
  if (!out.empty() && out.back() != '\n') return "the output does not end with a line end";
  // Split as written: a line the run failed to trim would show.
  std::vector<std::string> got;
  for (std::size_t start = 0; start < out.size();) {
    const std::size_t end = out.find('\n', start);
    got.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> want = LinesOf(input);

  std::vector<const char*> argv{"talvek"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const ParseResult parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), true, true);
  if (parsed.usage) return "the arguments do not make a run";
  gKeyColumn = parsed.options.keyColumn;
  gWordOffset = parsed.options.wordOffset;
  const auto key = [](const std::string& line) { return line.c_str() + KeyStart(line.c_str()); };
  for (std::size_t i = 1; i < got.size(); ++i) {
    const int r = VnCompare(key(got[i - 1]), key(got[i]), static_cast<unsigned>(parsed.options.caseMode),
                            parsed.options.compound);
    if (r == (parsed.options.ascending ? 1 : -1)) return "lines " + std::to_string(i - 1) + " and " +
                                                         std::to_string(i) + " are out of order";
  }
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  if (got != want) {
    return "the output holds " + std::to_string(got.size()) + " lines, not the " + std::to_string(want.size()) +
           " lines of the input";
  }
  return "";
}

std::string Usage() {
  std::string text;
  for (const char* const* line = UsageLines; *line != nullptr; ++line) text += *line + "\n"s;
  return text;
}

std::string ErrorLine(const char* message) { return "### Error: "s + message + "!\a\n--------------\n"; }

std::string RandomBytes(std::size_t n, std::uint64_t seed) {
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(support::NextRandom(seed) & 0xFF);
  return bytes;
}

// Every byte value but LF at the start of a key (after prefix), each 24
// times: 6120 lines, so the run goes through multi-pass mode.
std::string EveryFirstByte(const std::string& prefix) {
  std::string text;
  for (int copy = 0; copy < 24; ++copy) {
    for (int b = 0; b < 256; ++b) {
      if (b == '\n') continue;
      text += prefix + static_cast<char>(b) + "k" + std::to_string(copy) + "\n";
    }
  }
  return text;
}

std::string Repeated(const std::string& line, int n) {
  std::string text;
  text.reserve(line.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) text += line;
  return text;
}

std::string Numbered(const std::string& prefix, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += prefix + std::to_string(i) + "\n";
  return text;
}

// About 48 MB in lines of 12 kB whose first letters spread over the ranges
// of multi-pass mode: too much for one pass under a 32 MB address space,
// little enough for each pass.
std::string SpreadLargeLines() {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "bdhmnpuAcg"[i % 10] + std::to_string(i) + std::string(12000, '=') + "\n";
  return text;
}

bool SanitizerReport(const std::string& err) {
  return err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos;
}

enum class Expect {
  SORTED,   // every input line once, neighbours in order
  EMPTY,    // no output at all
  EXACT,    // the output given in the case
  AS_READ,  // the input's lines in input order (for a single line)
};

struct Case {
  const char* name;
  std::function<Child(const fs::path& dir)> child;
  int status;
  std::string err;  // standard error, byte for byte
  Expect expect;
  std::string out;  // the output for Expect::EXACT
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string AsRead(const std::string& input) {
  std::string text;
  for (const std::string& line : LinesOf(input)) text += line + "\n";
  return text;
}

class HostileTest : public support::RunOptionsTest<testing::TestWithParam<Case>> {
 protected:
  void SetUp() override {
    RunOptionsTest::SetUp();
    ASSERT_TRUE(temp_.Create("talvek-hostile"));
    dir_ = temp_.path();
    fs::create_directory(dir_ / "tmp");
    fs::create_directory(dir_ / "a directory");
  }

  support::TempDir temp_;
  fs::path dir_;  // temp_'s directory
};

TEST_P(HostileTest, EndsCleanlyWithTheRightMessageAndStatus) {
  const Case& c = GetParam();
  Child child = c.child(dir_);
  if (child.addressSpace != 0) {
#if defined(TALVEK_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer cannot run under a small address-space limit";
#endif
  }
  if (child.tmpdir.empty()) child.tmpdir = (dir_ / "tmp").string();
  const Outcome got = RunChild(child);
  if (c.status < 128) {
    EXPECT_LT(got.status, 128) << "ended by signal " << got.status - 128;
  }
  EXPECT_FALSE(SanitizerReport(got.err)) << got.err.substr(0, 2000);
  EXPECT_NE(got.status, 99) << "valgrind found errors: " << got.err.substr(0, 4000);
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.err, c.err) << "(standard error shown up to 300 bytes) " << got.err.substr(0, 300);
  switch (c.expect) {
    case Expect::SORTED:
      EXPECT_EQ(CheckSorted(child.args, child.input, got.out), "");
      break;
    case Expect::EMPTY:
      EXPECT_EQ(got.out.size(), 0u);
      break;
    case Expect::EXACT:
      EXPECT_EQ(got.out, c.out);
      break;
    case Expect::AS_READ:
      EXPECT_TRUE(got.out == AsRead(child.input)) << "the output differs; its first 200 bytes: "
                                                  << got.out.substr(0, 200);
      break;
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "a file was left in TMPDIR";
}

Child Quiet(std::string input, Source source = Source::FILE, Sink sink = Sink::FILE) {
  Child child;
  child.args = {"/Q"};
  child.input = std::move(input);
  child.source = source;
  child.sink = sink;
  return child;
}

Child WithArgs(std::vector<std::string> args, std::string input, Source source = Source::FILE) {
  Child child;
  child.args = std::move(args);
  child.input = std::move(input);
  child.source = source;
  return child;
}

const std::string kTooMany = "\rError: Too many similar word";
const std::string kNoMemory = "\rError: Not enough memory!!!!";
const std::string kWords = "b\xE0n\nban\nanh\n\xE0n\nan\n";  // bàn ban anh àn an

std::string CannotRead(int err) { return "\rError: Cannot read input ("s + std::strerror(err) + ")\n"; }
std::string CannotReread(int err) { return "\rError: Cannot reread input ("s + std::strerror(err) + ")\n"; }
std::string CannotWrite(int err) { return "\rError: Cannot write output ("s + std::strerror(err) + ")\n"; }

// Ten megabytes of every byte value but LF and CR, NUL bytes included.
std::string TenMegabyteLine() {
  std::string line = RandomBytes(10u << 20, 7);
  std::replace(line.begin(), line.end(), '\n', 'n');
  std::replace(line.begin(), line.end(), '\r', 'r');
  return line;
}

// /#0...03 is column 3, /+10...0 is 0 (a power of ten above 10^15 is a
// multiple of 65536) and /-9...9 is -(10^100000 - 1), which is 1 modulo
// 65536: the numbers are kept modulo 65536, however long.
const std::string kColumnThree = "/#" + std::string(99999, '0') + "3";
const std::string kOffsetZero = "/+1" + std::string(99999, '0');
const std::string kOffsetOne = "/-" + std::string(100000, '9');

const Case kCases[] = {
    {"StandardInputClosed", [](const fs::path&) { return Quiet("", Source::CLOSED); }, 1, CannotRead(EBADF),
     Expect::EMPTY, ""},
    {"StandardOutputClosed", [](const fs::path&) { return Quiet(kWords, Source::FILE, Sink::CLOSED); }, 1,
     CannotWrite(EBADF), Expect::EMPTY, ""},
    {"StandardOutputFull", [](const fs::path&) { return Quiet(kWords, Source::FILE, Sink::DEV_FULL); }, 1,
     CannotWrite(ENOSPC), Expect::EMPTY, ""},
    // The spool must not take the free descriptor 1 for itself.
    {"StandardOutputClosedWithPipedMultiPassInput",
     [](const fs::path&) { return Quiet(EveryFirstByte(""), Source::PIPE, Sink::CLOSED); }, 1, CannotWrite(EBADF),
     Expect::EMPTY, ""},
    {"TmpdirIsAFileWithPipedMultiPassInput",
     [](const fs::path& dir) {
       WriteFile(dir / "a file", "");
       Child child = Quiet(EveryFirstByte(""), Source::PIPE);
       child.tmpdir = (dir / "a file").string();
       child.valgrindFits = false;
       return child;
     },
     1, CannotReread(ENOTDIR), Expect::EMPTY, ""},
    {"TmpdirIsAFileWithMultiPassInputFromAFile",
     [](const fs::path& dir) {
       WriteFile(dir / "a file", "");
       Child child = Quiet(EveryFirstByte(""));
       child.tmpdir = (dir / "a file").string();
       child.valgrindFits = false;
       return child;
     },
     0, "", Expect::SORTED, ""},
    // Like every filter, talvek is ended by SIGPIPE when the reader of its
    // output has gone: quietly.  (A reader of standard error that has gone
    // does not end it: tests/sort/fault_test.cpp.)
    // (Not under valgrind, which counts the blocks of a process ended by a
    // signal as leaked.)
    {"ReaderOfTheOutputGone",
     [](const fs::path&) {
       Child child = Quiet(kWords, Source::FILE, Sink::BROKEN_PIPE);
       child.valgrindFits = false;
       return child;
     },
     128 + SIGPIPE, "", Expect::EMPTY, ""},
    {"DirectoryAsInput",
     [](const fs::path& dir) {
       Child child = Quiet("", Source::PATH);
       child.path = (dir / "a directory").string();
       return child;
     },
     1, CannotRead(EISDIR), Expect::EMPTY, ""},
    {"RandomBinaryData", [](const fs::path&) { return Quiet(RandomBytes(2u << 20, 1)); }, 0, "", Expect::SORTED,
     ""},
    {"RandomBinaryDataThroughAPipe", [](const fs::path&) { return Quiet(RandomBytes(2u << 20, 2), Source::PIPE); },
     0, "", Expect::SORTED, ""},
    {"RandomBinaryDataUnderEverySwitch",
     [](const fs::path&) { return WithArgs({"/Q", "/R", "/I", "/C", "/#2", "/+1"}, RandomBytes(2u << 20, 3)); }, 0,
     "", Expect::SORTED, ""},
    {"TenMegabyteLine", [](const fs::path&) { return Quiet(TenMegabyteLine() + "\n"); }, 0, "", Expect::AS_READ,
     ""},
    {"TenMegabyteLineWithoutLineEndThroughAPipe",
     [](const fs::path&) { return Quiet(TenMegabyteLine() + "\r", Source::PIPE); }, 0, "", Expect::AS_READ, ""},
    {"TwoHundredThousandIdenticalLines", [](const fs::path&) { return Quiet(Repeated("ba\n", 200000)); }, 1,
     kTooMany, Expect::EMPTY, ""},
    {"TwoHundredThousandEmptyKeys",
     // The column is 1, so /-1 finds no word to its left: every key is empty.
     [](const fs::path&) { return WithArgs({"/Q", "/-1"}, Numbered("word ", 200000), Source::PIPE); }, 1,
     kTooMany, Expect::EMPTY, ""},
    {"TwoHundredThousandLinesBehindTheDigits",
     [](const fs::path&) { return Quiet("7 apples\n" + Repeated("same key\n", 200000) + "5 pears\n"); }, 1,
     kTooMany, Expect::EXACT, "5 pears\n7 apples\n"},
    {"EveryByteFirstInMultiPass", [](const fs::path&) { return Quiet(EveryFirstByte("")); }, 0, "",
     Expect::SORTED, ""},
    {"EveryByteFirstInMultiPassThroughAPipe",
     [](const fs::path&) { return Quiet(EveryFirstByte(""), Source::PIPE); }, 0, "", Expect::SORTED, ""},
    {"EveryByteFirstInMultiPassFolded", [](const fs::path&) { return WithArgs({"/Q", "/I"}, EveryFirstByte("")); },
     0, "", Expect::SORTED, ""},
    {"EveryByteFirstInMultiPassDescending",
     [](const fs::path&) { return WithArgs({"/Q", "/R", "/C"}, EveryFirstByte("")); }, 0, "", Expect::SORTED, ""},
    {"EveryByteFirstAtColumnThree",
     [](const fs::path&) { return WithArgs({"/Q", "/#3"}, EveryFirstByte("\xF0" "a")); }, 0, "", Expect::SORTED,
     ""},
    {"ArgumentWithAHighByte", [](const fs::path&) { return WithArgs({"/\xE0"}, kWords); }, 2,
     ErrorLine("Invalid flag") + Usage(), Expect::EMPTY, ""},
    {"NumberOfHighBytes", [](const fs::path&) { return WithArgs({"/#\xFF\xFE"}, kWords); }, 2,
     ErrorLine("Invalid number in flag") + Usage(), Expect::EMPTY, ""},
    {"ArgumentInUtf8WithoutSlash", [](const fs::path&) { return WithArgs({"\xC3\xA0"}, kWords); }, 2,
     ErrorLine("Invalid flag") + Usage(), Expect::EMPTY, ""},
    {"EmptyArgument", [](const fs::path&) { return WithArgs({""}, kWords); }, 2, ErrorLine("Invalid flag") + Usage(),
     Expect::EMPTY, ""},
    {"EmptyArgumentAfterASwitch", [](const fs::path&) { return WithArgs({"/Q", "", "/R"}, kWords); }, 2,
     ErrorLine("Invalid flag") + Usage(), Expect::EMPTY, ""},
    {"HundredThousandDigitColumn",
     [](const fs::path&) { return WithArgs({"/Q", kColumnThree}, "1 beta\n2 zeta\n3 alpha\n"); }, 0, "",
     Expect::EXACT, "3 alpha\n1 beta\n2 zeta\n"},
    {"HundredThousandDigitOffsetOfZero", [](const fs::path&) { return WithArgs({"/Q", kOffsetZero}, kWords); }, 2,
     ErrorLine("Invalid number in flag") + Usage(), Expect::EMPTY, ""},
    {"HundredThousandDigitOffsetOfOne",
     [](const fs::path&) { return WithArgs({"/Q", kOffsetOne}, "2 zeta\n1 beta\n3 alpha\n"); }, 0, "",
     Expect::EXACT, "3 alpha\n1 beta\n2 zeta\n"},
    {"SmallAddressSpaceTakesManyPasses",
     [](const fs::path&) {
       Child child = Quiet(SpreadLargeLines());
       child.addressSpace = 32u << 20;
       return child;
     },
     0, "", Expect::SORTED, ""},
    {"SmallAddressSpaceTakesManyPassesThroughAPipe",
     [](const fs::path&) {
       Child child = Quiet(SpreadLargeLines(), Source::PIPE);
       child.addressSpace = 32u << 20;
       return child;
     },
     0, "", Expect::SORTED, ""},
    {"SmallAddressSpaceTooSmallForOneRange",
     [](const fs::path&) {
       Child child = Quiet("9 nine\n" + Repeated("b" + std::string(12000, '=') + "\n", 4000) + "1 one\n");
       child.addressSpace = 32u << 20;
       return child;
     },
     1, kNoMemory, Expect::EXACT, "1 one\n9 nine\n"},
};

// A directory that may not be written to.  Root may write anywhere, so a
// test run by root runs talvek as nobody.
TEST_F(HostileTest, ReportsATmpdirThatCannotBeWritten) {
  const fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(locked, readOnly);
  Child child = Quiet(EveryFirstByte(""), Source::PIPE);
  child.tmpdir = locked.string();
  child.valgrindFits = false;
  if (geteuid() == 0) {
    fs::permissions(dir_, readOnly | fs::perms::owner_write);  // nobody may look up the path
    child.asNobody = true;
  }
  const Outcome got = RunChild(child);
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, CannotReread(EACCES));
  EXPECT_EQ(got.out, "");
  EXPECT_TRUE(fs::is_empty(locked));
}

// The sort keeps its key block from one pass to the next; a later range
// with more lines than the first must still find room for them.  Which
// limits left too little depends on how the program is linked and what the
// heap takes, so a spread of them: each holds the largest range (800 lines
// of 12 kB) with room to spare.
TEST_F(HostileTest, SortsEveryRangeThatFitsWhateverThePassesBeforeItKept) {
#if defined(TALVEK_UNDER_ASAN)
  GTEST_SKIP() << "AddressSanitizer cannot run under a small address-space limit";
#endif
  const std::string input = SpreadLargeLines();
  for (const rlim_t megabytes : {16, 20, 24, 28, 32, 36, 40, 48}) {
    SCOPED_TRACE(testing::Message() << megabytes << " MB of address space");
    Child child = Quiet(input);
    child.addressSpace = megabytes << 20;
    child.tmpdir = (dir_ / "tmp").string();
    const Outcome got = RunChild(child);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(CheckSorted(child.args, child.input, got.out), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Talvek, HostileTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
