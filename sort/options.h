// The command line and the start-up checks: talvek runs only as a filter,
// with both standard input and standard output redirected.
//
// The parse itself (ParseCommandLine) neither prints nor exits, so tests and
// the fuzzer can drive it with any argument vector and any answer to the two
// redirection questions; ParseOptions is the thin layer over it that asks
// the terminal, writes the texts and ends the process.
#ifndef SORT_OPTIONS_H
#define SORT_OPTIONS_H

#include <cstdint>

// Error numbers of the command line; 4 and 5 are not used.
inline constexpr int ERROR_NONE = 0;
inline constexpr int ERROR_FLAG = 1;         // not a known switch
inline constexpr int ERROR_NUMBER = 2;       // a value out of range for its switch
inline constexpr int ERROR_REPEATED = 3;     // a second /#n or a second word switch
inline constexpr int ERROR_REDIRECTION = 6;  // only one of the standard handles redirected

// The options, set once by ParseOptions before the run begins; nothing
// changes them afterwards.  They start at the defaults of Options, the key
// column as typed.
extern std::int16_t gProgress;    // 1: progress texts and spinner on standard error (/Q: 0)
extern std::int16_t gAscending;   // 1: ascending order (/R: 0)
extern std::int16_t gCaseMode;    // case-mode bits for VnCompare (/I: 3)
extern std::int16_t gCompound;    // compound-consonant flag for VnCompare (/C: 1)
extern std::int16_t gKeyColumn;   // key column; 0-based once ParseOptions has returned
extern std::int16_t gWordOffset;  // word offset from /+n or /-n

// The values of the option globals, gathered so that a parse can produce
// them without touching the globals.  The initial values are the
// defaults, with the key column still 1-based as typed.
struct Options {
  std::int16_t progress = 1;
  std::int16_t ascending = 1;
  std::int16_t caseMode = 0;
  std::int16_t compound = 0;
  std::int16_t keyColumn = 1;
  std::int16_t wordOffset = 0;
};

// What a parse decided: go ahead with options, show the usage text and end
// with status 0, or show an error line and the usage text and end with 2.
struct ParseResult {
  int error = ERROR_NONE;  // one of the ERROR_ values
  bool usage = false;      // true when the usage text is to be shown (also on error)
  Options options;         // the options to run with; keyColumn 0-based
};

// The usage text: 20 lines, each written with "%s\n", ended by a null
// pointer.  Lines 5 and 7 carry a newline of their own.
extern const char* const UsageLines[21];

// Returns the message for an error number (without the "### Error: " frame),
// or a null pointer when error is not one of the ERROR_ values above 0.
const char* ErrorMessage(int error);

// Returns the value of the number at the start of text: white space is
// skipped, then an optional sign, then decimal digits up to the first
// non-digit; whatever follows is ignored and text without digits reads as 0.
// The value is kept modulo 65536 as a signed 16-bit integer, so "65537"
// reads as 1 and "32768" as -32768, however long the digit string is.
std::int16_t ReadNumber(const char* text);

// Returns the decision for the arguments argv[1] to argv[argc - 1], given
// whether standard input and standard output are redirected.  Neither
// redirected: usage, no error, arguments not examined.  Only one: error
// ERROR_REDIRECTION.  Both: the arguments are examined in order from start,
// and the first faulty one gives its error (the rest are ignored), /? gives
// usage at once, and otherwise the options are those of start changed by
// the switches, with the key column made 0-based.  On any result other than
// a run, options holds nothing of use.
ParseResult ParseCommandLine(int argc, const char* const* argv, bool inputRedirected,
                             bool outputRedirected, const Options& start = Options{});

// Returns 1 when standard input (h = 0) or standard output (any other h) no
// longer refers to the terminal, 0 when it still does.  A pseudo-terminal
// counts as the terminal.
int IsRedirected(std::int16_t h);

// Writes UsageLines to standard error and ends the process with status.
// Returns never.
[[noreturn]] void ShowUsage(int status);

// Sets the option globals from the switches in argv and returns
// when the run may go ahead; otherwise writes the usage text (after an error
// line when there is an error) to standard error and ends the process, with
// status 0 after the usage alone and 2 after an error.
void ParseOptions(int argc, char** argv);

#endif  // SORT_OPTIONS_H
