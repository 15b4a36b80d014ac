// The sort of any amount of input in bounded memory.
//
// Glossary:
//   batch    the lines held in memory at once: their text in large blocks,
//            their keys in one arena per thread, their records in one
//            array; filled until it would pass the memory budget.
//   run      a batch sorted and written to a temporary file, or the merge
//            of several runs.
//   level    how many merges a run has been through: 0 for a batch.
//
// The input is read in blocks, and the keys of each block's lines are made
// by all threads at once.  When all of the input fits in one batch it is
// sorted and written out; otherwise each batch becomes a run, runs are
// merged fanIn at a time whenever fanIn of one level have gathered (so few
// temporary files exist at once; the batch they came from is freed
// first), and the runs left are merged into the output (merge.h).
#ifndef VNSORT_SORT_H
#define VNSORT_SORT_H

#include <cstddef>
#include <string>
#include <vector>

#include "vnsort/line_key.h"
#include "vnsort/output.h"
#include "vnsort/record.h"

namespace vnsort {

struct SortSettings {
  const LineKey* key = nullptr;
  Order order;
  bool stable = false;  // ties as they came (-s, -u)
  bool unique = false;  // the first of each set of lines with equal keys only
  char delimiter = '\n';
  std::size_t memory = 64 << 20;       // the budget of a batch, in bytes
  unsigned threads = 1;
  unsigned fanIn = 16;
  std::vector<std::string> tempDirs;  // at least one; used in turn
};

// What a sort did, for tests and the benchmarks' notes.
struct SortReport {
  std::size_t lines = 0;   // lines read
  std::size_t batches = 0;
  std::size_t runs = 0;    // runs written, merged runs included
};

// Returns what was done once the lines of the named inputs (in order, "-"
// for standard input) are written to out, sorted.  Throws Failure: a file
// that cannot be read, a run that cannot be written, memory that ran out.
SortReport SortFiles(const std::vector<std::string>& names, const SortSettings& settings, Writer& out);

}  // namespace vnsort

#endif  // VNSORT_SORT_H
