// The vnrecode command: its command line, and the conversion of standard
// input to standard output with the messages and exit statuses of a Unix
// filter.
#ifndef RECODE_CLI_H
#define RECODE_CLI_H

#include <cstdio>
#include <string>

#include "recode/convert.h"

namespace recode {

inline constexpr int RECODE_OK = 0;       // converted, or --help / --version
inline constexpr int RECODE_FAILURE = 1;  // a character stopped the conversion; a read or write error
inline constexpr int RECODE_USAGE = 2;    // a command-line error

enum Action { ACTION_RUN, ACTION_HELP, ACTION_VERSION };

// Returns the empty string after setting settings and action from the
// arguments argv[1..argc-1]; returns the error message (settings and action
// then mean nothing) when they are not a valid command line.
std::string ParseArgs(int argc, char* const* argv, Settings& settings, Action& action);

// Returns the exit status after converting all of in to out, with messages
// on err: RECODE_OK, or RECODE_FAILURE when a character stopped the
// conversion or reading or writing failed.
int Recode(const Settings& settings, std::FILE* in, std::FILE* out, std::FILE* err);

// Returns the exit status of the whole command run with argv.
int RecodeMain(int argc, char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace recode

#endif  // RECODE_CLI_H
