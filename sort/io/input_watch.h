// Whether the user's input file changed while multi-pass mode read it.
// Multi-pass mode reads its input once for each pass; a file that another
// program writes meanwhile would give each pass another version of it.
#ifndef SORT_IO_INPUT_WATCH_H
#define SORT_IO_INPUT_WATCH_H

#include <sys/stat.h>

#include "sort/io/input.h"

class InputWatch {
 public:
  // Returns nothing; notes how input stands now when it is the user's own
  // regular file, as the single pass begins to read it or as the first
  // pass of multi-pass mode reads it again from its start.  Other inputs
  // are not watched: our spool (spooled; a pipe becomes one when the
  // single pass does not suffice) never changes, and an input that can be
  // repositioned but is no regular file (a device, say) tells nothing by
  // its size and times.
  void Begin(const InputSource& input, bool spooled);

  // Returns true when input is watched.
  bool Watching() const { return watched_; }

  // Returns true when input is not watched, or when it still stands as
  // Begin found it (the same size, modification and change times) and,
  // for a pass that read it to its end (readToEnd), that end lay at the
  // size it has.  One fstat for a whole pass: a pass whose lines came from
  // a file that changed before it ended is never sorted, so the run never
  // writes a line of another version of its input than the passes before
  // had.
  [[gnu::noinline]] bool Unchanged(const InputSource& input, bool readToEnd) const;

 private:
  bool watched_ = false;
  struct stat seen_ {};
};

#endif  // SORT_IO_INPUT_WATCH_H
