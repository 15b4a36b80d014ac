// The command-line parse, driven in-process through ParseCommandLine with
// both answers to the redirection question.
#include "sort/options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What a case expects: a run with options, the usage text alone, or an error.
constexpr int RUN = 0;
// ExpectOutcome tests for RUN and USAGE before it takes want as an error, so neither may equal an
// ERROR_ number. ErrorMessage has no text for -1, which keeps it clear of them.
constexpr int USAGE = -1;

// The fields stand in the order the tables fill them by position. The redirection answers come
// last and default to true, so only the redirection cases spell them out, with {} holding the
// place of the options.
struct Case {
  const char* name;
  std::vector<std::string> args;  // without the program's path
  int want;                       // RUN, USAGE or an ERROR_ number
  // Left out for USAGE and errors, where the options are not compared. A RUN case has to give
  // keyColumn itself, since the default is still the column as typed, one too high after the
  // parse.
  Options options{};              // for RUN: the options, key column 0-based
  bool inputRedirected = true;
  bool outputRedirected = true;
};

// Builds the array main would get: the program's name first, a null pointer last, and a count that
// leaves the null out. With args {"/R"} the count is 2.
ParseResult Parse(const std::vector<std::string>& args, bool in, bool out,
                  const Options& start = Options{}) {
  // The pointers borrow the strings in args, which outlive the call because the caller holds them.
  std::vector<const char*> argv{"talvek"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data(), in, out, start);
}

// An error asks for the usage text as well, so usage alone does not tell the two apart; error has
// to be compared in every branch. Options are checked for a run only.
void ExpectOutcome(const ParseResult& got, int want, const Options& options) {
  if (want == RUN) {
    EXPECT_EQ(got.error, ERROR_NONE);
    EXPECT_FALSE(got.usage);
    EXPECT_EQ(got.options.progress, options.progress);
    EXPECT_EQ(got.options.ascending, options.ascending);
    EXPECT_EQ(got.options.caseMode, options.caseMode);
    EXPECT_EQ(got.options.compound, options.compound);
    EXPECT_EQ(got.options.keyColumn, options.keyColumn);
    EXPECT_EQ(got.options.wordOffset, options.wordOffset);
  } else if (want == USAGE) {
    EXPECT_TRUE(got.usage);
    EXPECT_EQ(got.error, ERROR_NONE);
  } else {
    EXPECT_TRUE(got.usage);
    EXPECT_EQ(got.error, want);
  }
}

// Each case is parsed from fresh default options, so nothing one case sets can reach the next.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectOutcome(Parse(c.args, c.inputRedirected, c.outputRedirected), c.want, c.options);
  }
}

// The defaults after the parse: the key column 1 as typed becomes 0.
constexpr Options kDefaults{.keyColumn = 0};

// With neither handle redirected the answer is the usage text, even for faulty or valid switches.
// With just one redirected it is the error, and even /? does not turn that into plain usage.
TEST(ParseCommandLine, RedirectionIsCheckedBeforeAnyArgument) {
  RunCases({
      {"nothing redirected, no arguments", {}, USAGE, {}, false, false},
      {"nothing redirected, invalid flag", {"/x"}, USAGE, {}, false, false},
      {"nothing redirected, bad number", {"/#0"}, USAGE, {}, false, false},
      {"nothing redirected, valid switches", {"/R", "/#3"}, USAGE, {}, false, false},
      {"only input redirected", {}, ERROR_REDIRECTION, {}, true, false},
      {"only output redirected", {}, ERROR_REDIRECTION, {}, false, true},
      {"only input redirected, /?", {"/?"}, ERROR_REDIRECTION, {}, true, false},
      {"only output redirected, /?", {"/?"}, ERROR_REDIRECTION, {}, false, true},
      {"only output redirected, invalid flag", {"/x"}, ERROR_REDIRECTION, {}, false, true},
      {"both redirected, no arguments", {}, RUN, kDefaults},
  });
}

// A switch sets a fixed value and does not toggle, so /R given twice still leaves ascending at 0.
// Upper and lower case are the same switch.
TEST(ParseCommandLine, SwitchesWithoutValueSetTheirOption) {
  RunCases({
      {"/R", {"/R"}, RUN, {.ascending = 0, .keyColumn = 0}},
      {"/r", {"/r"}, RUN, {.ascending = 0, .keyColumn = 0}},
      {"/R twice", {"/R", "/R"}, RUN, {.ascending = 0, .keyColumn = 0}},
      {"/r then /R", {"/r", "/R"}, RUN, {.ascending = 0, .keyColumn = 0}},
      {"/I", {"/I"}, RUN, {.caseMode = 3, .keyColumn = 0}},
      {"/i", {"/i"}, RUN, {.caseMode = 3, .keyColumn = 0}},
      {"/C", {"/C"}, RUN, {.compound = 1, .keyColumn = 0}},
      {"/c", {"/c"}, RUN, {.compound = 1, .keyColumn = 0}},
      {"/Q", {"/Q"}, RUN, {.progress = 0, .keyColumn = 0}},
      {"/q", {"/q"}, RUN, {.progress = 0, .keyColumn = 0}},
      {"all four", {"/q", "/C", "/i", "/R"}, RUN,
       {.progress = 0, .ascending = 0, .caseMode = 3, .compound = 1, .keyColumn = 0}},
  });
}

// The number is first wrapped to a signed 16-bit value, then has to be at least 1, then is made
// 0-based. So 65537 wraps to 1 and is stored as 0, while 32768 wraps to -32768 and is refused.
// Text without digits reads as 0 and fails the same way, but with nothing after the # it is no
// switch at all.
TEST(ParseCommandLine, ColumnSwitch) {
  RunCases({
      {"/#1", {"/#1"}, RUN, kDefaults},
      {"/#5", {"/#5"}, RUN, {.keyColumn = 4}},
      {"/#3x: text after the number is ignored", {"/#3x"}, RUN, {.keyColumn = 2}},
      {"/#+3: a sign is allowed", {"/#+3"}, RUN, {.keyColumn = 2}},
      {"leading white space", {"/# \t7"}, RUN, {.keyColumn = 6}},
      {"/#32767, the largest column", {"/#32767"}, RUN, {.keyColumn = 32766}},
      {"/#65537 wraps to column 1", {"/#65537"}, RUN, kDefaults},
      {"/#0", {"/#0"}, ERROR_NUMBER},
      {"/#-1", {"/#-1"}, ERROR_NUMBER},
      {"/#x", {"/#x"}, ERROR_NUMBER},
      {"/#-", {"/#-"}, ERROR_NUMBER},
      {"/#65536 wraps to 0", {"/#65536"}, ERROR_NUMBER},
      {"/#32768 wraps below 0", {"/#32768"}, ERROR_NUMBER},
      {"/# alone", {"/#"}, ERROR_FLAG},
  });
}

// The sign belongs to the number here, so a second sign or a space behind it leaves no digits and
// reads as 0, which is refused because 0 stands for no word offset. Without a sign, a digit needs
// at least one more character after it: /2x counts as /+2, /5 does not.
TEST(ParseCommandLine, WordSwitch) {
  RunCases({
      {"/+1", {"/+1"}, RUN, {.keyColumn = 0, .wordOffset = 1}},
      {"/-2", {"/-2"}, RUN, {.keyColumn = 0, .wordOffset = -2}},
      {"/05 is /+5", {"/05"}, RUN, {.keyColumn = 0, .wordOffset = 5}},
      {"/12 is /+12", {"/12"}, RUN, {.keyColumn = 0, .wordOffset = 12}},
      {"/2x is /+2", {"/2x"}, RUN, {.keyColumn = 0, .wordOffset = 2}},
      {"/-32768", {"/-32768"}, RUN, {.keyColumn = 0, .wordOffset = -32768}},
      {"/+32768 wraps to -32768", {"/+32768"}, RUN, {.keyColumn = 0, .wordOffset = -32768}},
      {"/+65537 wraps to 1", {"/+65537"}, RUN, {.keyColumn = 0, .wordOffset = 1}},
      {"/5: one digit is no switch", {"/5"}, ERROR_FLAG},
      {"/+ alone", {"/+"}, ERROR_FLAG},
      {"/- alone", {"/-"}, ERROR_FLAG},
      {"/+0", {"/+0"}, ERROR_NUMBER},
      {"/-0", {"/-0"}, ERROR_NUMBER},
      {"/00", {"/00"}, ERROR_NUMBER},
      {"/+x", {"/+x"}, ERROR_NUMBER},
      {"/++3", {"/++3"}, ERROR_NUMBER},
      {"/+ 4: white space only before the sign", {"/+ 4"}, ERROR_NUMBER},
      {"/+65536 wraps to 0", {"/+65536"}, ERROR_NUMBER},
  });
}

// Repeating is an error even with the same value, unlike /R. The signed and the unsigned word
// forms count as one switch, while a column and a word switch go together in either order.
TEST(ParseCommandLine, AtMostOneColumnAndOneWordSwitch) {
  RunCases({
      {"/#2 with /+1", {"/#2", "/+1"}, RUN, {.keyColumn = 1, .wordOffset = 1}},
      {"/-3 with /#9", {"/-3", "/#9"}, RUN, {.keyColumn = 8, .wordOffset = -3}},
      {"/#2 with /#3", {"/#2", "/#3"}, ERROR_REPEATED},
      {"/#2 with /#2", {"/#2", "/#2"}, ERROR_REPEATED},
      {"/+1 with /-1", {"/+1", "/-1"}, ERROR_REPEATED},
      {"/+1 with /05", {"/+1", "/05"}, ERROR_REPEATED},
      {"/05 with /-1", {"/05", "/-1"}, ERROR_REPEATED},
      // Within one argument the later test wins.
      {"/#2 with /#0", {"/#2", "/#0"}, ERROR_REPEATED},
      {"/+1 with /+0", {"/+1", "/+0"}, ERROR_REPEATED},
  });
}

// A letter switch must be the whole argument, so letters cannot be joined as in /RQ, and # counts
// only right after the slash. The high byte is negative where char is signed, and must still end
// as a plain invalid flag.
TEST(ParseCommandLine, UnknownArgumentsAreInvalidFlags) {
  RunCases({
      {"a bare file name", {"words.txt"}, ERROR_FLAG},
      {"an empty argument", {""}, ERROR_FLAG},
      {"a lone slash", {"/"}, ERROR_FLAG},
      {"a dash switch", {"-R"}, ERROR_FLAG},
      {"/x", {"/x"}, ERROR_FLAG},
      {"/RQ", {"/RQ"}, ERROR_FLAG},
      {"/R5", {"/R5"}, ERROR_FLAG},
      {"/?x", {"/?x"}, ERROR_FLAG},
      {"/x#3", {"/x#3"}, ERROR_FLAG},
      {"a high byte", {"/\xE0"}, ERROR_FLAG},
      {"valid switches first", {"/R", "/#2", "/y"}, ERROR_FLAG},
  });
}

// Only the first fault is reported. A later /? cannot turn it into plain usage, because the parse
// never gets that far.
TEST(ParseCommandLine, ParseStopsAtFirstFaultyArgument) {
  RunCases({
      {"/x then /#0", {"/x", "/#0"}, ERROR_FLAG},
      {"/#0 then /x", {"/#0", "/x"}, ERROR_NUMBER},
      {"/x then /?", {"/x", "/?"}, ERROR_FLAG},
      {"/#0 then /?", {"/#0", "/?"}, ERROR_NUMBER},
      {"/#2 /#3 then /x", {"/#2", "/#3", "/x"}, ERROR_REPEATED},
  });
}

// Arguments behind /? are not looked at, so their faults do not show; valid switches before it do
// not lead to a run.
TEST(ParseCommandLine, QuestionMarkEndsTheParse) {
  RunCases({
      {"/?", {"/?"}, USAGE},
      {"/? after valid switches", {"/R", "/#3", "/+1", "/?"}, USAGE},
      {"/? before invalid ones", {"/?", "/x", "/#0"}, USAGE},
      {"/? twice", {"/?", "/?"}, USAGE},
  });
}

// These numbers fit no built-in integer type, so the value has to be reduced while the digits are
// read, not afterwards.
TEST(ParseCommandLine, VeryLongNumbersWrapWithoutOverflow) {
  // Any power of ten from 10^16 on is a multiple of 65536, so a one followed
  // by many zeros reads as 0, and a string of nines (that power less one)
  // as -1.  Leading zeros change nothing.
  const std::string zeros(100000, '0');
  // Reads as -1: refused as a column, accepted as a word offset, and turned into 1 by a minus
  // sign.
  const std::string nines(100000, '9');
  RunCases({
      {"/# 1 and 10^5 zeros", {"/#1" + zeros}, ERROR_NUMBER},
      {"/# 10^5 nines", {"/#" + nines}, ERROR_NUMBER},
      {"/+ 10^5 nines", {"/+" + nines}, RUN, {.keyColumn = 0, .wordOffset = -1}},
      {"/- 10^5 nines", {"/-" + nines}, RUN, {.keyColumn = 0, .wordOffset = 1}},
      {"/# leading zeros then 65537", {"/#" + zeros + "65537"}, RUN, kDefaults},
      {"/0 leading zeros then 7", {"/" + zeros + "7"}, RUN, {.keyColumn = 0, .wordOffset = 7}},
  });
}

// Options that no argument names are carried over from start. The column is the exception: 4
// becomes 3 although no /# was given, as the step to 0-based is part of every run's parse. Parsing
// again from a result would therefore move the column once more.
TEST(ParseCommandLine, StartsFromTheGivenOptions) {
  const Options start{.progress = 0, .caseMode = 3, .keyColumn = 4, .wordOffset = -2};
  const ParseResult got = Parse({"/R"}, true, true, start);
  ExpectOutcome(got, RUN,
                {.progress = 0, .ascending = 0, .caseMode = 3, .keyColumn = 3, .wordOffset = -2});
}

// White space may come before the sign but not after it, and reading stops at the first character
// that is no digit; no digits at all give 0. The sign applies to the wrapped value: 65537 leaves
// 1, so -65537 gives -1.
TEST(ReadNumber, ReadsSignAndDigitsModulo65536) {
  struct NumberCase {
    const char* text;
    int want;
  };
  const NumberCase cases[] = {
      {"", 0},        {"x", 0},         {"-", 0},        {"+-3", 0},     {"12", 12},
      {"12x3", 12},   {"-12", -12},     {"+12", 12},     {"  \t\n\v\f\r9", 9},
      {"007", 7},     {"32767", 32767}, {"32768", -32768}, {"65535", -1},
      {"65536", 0},   {"65537", 1},     {"-65537", -1},  {"-32768", -32768},
      {"131073", 1},  {"- 5", 0},       {" -5", -5},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadNumber(c.text), c.want);
  }
}

TEST(ErrorMessage, NamesEachErrorAndNothingElse) {
  EXPECT_STREQ(ErrorMessage(ERROR_FLAG), "Invalid flag");
  EXPECT_STREQ(ErrorMessage(ERROR_NUMBER), "Invalid number in flag");
  EXPECT_STREQ(ErrorMessage(ERROR_REPEATED), "Only one '+/-' and '#' is allowed");
  EXPECT_STREQ(ErrorMessage(ERROR_REDIRECTION), "Please observe redirection syntax");
  // Callers must expect null for ERROR_NONE and for numbers that are no error.
  for (int n : {-1, ERROR_NONE, 4, 5, 7, 1000}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ErrorMessage(n), nullptr);
  }
}

TEST(UsageLines, TwentyLinesWithDescriptionsInColumn27) {
  // A null pointer ends the table, so the count is found by walking to it.
  std::size_t count = 0;
  while (UsageLines[count] != nullptr) ++count;
  // Stops the test on a different count, because the checks below use fixed line numbers up to 20.
  ASSERT_EQ(count, 20u);
  // Lines 8 to 11 and 16 to 20 (1-based) name a switch or a file, padded
  // with spaces so that the description starts in column 27.
  for (std::size_t line : {8u, 9u, 10u, 11u, 16u, 17u, 18u, 19u, 20u}) {
    SCOPED_TRACE(line);
    const char* text = UsageLines[line - 1];
    // Must hold before the next two checks, which read the characters in columns 26 and 27
    // (indexes 25 and 26).
    ASSERT_GT(std::strlen(text), 27u);
    EXPECT_EQ(text[25], ' ');
    EXPECT_NE(text[26], ' ');
  }
  // The two lines that end a paragraph carry their own newline; no other does.
  for (std::size_t line = 1; line <= count; ++line) {
    SCOPED_TRACE(line);
    const std::string text = UsageLines[line - 1];
    const bool endsParagraph = line == 5 || line == 7;
    // The search finds the first newline, so finding it in the last place also shows that there is
    // none earlier in the line.
    EXPECT_EQ(text.find('\n'), endsParagraph ? text.size() - 1 : std::string::npos);
  }
}

}  // namespace
