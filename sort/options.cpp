#include "sort/options.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "sort/status.h"
#include "viet/compare.h"

// The defaults are those of an empty command line, kept once in Options.
std::int16_t gProgress = Options{}.progress;
std::int16_t gAscending = Options{}.ascending;
std::int16_t gCaseMode = Options{}.caseMode;
std::int16_t gCompound = Options{}.compound;
std::int16_t gKeyColumn = Options{}.keyColumn;
std::int16_t gWordOffset = Options{}.wordOffset;

// Switch names and file names are padded to 26 characters so that every
// description starts in column 27.
const char* const UsageLines[21] = {
    "",
    "Purpose: Sorts Vietnamese input and writes results to the file ",
    "         or another device.",
    "Notes: - Alphabetical sort will be used as default.",
    "       - Leading compound consonant sort will be used if /C is specified.\n",
    "TALVEK [/R] [/I] [/+n] < [drive1:][path1]filename1 > [drive2:][path2]filename2",
    "command | TALVEK [/R] [/I] [/+n] > [drive2:][path2]filename2\n",
    "/R                        Reverses the sort order (descending).",
    "/I                        Performs case insensitive sort.",
    "/#n                       Marks the column that starts to sort. (default=1)",
    "/+n  or  /-n              Starts to sort at the nth word from marked column.",
    "                             n < 0: Starts at nth word left side of column,",
    "                             n > 0: Starts at nth word right side of column,",
    "                             n = 0: Starts exactly at marked column.",
    "                                    (default=0, do not set)",
    "/C                        Sorts by using leading compound consonants.",
    "/Q                        Quiet mode.  Sorting progress will not be reported.",
    "[drive1:][path1]filename1 Specifies a file to be sorted.",
    "[drive2:][path2]filename2 Specifies a file to store the sorted result.",
    "command                   Specifies a command whose output is to be sorted.",
    nullptr,
};

namespace {

// Indexed by error number; the unused numbers hold null pointers.
constexpr const char* ErrorMessages[] = {
    nullptr,
    "Invalid flag",
    "Invalid number in flag",
    "Only one '+/-' and '#' is allowed",
    nullptr,
    nullptr,
    "Please observe redirection syntax",
};
static_assert(std::size(ErrorMessages) == ERROR_REDIRECTION + 1);

constexpr bool IsDigit(unsigned char ch) { return ch >= '0' && ch <= '9'; }

// The white space of the C locale, fixed here so that no locale can change
// how a number is read.
constexpr bool IsSpace(unsigned char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

ParseResult Usage() {
  ParseResult result;
  result.usage = true;
  return result;
}

ParseResult Error(int error) {
  ParseResult result = Usage();
  result.error = error;
  return result;
}

// What ReadSwitch gives for /?, beside the error numbers.
constexpr int ASKED_FOR_USAGE = -1;

// Only the column and the word switches take a value.
constexpr bool TakesValue(char s) { return s == '#' || s == '+' || s == '-'; }

// Reads one argument into options and the two switch counters; returns
// ERROR_NONE, an error number, or ASKED_FOR_USAGE.
int ReadSwitch(const char* arg, Options& options, int& columns, int& offsets) {
  if (arg[0] != '/' || arg[1] == '\0') return ERROR_FLAG;
  char s = arg[1];
  const bool hasValue = arg[2] != '\0';
  // A leading digit is a word offset: /05 is /+5, while /5 is no switch.
  if (hasValue && IsDigit(static_cast<unsigned char>(s))) s = '+';
  if (hasValue != TakesValue(s)) return ERROR_FLAG;
  int error = ERROR_NONE;
  switch (s) {
    case '#':
      options.keyColumn = ReadNumber(arg + 2);
      if (options.keyColumn <= 0) error = ERROR_NUMBER;
      // A second /#n is reported as such even when its number is bad too.
      if (columns++ > 0) error = ERROR_REPEATED;
      break;
    case '+':
    case '-':
      // The sign, or the first digit, is part of the number.
      options.wordOffset = ReadNumber(arg + 1);
      if (options.wordOffset == 0) error = ERROR_NUMBER;
      if (offsets++ > 0) error = ERROR_REPEATED;
      break;
    case '?':
      return ASKED_FOR_USAGE;
    case 'C':
    case 'c':
      options.compound = 1;
      break;
    case 'I':
    case 'i':
      options.caseMode = static_cast<std::int16_t>(CASE_FOLD | CASE_TIEBREAK);
      break;
    case 'Q':
    case 'q':
      options.progress = 0;
      break;
    case 'R':
    case 'r':
      options.ascending = 0;
      break;
    default:
      error = ERROR_FLAG;
      break;
  }
  return error;
}

// The one place that writes the command line's texts; it ends the process.
[[noreturn]] void Report(int error) {
  // As in the run, a reader of standard error that has gone away is one
  // more write failure of standard error, ignored: the status stays.
  std::signal(SIGPIPE, SIG_IGN);
  if (const char* message = ErrorMessage(error)) {
    std::fprintf(stderr, "### Error: %s!\a\n--------------\n", message);
    ShowUsage(STATUS_USAGE);
  }
  ShowUsage(STATUS_OK);
}

}  // namespace

const char* ErrorMessage(int error) {
  if (error < 0 || error >= static_cast<int>(std::size(ErrorMessages))) return nullptr;
  return ErrorMessages[error];
}

std::int16_t ReadNumber(const char* text) {
  auto p = reinterpret_cast<const unsigned char*>(text);
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Unsigned arithmetic wraps modulo 65536 by definition, so a digit string
  // of any length is safe and gives the value the 16-bit option keeps.
  std::uint16_t value = 0;
  for (; IsDigit(*p); ++p) value = static_cast<std::uint16_t>(value * 10u + (*p - '0'));
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  return static_cast<std::int16_t>(value);
}

ParseResult ParseCommandLine(int argc, const char* const* argv, bool inputRedirected,
                             bool outputRedirected, const Options& start) {
  // Started from a terminal with nothing redirected, talvek only explains
  // itself, whatever the arguments say.
  if (!inputRedirected && !outputRedirected) return Usage();
  if (inputRedirected != outputRedirected) return Error(ERROR_REDIRECTION);

  ParseResult result;
  result.options = start;
  int columns = 0;
  int offsets = 0;
  for (int i = 1; i < argc; ++i) {
    const int outcome = ReadSwitch(argv[i], result.options, columns, offsets);
    if (outcome == ASKED_FOR_USAGE) return Usage();
    if (outcome != ERROR_NONE) return Error(outcome);
  }
  result.options.keyColumn = static_cast<std::int16_t>(result.options.keyColumn - 1);
  return result;
}

int IsRedirected(std::int16_t h) { return isatty(h == 0 ? STDIN_FILENO : STDOUT_FILENO) ? 0 : 1; }

void ShowUsage(int status) {
  for (const char* const* line = UsageLines; *line != nullptr; ++line)
    std::fprintf(stderr, "%s\n", *line);
  std::exit(status);
}

void ParseOptions(int argc, char** argv) {
  const Options start{gProgress, gAscending, gCaseMode, gCompound, gKeyColumn, gWordOffset};
  const ParseResult result =
      ParseCommandLine(argc, argv, IsRedirected(0) != 0, IsRedirected(1) != 0, start);
  if (result.usage) Report(result.error);
  gProgress = result.options.progress;
  gAscending = result.options.ascending;
  gCaseMode = result.options.caseMode;
  gCompound = result.options.compound;
  gKeyColumn = result.options.keyColumn;
  gWordOffset = result.options.wordOffset;
}
