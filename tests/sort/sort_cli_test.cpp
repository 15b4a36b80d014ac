// talvek end to end: the built program run as a child process, with its
// standard handles on files, pipes, /dev/full or closed.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

using support::ReadFile;

enum class Source { FILE, PIPE, CLOSED };
enum class Sink { FILE, DEV_FULL, CLOSED };

struct Child {
  std::vector<std::string> args;
  std::string input;
  Source source = Source::FILE;
  std::string inputPath;  // read this path instead of a file holding input
  Sink sink = Sink::FILE;
  bool closeError = false;  // standard error closed
  std::string tmpdir;     // TMPDIR of the child; empty: a fresh directory
  rlim_t addressSpace = 0;  // RLIMIT_AS of the child; 0: no limit
};

using support::Outcome;

class TalvekTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Create("talvek-cli"));
    fs::create_directory(SpoolDir());
  }

  fs::path SpoolDir() const { return dir_.path() / "tmp"; }

  // Standard error is caught in a file; SIGPIPE is ignored in the test, so
  // that a child that stops reading cannot end it.
  Outcome Run(const Child& child) {
    support::ChildSpec job;
    job.program = TALVEK_BINARY;
    job.argv0 = "talvek";
    job.args = child.args;
    job.bytes = child.input;
    switch (child.source) {
      case Source::FILE:
        job.input = child.inputPath.empty() ? support::Input::BYTES : support::Input::PATH;
        job.inputPath = child.inputPath;
        break;
      case Source::PIPE: job.input = support::Input::PIPE; break;
      case Source::CLOSED: job.input = support::Input::CLOSED; break;
    }
    switch (child.sink) {
      case Sink::FILE: job.output = support::Output::FILE; break;
      case Sink::DEV_FULL: job.output = support::Output::DEV_FULL; break;
      case Sink::CLOSED: job.output = support::Output::CLOSED; break;
    }
    job.error = child.closeError ? support::Output::CLOSED : support::Output::FILE;
    job.environment = {{"TMPDIR", child.tmpdir.empty() ? SpoolDir().string() : child.tmpdir}};
    job.addressSpace = child.addressSpace;
    return support::RunOutcome(job);
  }

  support::TempDir dir_;
};

std::string Numbered(const std::string& prefix, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += prefix + std::to_string(i) + "\n";
  return text;
}

// Lines spread over every range of multi-pass mode, in scrambled order.
std::string Spread(int n) {
  static const char* const kStarts[] = {"B", "Qu", "c", "d", "\xF0", "h", "m", "ng", "ph", "th", "u", "v"};
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    int scrambled = static_cast<int>((static_cast<unsigned>(i) * 2654435761u) % 100000u);
    lines.push_back(std::string(kStarts[static_cast<std::size_t>(i) % std::size(kStarts)]) + std::to_string(scrambled) + "-" +
                    std::to_string(i));
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The lines of a file, one argument each.
std::vector<std::string> ArgsOf(const fs::path& path) { return support::SplitLines(ReadFile(path)); }

// Returns the names of the exact-output fixtures: every NAME of a NAME.in
// in tests/data, in order.
std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(TALVEK_DATA_DIR)) {
    if (entry.path().extension() == ".in") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Fixtures: NAME.in sorted with the switches of NAME.args, if any, gives
// NAME.out, and NAME.err on standard error when there is such a file.  Every
// NAME.in of tests/data is one; a NAME.out, NAME.args or NAME.err without
// its NAME.in would never run, so it fails here.
TEST_F(TalvekTest, SortsFixturesByteForByte) {
  const std::vector<std::string> names = FixtureNames();
  ASSERT_FALSE(names.empty()) << "no NAME.in in " TALVEK_DATA_DIR;
  for (const fs::directory_entry& entry : fs::directory_iterator(TALVEK_DATA_DIR)) {
    const fs::path& path = entry.path();
    if (path.extension() == ".out" || path.extension() == ".args" || path.extension() == ".err") {
      EXPECT_TRUE(fs::exists(fs::path(path).replace_extension(".in"))) << path << " belongs to no NAME.in";
    }
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    fs::path base = fs::path(TALVEK_DATA_DIR) / name;
    for (Source source : {Source::FILE, Source::PIPE}) {
      Child child;
      if (fs::exists(base.string() + ".args")) child.args = ArgsOf(base.string() + ".args");
      child.input = ReadFile(base.string() + ".in");
      child.source = source;
      Outcome got = Run(child);
      EXPECT_EQ(got.status, 0);
      EXPECT_EQ(got.out, ReadFile(base.string() + ".out"));
      if (fs::exists(base.string() + ".err")) {
        EXPECT_EQ(got.err, ReadFile(base.string() + ".err"));
      }
    }
  }
}

TEST_F(TalvekTest, SortsTheShippedExample) {
  Child child;
  child.input = ReadFile(fs::path(TALVEK_EXAMPLES_DIR) / "words.viscii");
  Outcome got = Run(child);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out.size(), child.input.size());
  EXPECT_TRUE(got.err.ends_with("\r---Done!---\n"));
}

TEST_F(TalvekTest, LongLinesStayWhole) {
  std::string line254(254, 'x');
  std::string line300(300, 'w');
  std::string huge(1 << 20, 'h');
  Child child;
  child.input = line300 + "\n" + huge + "\n" + line254 + "\n";
  Outcome got = Run(child);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, huge + "\n" + line300 + "\n" + line254 + "\n");
}

TEST_F(TalvekTest, MultiPassGivesTheOnePassOrder) {
  // 5999 lines fit in one pass; the 6000th sends the run through ten passes.
  std::string lines = Spread(5999);
  Child one;
  one.input = lines;
  Outcome single = Run(one);
  EXPECT_EQ(CountOf(single.err, "\rReading input....."), 1);
  EXPECT_NE(single.err.find(" (5999 lines)"), std::string::npos);

  std::string extra = "m-extra\n";
  Child more;
  more.input = lines + extra;
  Outcome multi = Run(more);
  EXPECT_EQ(multi.status, 0);
  EXPECT_EQ(CountOf(multi.err, "\rReading input....."), 10);
  // The one extra line slots in; every other line keeps its place.
  std::string withoutExtra = multi.out;
  std::size_t at = withoutExtra.find(extra);
  ASSERT_NE(at, std::string::npos);
  withoutExtra.erase(at, extra.size());
  EXPECT_EQ(withoutExtra, single.out);
}

TEST_F(TalvekTest, PipeGivesTheSameOutputAsAFileInMultiPass) {
  Child child;
  child.input = Spread(9000) + "no line end at the close\r";
  Outcome file = Run(child);
  child.source = Source::PIPE;
  Outcome piped = Run(child);
  EXPECT_EQ(file.status, 0);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(CountOf(piped.err, "\rReading input....."), 10);
  EXPECT_EQ(piped.out, file.out);
  EXPECT_TRUE(fs::is_empty(SpoolDir()));  // no temporary file left behind
}

TEST_F(TalvekTest, ClosedStandardErrorLeavesTheSpoolAlone) {
  // A spool on descriptor 2 would take in the progress texts.
  Child child;
  child.input = Spread(7000);
  Outcome file = Run(child);
  child.source = Source::PIPE;
  child.closeError = true;
  Outcome piped = Run(child);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, file.out);
}

TEST_F(TalvekTest, TooManySimilarLinesEndTheRun) {
  Child child;
  child.input = "7 apples\n" + Numbered("a", 6000) + "5 pears\n";
  for (Source source : {Source::FILE, Source::PIPE}) {
    child.source = source;
    Outcome got = Run(child);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "5 pears\n7 apples\n");
    EXPECT_TRUE(got.err.ends_with("\rError: Too many similar word")) << got.err.substr(got.err.size() - 40);
  }
}

TEST_F(TalvekTest, QuietRunStillReportsItsFailure) {
  Child child;
  child.args = {"/Q"};
  child.input = Numbered("a", 6000);
  Outcome got = Run(child);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "\rError: Too many similar word");
}

TEST_F(TalvekTest, SwitchesToMultiPassWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  // About 40 MiB of lines in 4000 lines: one pass cannot hold them under
  // the limit, one range of them can.
  std::string input;
  for (int i = 0; i < 4000; ++i) {
    input += "bcdghlmnpt"[i % 10] + std::to_string(i) + std::string(10000, '.') + "\n";
  }
  Child child;
  child.input = input;
  Outcome free = Run(child);
  child.addressSpace = 24u << 20;
  Outcome limited = Run(child);
  EXPECT_EQ(free.status, 0);
  EXPECT_EQ(CountOf(free.err, "\rReading input....."), 1);
  EXPECT_EQ(limited.status, 0) << limited.err.substr(0, 200);
  EXPECT_EQ(CountOf(limited.err, "\rReading input....."), 10);
  EXPECT_TRUE(limited.out == free.out);
#endif
}

TEST_F(TalvekTest, ReportsInputAndOutputErrors) {
  struct Case {
    const char* name;
    Source source;
    std::string inputPath;
    Sink sink;
    std::string input;
    std::string err;
  };
  std::string multiPass = Spread(6500);
  const Case cases[] = {
      {"directory as input", Source::FILE, "/tmp", Sink::FILE, "",
       "\rError: Cannot read input ("s + std::strerror(EISDIR) + ")\n"},
      {"closed input", Source::CLOSED, "", Sink::FILE, "a\n",
       "\rError: Cannot read input ("s + std::strerror(EBADF) + ")\n"},
      {"full device as output", Source::FILE, "", Sink::DEV_FULL, "b\na\n",
       "\rError: Cannot write output ("s + std::strerror(ENOSPC) + ")\n"},
      {"closed output", Source::FILE, "", Sink::CLOSED, "b\na\n",
       "\rError: Cannot write output ("s + std::strerror(EBADF) + ")\n"},
      // The spool must not take the free descriptor 1 for itself.
      {"closed output, piped multi-pass input", Source::PIPE, "", Sink::CLOSED, multiPass,
       "\rError: Cannot write output ("s + std::strerror(EBADF) + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Child child;
    child.source = c.source;
    child.inputPath = c.inputPath;
    child.sink = c.sink;
    child.input = c.input;
    Outcome got = Run(child);
    EXPECT_EQ(got.status, 1);
    EXPECT_TRUE(got.err.ends_with(c.err)) << got.err.substr(0, 80);
    EXPECT_TRUE(fs::is_empty(SpoolDir()));
  }
}

TEST_F(TalvekTest, ReportsASpoolThatCannotBeMade) {
  Child child;
  child.input = Spread(6100);
  child.source = Source::PIPE;
  child.tmpdir = (dir_.path() / "missing").string();
  Outcome got = Run(child);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_TRUE(got.err.ends_with("\rError: Cannot reread input ("s + std::strerror(ENOENT) + ")\n"));
}

}  // namespace
