// The k-way merge: lines of files that are each in order, read a piece at
// a time, their keys made afresh, merged through a heap into one writer.
// The next piece of every file is read and keyed on a worker thread while
// the merge takes lines from the one before, so that the merge itself only
// compares keys and writes lines.
// The sorted runs of a large sort are merged so, and so are the inputs of
// -m.  Ties go to the earlier file, so a merge of runs in input order is
// stable; under -u a line whose key equals that of the line written before
// it is dropped, which keeps the first of equal lines.
#ifndef VNSORT_MERGE_H
#define VNSORT_MERGE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "vnsort/line_key.h"
#include "vnsort/output.h"
#include "vnsort/record.h"
#include "vnsort/tempfiles.h"

namespace vnsort {

struct MergeSettings {
  const LineKey* key = nullptr;
  Order order;
  bool unique = false;
  char delimiter = '\n';
  std::size_t chunk = 1 << 20;  // bytes read from each file at a time
  unsigned threads = 1;         // the merge's thread and the workers that read and key pieces
  unsigned fanIn = 16;          // the most files open and merged at once
  std::vector<std::string> tempDirs;  // where the rounds keep their runs, in turn
};

// Returns the chunk of a merge of fanIn files under a budget of memory
// bytes: every file holds two pieces of lines, each with its keys and
// records, about eight chunks in all, and the merge keeps within a tenth of
// the budget.
std::size_t MergeChunk(std::size_t memory, unsigned fanIn);

// A file to merge: an input of -m, left alone, or a sorted run, which goes
// once it has been merged.
struct MergeSource {
  std::string path;
  std::unique_ptr<TempFile> run;
};

// Lines held in memory, in order, with their keys: the last batch of a
// sort, merged with the runs without going to disk.
struct Held {
  const Record* records = nullptr;
  std::size_t count = 0;
};

// Returns nothing once the lines of sources[0..n), each in order, and
// those of held after them, are merged into out, in rounds when there are
// more than settings.fanIn: neighbouring files merged into one run until
// fanIn remain (held counting as one), those of the fewest bytes, which
// are written twice.  Throws Failure.
void MergeFiles(std::vector<MergeSource> sources, const MergeSettings& settings, Writer& out,
                const Held& held = Held{});

// Returns the run that the files of sources merge into, a new temporary
// file in dir; the runs among the sources are gone.  Throws Failure.
std::unique_ptr<TempFile> MergeIntoRun(std::vector<MergeSource> sources, const MergeSettings& settings,
                                       const std::string& dir);

}  // namespace vnsort

#endif  // VNSORT_MERGE_H
