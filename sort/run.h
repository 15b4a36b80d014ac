// The sort run: reading the input into the line table, the comb sort, the
// output, and the fall-back to several passes when the table or memory
// runs out.
#ifndef SORT_RUN_H
#define SORT_RUN_H

#include <cstddef>
#include <cstdint>

#include "sort/lines.h"
#include "sort/memory/allocator.h"
#include "sort/memory/pool.h"

// The bounds of the key ranges of multi-pass mode: range r holds the keys
// whose first character c has PassBounds[r] <= c < PassBounds[r + 1] in
// collation order; the topmost range also holds 0x7F.  With case folding
// the bound 'O' is dropped and gPassBoundCount is 10 instead of 11.
extern unsigned char PassBounds[11];
extern std::int8_t gPassBoundCount;

// What one run reads, writes and may use.  The defaults are those of the
// command itself.
struct RunSetup {
  int input = 0;
  int output = 1;
  int error = 2;
  // Slots of LineTable the run may use, 1 up to LINE_TABLE_SLOTS; a pass
  // stores at most one line fewer.
  int tableSlots = LINE_TABLE_SLOTS;
  RunAllocator allocator = HeapAllocator();
  // Directory of the spool for input that cannot be repositioned; null
  // means $TMPDIR, or /tmp when that is unset or empty.
  const char* spoolDirectory = nullptr;
  // Whether standard error may be gathered and written in large blocks when
  // it is not a terminal; the bytes are the same either way.
  bool gatherErrors = true;
};

// Returns STATUS_OK after sorting the lines of setup.input to
// setup.output under the option globals, or STATUS_FAILURE after writing
// the reason to setup.error: a multi-pass range that does not fit in memory
// or in the table, an input or output error, or an input file that changed
// while multi-pass mode read it.  SIGPIPE is ignored while it runs, so that
// a reader of setup.error that has gone away costs only the texts; a write
// to setup.output that fails with EPIPE raises SIGPIPE as the write itself
// would have (SigpipeIgnored::Raise).  Frees every line it stored, closes
// the spool, if it made one, and puts the action of SIGPIPE back before
// returning.
int SortRun(const RunSetup& setup = RunSetup{});

#endif  // SORT_RUN_H
