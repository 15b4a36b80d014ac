// The vnrecode command: its command line, and the conversion of standard
// input to standard output with the messages and exit statuses of a Unix
// filter.
#ifndef RECODE_CLI_H
#define RECODE_CLI_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "recode/convert.h"

namespace recode {

inline constexpr int RECODE_OK = 0;       // converted, or --help / --version
inline constexpr int RECODE_FAILURE = 1;  // a character stopped the conversion; a read or write error
inline constexpr int RECODE_USAGE = 2;    // a command-line error

enum Action { ACTION_RUN, ACTION_HELP, ACTION_VERSION };

// The most the command reads at a time.
inline constexpr std::size_t RECODE_PIECE = 64 * 1024;

// Returns the empty string after setting settings and action from the
// arguments argv[1..argc-1]; returns the error message (settings and action
// then mean nothing) when they are not a valid command line.
std::string ParseArgs(int argc, char* const* argv, Settings& settings, Action& action);

// Returns the exit status after converting all of in to out, with messages
// on err: RECODE_OK, or RECODE_FAILURE when a character stopped the
// conversion or reading or writing failed.  The input is read at most piece
// bytes at a time (at most RECODE_PIECE; 0 for that), and what each piece
// converts to is written and flushed before the next is read, so a failure
// loses nothing that was converted before it.
int Recode(const Settings& settings, std::FILE* in, std::FILE* out, std::FILE* err, std::size_t piece = 0);

// Returns the exit status of the whole command run with argv; running out
// of memory is a message and RECODE_FAILURE like any other failure.
int RecodeMain(int argc, char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err, std::size_t piece = 0);

}  // namespace recode

#endif  // RECODE_CLI_H
