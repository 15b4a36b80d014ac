// What one run of a program gave: its status and the bytes of its standard
// output and standard error.  The tests that run a program as a child get it
// from RunOutcome (child.h); those that call the code behind a main in
// their own process (SortRun, RecodeMain) fill it from the streams they
// gave that code.
#pragma once

#include <string>

namespace support {

struct Outcome {
  int status = -1;  // the exit status; 128 + the signal that ended a child; -1 if it never ran
  std::string out;  // standard output
  std::string err;  // standard error
};

}  // namespace support
