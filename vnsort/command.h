// The vnsort command as a whole: the command line, the run it asks for,
// and its messages and exit status.  Every message goes out from here, one
// line each, "vnsort: " first.
#ifndef VNSORT_COMMAND_H
#define VNSORT_COMMAND_H

#include <cstdio>

#include "vnsort/key_maker.h"

namespace vnsort {

// Returns the exit status (status.h) of vnsort run with argv, with the keys
// of factory's makers: the text of --help and --version goes to out,
// messages to err, the lines to standard output or -o's file.  Installs the
// handler that removes temporary files on a signal, and puts /dev/null on
// the standard descriptors that are closed (output.h).
int VnsortMain(int argc, const char* const* argv, KeyMakerFactory factory, std::FILE* out, std::FILE* err);

}  // namespace vnsort

#endif  // VNSORT_COMMAND_H
