// vnrecode when memory runs out: a program of its own, whose allocator can
// be told to fail, so that the failures land where the test wants them.
//
// Converting takes nothing from the heap, so a conversion goes through
// whatever the allocator does; only the command line and its messages take
// memory, and running out there is one line and status 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "recode/cli.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/outcome.h"

namespace {

using support::Outcome;

std::string ReadBack(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, n);
  std::fclose(f);
  return s;
}

// Runs the command on input with the allocator set to fail at the
// allocation numbered fail (0: never).  The streams are files, whose
// buffers come from malloc, not from the allocator under test.
Outcome RunFailingAt(long fail, std::vector<std::string> args, const std::string& input, std::size_t piece) {
  args.insert(args.begin(), "vnrecode");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  EXPECT_TRUE(in && out && err);
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  support::FailAllocation(fail);
  const int status = recode::RecodeMain(static_cast<int>(argv.size() - 1), argv.data(), in, out, err, piece);
  support::FailAllocation(0);
  std::fclose(in);
  return {status, ReadBack(out), ReadBack(err)};
}

TEST(OutOfMemory, ConvertingTakesNothingFromTheHeap) {
  const std::string nfd = "Vie\xCC\xA3\xCC\x82t \xE2\x80\x9Cnu\xCC\x9Bo\xCC\x9B\xCC\x81" "c\xE2\x80\x9D \xE4\xB8\xAD\n";
  std::string input;
  for (int i = 0; i < 2000; ++i) input += nfd;
  struct Case {
    std::vector<std::string> args;
    std::string out;
    const char* err;
  };
  const Case kCases[] = {
      {{"-f", "utf-8", "-t", "viscii//translit", "-r", "?"}, "Vi\xAEt \"n\xDF\xBE" "c\" ?\n",
       "vnrecode: 4000 characters transliterated, the first at line 1, column 8\n"
       "vnrecode: 2000 characters replaced, the first at line 1, column 18\n"},
      {{"-f", "utf-8", "-t", "viscii"}, "", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    for (std::size_t piece : {7, 0}) {
      const Outcome ok = RunFailingAt(0, c.args, input, piece);
      const Outcome failing = RunFailingAt(1, c.args, input, piece);
      EXPECT_EQ(failing.status, ok.status);
      EXPECT_EQ(failing.out, ok.out);
      EXPECT_EQ(failing.err, ok.err);
      if (c.err) {
        std::string want;
        for (int i = 0; i < 2000; ++i) want += c.out;
        EXPECT_EQ(ok.status, 0);
        EXPECT_TRUE(ok.out == want);
        EXPECT_EQ(ok.err, c.err);
      } else {
        EXPECT_EQ(ok.status, 1) << "the quotation mark stops VISCII";
        EXPECT_EQ(ok.out, "Vi\xAEt ");
      }
    }
  }
}

TEST(OutOfMemory, IsOneLineAndStatus1WhereverItStrikes) {
  // A command line whose message takes memory to build.
  const std::vector<std::string> args = {"-f", "utf-8", "-t", "latin1"};
  const Outcome ok = RunFailingAt(0, args, "", 0);
  ASSERT_EQ(ok.status, recode::RECODE_USAGE);
  int failures = 0;
  for (long fail = 1; fail < 50; ++fail) {
    SCOPED_TRACE(testing::Message() << "allocation " << fail << " fails");
    const Outcome r = RunFailingAt(fail, args, "", 0);
    if (r.status == ok.status) {
      EXPECT_EQ(r.err, ok.err);
      break;  // past the last allocation the run is the ordinary one
    }
    ++failures;
    EXPECT_EQ(r.status, recode::RECODE_FAILURE);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vnrecode: out of memory\n");
  }
  EXPECT_GT(failures, 0) << "the message took no memory: the test no longer reaches the failure";
}

}  // namespace
