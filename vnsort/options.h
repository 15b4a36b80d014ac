// The command line of vnsort: the options of a Unix sort, talvek's key
// start (--column, --word) and switches (--compound), the encoding, and
// --key-dump.
//
// The parse neither prints nor exits, so tests can drive it with any
// argument vector; command.cpp writes what it decides.
#ifndef VNSORT_OPTIONS_H
#define VNSORT_OPTIONS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vnsort/line_key.h"

namespace vnsort {

enum Mode {
  MODE_SORT,
  MODE_MERGE,        // -m
  MODE_CHECK,        // -c: report the first disorder
  MODE_CHECK_QUIET,  // -C: only the status
  MODE_KEY_DUMP,     // --key-dump
};

enum Action { ACTION_RUN, ACTION_HELP, ACTION_VERSION };

struct Settings {
  Mode mode = MODE_SORT;
  KeyPlan plan;          // the key parts, the separator, the anchor, the encoding
  bool reverse = false;  // -r given as a global option: the last resort turned round
  bool stable = false;   // -s
  bool unique = false;   // -u
  char delimiter = '\n';            // '\0' under -z
  std::size_t memory = 0;           // -S in bytes; 0: not given
  unsigned threads = 0;             // --parallel; 0: not given
  std::vector<std::string> tempDirs;  // -T, in the order given
  std::string output;               // -o; empty: standard output
  std::vector<std::string> files;   // at least one ("-" when none were named)
};

// Returns the empty string after setting settings and action from
// argv[1..argc-1]; otherwise the message (without "vnsort: ") of the first
// fault, with settings and action then meaning nothing.  physicalMemory is
// what -S N% is a share of.  Options and files may come in any order;
// after "--" everything is a file.
std::string ParseArgs(int argc, const char* const* argv, std::size_t physicalMemory, Settings& settings,
                      Action& action);

// Returns true with bytes set to the size text gives: a number with an
// optional suffix b (bytes), K, M, G, T, P, E (powers of 1024; none means
// K) or % (of physicalMemory); false for anything else, or a size too
// large to count.
bool ParseSize(std::string_view text, std::size_t physicalMemory, std::size_t& bytes);

// The usage text, line by line.
extern const char* const UsageLines[];
extern const std::size_t UsageLineCount;

}  // namespace vnsort

#endif  // VNSORT_OPTIONS_H
