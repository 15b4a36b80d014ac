#include "sort/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sort/comb_sort.h"
#include "sort/io/input.h"
#include "sort/io/output.h"
#include "sort/io/spool.h"
#include "sort/key.h"
#include "sort/memory/huge_block.h"
#include "sort/options.h"
#include "sort/progress.h"
#include "sort/status.h"
#include "viet/chars.h"
#include "viet/compare.h"

unsigned char PassBounds[11];
std::int8_t gPassBoundCount = 11;

namespace {

// Every bound is a plain ASCII character, so each range holds whole base
// letters with all their marked forms.  Without case folding the capitals,
// which weigh less than every small letter, fall into the first two ranges.
constexpr unsigned char kPassBounds[11] = {0x00, 'O', 'c', 'd', 'g', 'l', 'n', 'p', 't', 'u', 0x7F};
constexpr int kBoundRemovedByFolding = 1;  // 'O': folded keys hold no capitals
constexpr std::int16_t kLastPassDone = 16;

// The run's failures, each with its fixed text.  The first two end a
// multi-pass range that does not fit; the next three carry the system's
// reason; the last is a re-read failure whose reason is the run's own.
enum RunError { TOO_MANY, NO_MEMORY, CANNOT_READ, CANNOT_WRITE, CANNOT_REREAD, INPUT_CHANGED };
constexpr const char* kErrorTexts[] = {
    "Too many similar word",  // the range already fills the table
    "Not enough memory!!!!",  // no heap block for the line
    "Cannot read input",
    "Cannot write output",
    "Cannot reread input",
    "Cannot reread input (input changed while it was sorted)",  // the passes would mix two versions
};

// The I/O blocks live here rather than on the stack: when the heap is
// exhausted, a stack that has to grow for a large frame may not get the
// pages (under a limit on the address space, say).  Input and output take
// turns with one block: a pass reads all of its lines before it writes
// any, and its output is flushed before the next pass reads; the input
// forgets what the block held before the output is written into it.
constexpr std::size_t kBlockSize = 64 * 1024;
char gInOutBlock[kBlockSize];
char gSpoolBlock[kBlockSize];
char gErrorBlock[16 * 1024];

void* AllocateMakingRoom(std::size_t size, void*);
void ReleaseToHeap(void* block, void*);

struct Run {
  explicit Run(const RunSetup& s)
      : setup(s),
        input(s.input, gInOutBlock, kBlockSize),
        output(s.output, gInOutBlock, kBlockSize),
        errors(s.error, s.gatherErrors && ::isatty(s.error) == 0, gErrorBlock, sizeof gErrorBlock) {
    output.FlushFirst(&errors);
  }
  const RunSetup setup;  // a copy: read on every line, one load away
  const RunAllocator heap{AllocateMakingRoom, ReleaseToHeap, nullptr};  // setup's, making room when full
  InputSource input;
  OutputSink output;
  ErrorSink errors;
  LineBuffer line;
  // The line just read: in line's block or, when it lay whole in the input
  // block, there.  lineTrimmed: it is a whole line, trimmed and cut by a NUL
  // at lineLength; otherwise lineSize bytes of it as far as it was read.
  char* lineText = nullptr;
  std::size_t lineSize = 0;
  bool lineTrimmed = false;
  std::size_t lineLength = 0;
  int spool = -1;
  // The one block that holds every line of the pass, when the pass took its
  // lines from the index; null while each line has a block of its own.
  char* passBlock = nullptr;
  // Every key text read so far is its whole line: the keys start at the
  // lines, and no NUL has cut one short.  While it holds, LineKeys is not
  // written (KeyOfLine).
  bool keysAreLines = KeysStartAtLines();
  int range = 0;  // in multi-pass mode, the index in PassBounds of the pass's range
  bool inPass[256] = {};  // InPass for a key beginning with each character, for the pass
  // The range in PassBounds of a key beginning with each character, once
  // multi-pass mode begins; partitioned tells that each lies in exactly one.
  unsigned char rangeOf[256] = {};
  bool partitioned = false;
  // For input from the user's own regular file: how it stood when the lines
  // that the passes sort began to be read (WatchInput).  Multi-pass mode
  // fails once it stands otherwise; our spool never changes.
  bool watched = false;
  struct stat seen {};
  SigpipeIgnored sigpipe;
};

Run* gRun = nullptr;  // the run in progress, for SetupPass

// The sort keeps the block of its keys from one pass to the next.  The
// lines come first: when the heap has no room for one, that block goes
// back and the heap is asked again, so that a range which fits in memory
// is sorted whatever the passes before it took.  Returns a block of size
// bytes from the heap once the sort's block is given back, or null when
// there was none to give back or the heap still has no room.
[[gnu::noinline]] void* AllocateAgain(std::size_t size) {
  const RunAllocator& heap = gRun->setup.allocator;
  return ReleaseSortKeys() ? heap.allocate(size, heap.context) : nullptr;
}

void* AllocateMakingRoom(std::size_t size, void*) {
  const RunAllocator& heap = gRun->setup.allocator;
  void* block = heap.allocate(size, heap.context);
  return block != nullptr ? block : AllocateAgain(size);
}

void ReleaseToHeap(void* block, void*) {
  const RunAllocator& heap = gRun->setup.allocator;
  heap.release(block, heap.context);
}

void FreeLines(std::int16_t count) {
  const RunAllocator& alloc = gRun->setup.allocator;
  if (gRun->passBlock != nullptr) {
    alloc.release(gRun->passBlock, alloc.context);
    gRun->passBlock = nullptr;
    for (std::int16_t i = 0; i < count; ++i) LineTable[i] = nullptr;
    return;
  }
  for (std::int16_t i = 0; i < count; ++i) {
    alloc.release(LineTable[i] - kLengthSize, alloc.context);
    LineTable[i] = nullptr;
  }
}

// Returns STATUS_FAILURE after writing "\rError: " and the text of error,
// with the system's reason and a line end for the input and output errors,
// a line end alone for INPUT_CHANGED, whose text holds its reason.  Written
// whatever gProgress says.
int Fail(RunError error, int err = 0) {
  // A reader of the output that has gone away ends the run by SIGPIPE, as
  // the failed write would have, before any message.
  if (error == CANNOT_WRITE) gRun->sigpipe.Raise(err);
  char message[256];
  const char* const text = kErrorTexts[error];
  int n = 0;
  if (error == TOO_MANY || error == NO_MEMORY) {
    n = std::snprintf(message, sizeof message, "\rError: %s", text);
  } else if (error == INPUT_CHANGED) {
    n = std::snprintf(message, sizeof message, "\rError: %s\n", text);
  } else {
    n = std::snprintf(message, sizeof message, "\rError: %s (%s)\n", text, std::strerror(err));
  }
  if (n > 0) {
    std::size_t length = static_cast<std::size_t>(n) < sizeof message ? static_cast<std::size_t>(n)
                                                                       : sizeof message - 1;
    gRun->errors.Write(message, length);
  }
  return STATUS_FAILURE;
}

// Returns false after Fail: for the steps that answer yes or no.
bool Refuse(RunError error, int err) {
  Fail(error, err);
  return false;
}

// Returns true when key, the key of a line, begins in the range lo up to
// hi.  Like the comparison, the key search sees the line only up to its
// first NUL.
bool InPass(const char* key, std::uint16_t lo, std::uint16_t hi) {
  int c = static_cast<unsigned char>(*key);
  if (gCaseMode) c = VnToLower(c);
  if (hi == 0x7F && c == 0x7F) return true;
  return VnCompareChar(c, lo) >= 0 && VnCompareChar(c, hi) < 0;
}

// Returns nothing; finds the range of each character as a key's first, as
// InPass tells it, for the passes of multi-pass mode.
void FindRanges() {
  Run& run = *gRun;
  const int ranges = gPassBoundCount - 1;
  run.partitioned = true;
  for (int c = 0; c < 256; ++c) {
    const char first = static_cast<char>(c);
    int holders = 0;
    for (int r = 0; r < ranges; ++r) {
      if (InPass(&first, PassBounds[r], PassBounds[r + 1])) {
        run.rangeOf[c] = static_cast<unsigned char>(r);
        ++holders;
      }
    }
    if (holders != 1) run.partitioned = false;
  }
}

// What the first pass of multi-pass mode learns of every line while it
// reads the whole input: where the line lies in the re-readable input, its
// length once trimmed, where its key starts and the key's first character.
// Each later pass then takes only its own lines, straight from where they
// lie, instead of reading, trimming and searching every line again.  A run
// can only succeed with at most as many lines as its passes can store
// together; past that the index is dropped and each pass reads the input
// as the first one did.  The index lives in static storage, so it takes
// nothing from the run's allocator.
constexpr std::size_t kIndexCapacity = 10 * (LINE_TABLE_SLOTS - 1);
struct LineIndex {
  enum State { UNUSED, BUILDING, READY };
  State state = UNUSED;
  std::size_t count = 0;
  std::size_t capacity = 0;
  unsigned long long offset[kIndexCapacity];
  std::uint32_t length[kIndexCapacity];
  std::uint32_t key[kIndexCapacity];
  std::uint32_t keyLength[kIndexCapacity];  // up to the first NUL after the key start
  unsigned char first[kIndexCapacity];  // the key's first character, NUL for an empty key
  // Once ready: the lines grouped by the range their keys begin in, in
  // input order within each, range r from order[rangeStart[r]] on.
  std::uint32_t order[kIndexCapacity];
  std::size_t rangeStart[11];
  // The single pass stores every line it reads, so its index is written
  // only when the pass turns out not to suffice (IndexStored): the length,
  // key and first character are then the stored line's.  Only what
  // trimming took off each line is kept as the pass reads, and where its
  // first line lies, for the places of the others in the input.  Most
  // lines lose one LF, which is not noted: trimmed holds what the first
  // `noted` lines lost, and every line after them lost one LF.
  unsigned long long from = 0;
  std::uint8_t trimmed[LINE_TABLE_SLOTS];
  std::size_t noted = 0;
};
LineIndex gIndex;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Returns nothing; notes how the input stands now, when it is the user's
// own regular file, as the single pass begins to read it or as the first
// pass of multi-pass mode reads it again from its start.  Other inputs are
// not watched: our spool (a pipe becomes one when the single pass does not
// suffice) never changes, and an input that can be repositioned but is no
// regular file (a device, say) tells nothing by its size and times.
void WatchInput() {
  Run& run = *gRun;
  run.watched = run.spool < 0 && run.input.Seekable() && ::fstat(run.input.Descriptor(), &run.seen) == 0 &&
                S_ISREG(run.seen.st_mode);
}

// Returns true when the input is not watched, or when it still stands as
// WatchInput found it (the same size, modification and change times) and,
// for a pass that read it to its end (readToEnd), that end lay at the size
// it has.  One fstat for a whole pass: a pass whose lines came from a file
// that changed before it ended is never sorted, so the run never writes a
// line of another version of its input than the passes before had.
[[gnu::noinline]] bool InputUnchanged(bool readToEnd) {
  const Run& run = *gRun;
  if (!run.watched) return true;
  struct stat now {};
  return ::fstat(run.input.Descriptor(), &now) == 0 && SameFile(now, run.seen) &&
         (!readToEnd || static_cast<unsigned long long>(now.st_size) == run.input.Offset());
}

// Returns nothing; starts the index, as the single pass begins to read or,
// when the index could not be carried over into multi-pass mode, as the
// first pass of multi-pass mode reads the input again from its start.  The
// input must be one that reads the same each time: our spool (or a pipe,
// which becomes one when the single pass does not suffice) or a regular
// file.  Other inputs that can be repositioned (a device, say) may read
// differently each time, and are read again in every pass.
[[gnu::noinline]] void BeginIndex(const RunSetup& setup) {
  WatchInput();
  gIndex.state = LineIndex::UNUSED;
  gIndex.count = 0;
  gIndex.noted = 0;
  gIndex.from = gRun->input.Offset();
  gIndex.capacity = static_cast<std::size_t>(gPassBoundCount - 1) * static_cast<std::size_t>(setup.tableSlots - 1);
  if (gIndex.capacity == 0) return;
  if (gRun->spool < 0 && gRun->input.Seekable() && !gRun->watched) return;
  gIndex.state = LineIndex::BUILDING;
}

// Returns nothing; when the input is a regular file with at least three of
// the heap's chunks' worth left, tells the heap to expect the huge block,
// so that the lines take it from their first chunk on rather than from
// their third.  Lines too long for the chunks leave it unmapped.
void ExpectLongInput() {
  constexpr unsigned long long kLongInput = 192 * 1024;
  struct stat st {};
  if (::fstat(gRun->input.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const unsigned long long at = gRun->input.Offset();
  const auto size = static_cast<unsigned long long>(st.st_size);
  if (size > at && size - at >= kLongInput) ExpectHugeBlock();
}

// Returns nothing; adds the line just read, at offset, to the index being
// built, or drops the index when the line does not fit in it.
[[gnu::always_inline]] inline void AddToIndex(unsigned long long offset, const char* text, std::size_t length,
                                              std::size_t key, std::size_t keyLength) {
  if (gIndex.count == gIndex.capacity || length > UINT32_MAX) {
    gIndex.state = LineIndex::UNUSED;
    return;
  }
  const std::size_t i = gIndex.count++;
  gIndex.offset[i] = offset;
  gIndex.length[i] = static_cast<std::uint32_t>(length);
  gIndex.key[i] = static_cast<std::uint32_t>(key);
  gIndex.keyLength[i] = static_cast<std::uint32_t>(keyLength);
  gIndex.first[i] = static_cast<unsigned char>(text[key]);
}

// Returns nothing; while the single pass reads, notes that trimming took
// cut bytes, other than one LF, off the count-th line, or drops the index
// when that is too many to note.
[[gnu::noinline]] void NoteTrimmed(std::int16_t count, std::size_t cut) {
  if (cut > UINT8_MAX) {
    gIndex.state = LineIndex::UNUSED;
    return;
  }
  std::fill(gIndex.trimmed + gIndex.noted, gIndex.trimmed + count, std::uint8_t{1});
  gIndex.trimmed[count] = static_cast<std::uint8_t>(cut);
  gIndex.noted = static_cast<std::size_t>(count) + 1;
}

// Returns nothing; once the single pass has found a line it cannot store,
// writes the index of the count lines it stored and of that line, at
// offset in the input: the stored lines are the lines it read, and each
// lies behind the one before and what trimming took off that.
[[gnu::noinline]] void IndexStored(std::int16_t count, unsigned long long offset, const char* text,
                                   std::size_t length, std::size_t key, std::size_t keyLength) {
  if (gIndex.state != LineIndex::BUILDING) return;
  if (static_cast<std::size_t>(count) + 1 > gIndex.capacity) {
    gIndex.state = LineIndex::UNUSED;
    return;
  }
  if (gIndex.noted < static_cast<std::size_t>(count))
    std::fill(gIndex.trimmed + gIndex.noted, gIndex.trimmed + count, std::uint8_t{1});
  unsigned long long at = gIndex.from;
  std::size_t longest = 0;
  for (std::int16_t i = 0; i < count; ++i) {
    const char* const stored = LineTable[i];
    const std::size_t storedLength = StoredLength(stored);
    const LineKey line = KeyOfLine(LineKeys, i, gRun->keysAreLines);
    longest |= storedLength;
    gIndex.offset[i] = at;
    gIndex.length[i] = static_cast<std::uint32_t>(storedLength);
    gIndex.key[i] = static_cast<std::uint32_t>(line.text - stored);
    gIndex.keyLength[i] = static_cast<std::uint32_t>(line.length);
    gIndex.first[i] = static_cast<unsigned char>(line.text[0]);
    at += storedLength + gIndex.trimmed[i];
  }
  gIndex.count = static_cast<std::size_t>(count);
  if (longest > UINT32_MAX) {
    gIndex.state = LineIndex::UNUSED;
    return;
  }
  AddToIndex(offset, text, length, key, keyLength);
}

// Returns true when the index, built while the single pass read its lines,
// can be carried over into multi-pass mode at the line that did not fit: it
// holds every line read so far, count stored ones and the current one, and
// the file is as the single pass began to read it.  The input has just been
// made re-readable; for a spool the lines are given their places in it,
// and resumeAt becomes the place in the input after the current line
// (given as the place in the input the single pass had reached).
[[gnu::noinline]] bool CarryIndexOver(std::int16_t count, unsigned long long& resumeAt) {
  const auto lines = static_cast<std::size_t>(count) + 1;
  if (gIndex.state != LineIndex::BUILDING || gIndex.count != lines || !gRun->lineTrimmed) return false;
  if (gRun->watched) return InputUnchanged(false);
  // The spool holds the lines read so far as they were stored, each ended
  // by LF, and then the rest of the input as it came.
  unsigned long long at = 0;
  for (std::size_t i = 0; i < lines; ++i) {
    gIndex.offset[i] = at;
    at += gIndex.length[i] + 1ULL;
  }
  resumeAt = at;
  return true;
}

// Returns nothing; once the first pass has read the input to its end, the
// index is ready.  (Whether the file changed while it was read is asked
// once the pass is read, InputUnchanged: the run then ends.)
[[gnu::noinline]] void FinishIndex() {
  if (gIndex.state != LineIndex::BUILDING) return;
  gIndex.state = LineIndex::UNUSED;
  // The grouping relies on each character lying in exactly one range;
  // without that every pass reads the input again.
  if (!gRun->partitioned) return;
  const int ranges = gPassBoundCount - 1;
  const unsigned char* const rangeOf = gRun->rangeOf;
  std::size_t next[11] = {};
  for (std::size_t i = 0; i < gIndex.count; ++i) ++next[rangeOf[gIndex.first[i]]];
  std::size_t start = 0;
  for (int r = 0; r < ranges; ++r) {
    gIndex.rangeStart[r] = start;
    start += next[r];
    next[r] = gIndex.rangeStart[r];
  }
  gIndex.rangeStart[ranges] = start;
  for (std::size_t i = 0; i < gIndex.count; ++i) {
    gIndex.order[next[rangeOf[gIndex.first[i]]]++] = static_cast<std::uint32_t>(i);
  }
  gIndex.state = LineIndex::READY;
}

// Returns true when a pass about to begin may take its lines from the
// index: it is ready.  The file stood as the first pass read it when the
// pass before ended (InputUnchanged); a change since then shows when this
// pass ends, or as a read that ends early.
bool IndexStillHolds() { return gIndex.state == LineIndex::READY; }


// Returns true after writing the stored lines of the table and a line end
// to out, in input order: the lines of the single pass read before the
// switch, which hold everything before the current line.
bool SpoolStored(OutputSink& out, std::int16_t count) {
  for (std::int16_t i = 0; i < count; ++i) {
    if (!out.WriteLine(LineTable[i], StoredLength(LineTable[i]))) return false;
  }
  return true;
}

// Returns true once the input can be read again from its start: put back
// where it started, or, when that cannot be done, copied into a spool.
// The spool is written from what single-pass mode has already read (the
// stored lines, each trimmed and ended by LF, which reads back as the same
// lines, and the current line, trimmed in the same way or, when it did not
// fit in memory, as far as it was read) and the rest of the input;
// so the spool holds the input once, on disk, never in memory.
bool MakeInputRereadable(std::int16_t count) {
  Run& run = *gRun;
  if (run.spool >= 0 || run.input.Seekable()) {
    int err = run.input.Rewind();
    if (err == 0) return true;
    return Refuse(CANNOT_REREAD, err);
  }
  const char* dir = run.setup.spoolDirectory;
  if (dir == nullptr) dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  int err = 0;
  run.spool = OpenSpool(dir, err);
  if (run.spool < 0) return Refuse(CANNOT_REREAD, err);

  OutputSink out(run.spool, gSpoolBlock, kBlockSize);
  bool readFailed = false;
  bool spooled = SpoolStored(out, count) &&
                 (run.lineTrimmed ? out.WriteLine(run.lineText, run.lineLength)
                                  : out.Write(run.lineText, run.lineSize));
  if (!spooled) {
    return Refuse(CANNOT_REREAD, out.Error());
  }
  err = run.input.CopyRest(out, readFailed);
  if (err != 0) return Refuse(readFailed ? CANNOT_READ : CANNOT_REREAD, err);
  if (!out.Flush()) return Refuse(CANNOT_REREAD, out.Error());
  if (::lseek(run.spool, 0, SEEK_SET) < 0) return Refuse(CANNOT_REREAD, errno);
  run.input.SwitchTo(run.spool);
  return true;
}

// Returns the place for the text of the count-th line of the pass, length
// bytes, in a heap block of its own with its length in front and room for
// the NUL behind; null with noMemory set when the heap had no block for it,
// null with noMemory clear when the table is full.
[[gnu::always_inline]] inline char* NewLine(const Run& run, std::int16_t count, std::size_t length, bool& noMemory) {
  noMemory = false;
  if (count + 1 >= run.setup.tableSlots) return nullptr;
  const RunAllocator& alloc = run.setup.allocator;
  const std::size_t size = kLengthSize + length + 1;
  auto* block = static_cast<char*>(alloc.allocate(size, alloc.context));
  if (block == nullptr && (block = static_cast<char*>(AllocateAgain(size))) == nullptr) {
    noMemory = true;
    return nullptr;
  }
  std::memcpy(block, &length, kLengthSize);
  return block + kLengthSize;
}

// Returns nothing; enters the count-th line of the pass, whose length bytes
// of text are in place at text with a NUL behind them, into the table, with
// its key from key on, keyLength bytes up to the first NUL.
void Enter(const Run& run, std::int16_t count, char* text, std::size_t key, std::size_t keyLength) {
  LineTable[count] = text;
  // Made ready for the comparison only if it gets no rank (RankLines).
  if (!run.keysAreLines) LineKeys[count] = LineKey{text + key, keyLength};
}

// Returns true after storing the count-th line of the pass, text of length
// bytes and the NUL behind them, whose key starts at key and holds
// keyLength bytes up to the first NUL, in its own heap block; false with noMemory
// set when the heap had no block for it, false with noMemory clear when the
// table is full.
bool Store(const Run& run, std::int16_t count, const char* text, std::size_t length, std::size_t key, std::size_t keyLength,
           bool& noMemory) {
  char* place = NewLine(run, count, length, noMemory);
  if (place == nullptr) return false;
  std::memcpy(place, text, length + 1);
  Enter(run, count, place, key, keyLength);
  return true;
}

// Returns STATUS_OK after storing, as the first pass of multi-pass mode
// would on reading them again, the lines of the index that lie in the pass's
// range; otherwise the status of Fail.  A read that finds the input shorter
// than the index fails the run: the file changed.
[[gnu::noinline]] int StoreCarriedOver(std::int16_t& count) {
  Run& run = *gRun;
  for (std::size_t i = 0; i < gIndex.count; ++i) {
    if (!run.inPass[gIndex.first[i]]) continue;
    const std::size_t length = gIndex.length[i];
    bool noMemory = false;
    char* place = NewLine(run, count, length, noMemory);
    if (place == nullptr) {
      if (count % 16 == 0) Spin();
      return Fail(noMemory ? NO_MEMORY : TOO_MANY);
    }
    if (!run.input.ReadAt(gIndex.offset[i], place, length)) {
      run.heap.release(place - kLengthSize, run.heap.context);
      if (run.input.Error() != 0) return Fail(CANNOT_READ, run.input.Error());
      return Fail(INPUT_CHANGED);  // the file shrank just now
    }
    place[length] = '\0';
    Enter(run, count, place, gIndex.key[i], gIndex.keyLength[i]);
    if (count % 16 == 0) Spin();
    ++count;
  }
  return STATUS_OK;
}

// Returns STATUS_OK after storing, in input order, the lines of the index
// whose keys begin in the range of the pass, each read from where it lies;
// otherwise the status of Fail, as reading the input would have failed.
// The lines that fit in the table get one block between them, whose size
// the index tells in advance; when the heap has no such block, each line
// gets its own, just as when the input is read, and a line the heap has
// no block for ends the run.  A read that finds the input shorter than the
// index fails the run: the file changed.
[[gnu::noinline]] int StoreFromIndex(std::int16_t& count) {
  Run& run = *gRun;
  const int range = run.range;
  const std::uint32_t* const first = gIndex.order + gIndex.rangeStart[range];
  const std::uint32_t* const last = gIndex.order + gIndex.rangeStart[range + 1];
  const std::size_t room = static_cast<std::size_t>(run.setup.tableSlots - 1);
  std::size_t fitting = 0;
  std::size_t bytes = 0;
  for (const std::uint32_t* at = first; at != last && fitting < room; ++at, ++fitting) {
    bytes += kLengthSize + gIndex.length[*at] + 1;
  }
  const RunAllocator& alloc = run.heap;
  run.passBlock = fitting > 0 ? static_cast<char*>(alloc.allocate(bytes, alloc.context)) : nullptr;
  char* next = run.passBlock;  // where the next line goes in the pass's block
  for (const std::uint32_t* at = first; at != last; ++at) {
    const std::size_t i = *at;
    const std::size_t length = gIndex.length[i];
    bool noMemory = false;
    char* place = nullptr;
    if (next == nullptr) {
      place = NewLine(run, count, length, noMemory);
    } else if (count + 1 < run.setup.tableSlots) {
      std::memcpy(next, &length, kLengthSize);
      place = next + kLengthSize;
      next = place + length + 1;
    }
    if (place == nullptr) {
      if (count % 16 == 0) Spin();
      return Fail(noMemory ? NO_MEMORY : TOO_MANY);
    }
    if (!run.input.ReadAt(gIndex.offset[i], place, length)) {
      if (run.passBlock == nullptr) alloc.release(place - kLengthSize, alloc.context);
      if (run.input.Error() != 0) return Fail(CANNOT_READ, run.input.Error());
      return Fail(INPUT_CHANGED);  // the file shrank since the first pass read it
    }
    place[length] = '\0';
    Enter(run, count, place, gIndex.key[i], gIndex.keyLength[i]);
    if (count % 16 == 0) Spin();
    ++count;
  }
  return STATUS_OK;
}

// Returns the length of the key text of the line at data, length bytes
// whose key starts at key, up to its first NUL: the whole rest of the line.
// A key cut short where the keys were the lines ends that for run, and
// LineKeys is written for the stored lines of the pass before it.
[[gnu::noinline]] std::size_t KeyLengthUpToNul(Run& run, std::int16_t stored, const char* data, std::size_t length,
                                               std::size_t key) {
  const std::size_t keyLength = std::strlen(data + key);
  if (keyLength != length - key && run.keysAreLines) {
    run.keysAreLines = false;
    for (std::int16_t i = 0; i < stored; ++i) LineKeys[i] = KeyOfLine(LineKeys, i, true);
  }
  return keyLength;
}

// Returns STATUS_OK once the pass has read the input to its end, storing
// the lines of its range (every line in the single pass, which turns into
// the first pass of multi-pass mode when a line does not fit); otherwise
// the status of Fail.  Kept apart from the rest of the run, so that the sort
// and the output around it compile as they would without it.
[[gnu::noinline]] int ReadPass(std::int16_t& pass, std::int16_t& count, std::uint16_t& lo, std::uint16_t& hi) {
  Run& run = *gRun;
  for (;;) {
    // The pass and its lines are counted in locals: as far as the compiler
    // knows, the bytes written into each line could be the caller's, which
    // it would then read again after every one.
    const std::int16_t thisPass = pass;
    const bool keysAtLines = KeysStartAtLines();
    std::int16_t stored = count;
    bool noMemory = true;  // a line too long for any block of the heap
    for (;;) {
      bool nul = true;  // the line may hold a NUL
      const ReadResult got = run.input.NextLine(run.lineText, run.lineSize, nul, run.line, run.heap);
      if (got == ReadResult::END) {
        count = stored;
        if (thisPass != 0) FinishIndex();
        return STATUS_OK;
      }
      if (got == ReadResult::ERROR) {
        count = stored;
        return Fail(CANNOT_READ, run.input.Error());
      }
      noMemory = true;
      run.lineTrimmed = got == ReadResult::LINE;
      if (!run.lineTrimmed) break;
      char* const data = run.lineText;
      std::size_t length = run.lineSize;
      // Most lines end in a LF alone, behind a character above CR.
      if (length >= 2 && data[length - 1] == '\n' && static_cast<unsigned char>(data[length - 2]) > '\r') {
        --length;
      } else {
        while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r')) --length;
        if (thisPass == 0 && gIndex.state == LineIndex::BUILDING && run.lineSize - length != 1)
          NoteTrimmed(stored, run.lineSize - length);
      }
      data[length] = '\0';
      run.lineLength = length;
      const std::size_t key = keysAtLines ? 0 : KeyStart(data);
      const bool building = gIndex.state == LineIndex::BUILDING;
      const bool wanted = thisPass == 0 || run.inPass[static_cast<unsigned char>(data[key])];
      if (!building && !wanted) continue;
      // The key ends at the first NUL, where there is one.
      const std::size_t keyLength = nul ? KeyLengthUpToNul(run, stored, data, length, key) : length - key;
      // Where the line lies in the input, for the index.
      auto at = [&run] { return run.input.Offset() - run.lineSize; };
      if (building && thisPass != 0) AddToIndex(at(), data, length, key, keyLength);
      if (!wanted) continue;
      const bool isStored = Store(run, stored, data, length, key, keyLength, noMemory);
      if (stored % 16 == 0) Spin();
      if (isStored) {
        ++stored;
        continue;
      }
      if (thisPass == 0) IndexStored(stored, at(), data, length, key, keyLength);
      break;
    }
    count = stored;
    if (pass != 0) return Fail(noMemory ? NO_MEMORY : TOO_MANY);
    // The switch to multi-pass mode is silent; the line that did not fit
    // comes back in its own pass.  The first pass takes the lines read so
    // far from the index, when it can, and reads on from there.
    unsigned long long resumeAt = run.input.Offset();
    pass = 1;
    if (!SetupPass(pass, count, lo, hi)) return STATUS_FAILURE;
    if (CarryIndexOver(stored, resumeAt)) {
      const int status = StoreCarriedOver(count);
      if (status != STATUS_OK) return status;
      const int err = run.input.SeekTo(resumeAt);
      if (err != 0) return Fail(CANNOT_REREAD, err);
    } else {
      BeginIndex(run.setup);
    }
  }
}

// Returns STATUS_OK once every pass is read, sorted and written; otherwise
// the status of Fail.  count is the number of lines in the table whenever
// it returns, for them to be freed.
int RunPasses(std::int16_t& count) {
  Run& run = *gRun;
  std::int16_t pass = 0;  // 0: single pass; else the next pass to set up, 16 after the last
  std::uint16_t lo = 0;
  std::uint16_t hi = 0;
  for (;;) {
    if (!SetupPass(pass, count, lo, hi)) return STATUS_FAILURE;
    if (pass == 0) {
      BeginIndex(run.setup);
      ExpectLongInput();
    }
    ProgressReading();
    const bool fromIndex = pass != 0 && IndexStillHolds();
    if (fromIndex) {
      const int status = StoreFromIndex(count);
      if (status != STATUS_OK) return status;
    }
    if (!fromIndex) {
      const int status = ReadPass(pass, count, lo, hi);
      if (status != STATUS_OK) return status;
    }
    // Only multi-pass mode reads the input more than once; what the single
    // pass read is sorted as any filter would.
    if (pass != 0 && !InputUnchanged(!fromIndex)) return Fail(INPUT_CHANGED);
    if (count > 0) {
      ProgressSorting(count);
      // Every line of every pass is read once by ReadPass, which sees the NULs.
      const std::int16_t* const order = CombSort(count, run.keysAreLines);
      ProgressPrinting();
      run.input.Forget();
      // A spinner frame behind the first line and every sixteenth after it.
      for (int i = 0; i < count; i += i == 0 ? 1 : 16) {
        const int lines = i == 0 ? 1 : std::min(16, count - i);
        if (!run.output.WriteLines(LineTable, order + i, lines, StoredLength))
          return Fail(CANNOT_WRITE, run.output.Error());
        if ((i + lines - 1) % 16 == 0) Spin();
      }
      // Each pass's output is complete before the next pass can fail.
      if (!run.output.Flush()) return Fail(CANNOT_WRITE, run.output.Error());
    }
    if ((pass & 0x0F) == 0) break;
  }
  ProgressDone();
  return STATUS_OK;
}

}  // namespace

bool SetupPass(std::int16_t& pass, std::int16_t& count, std::uint16_t& lo, std::uint16_t& hi) {
  if (pass == 0) {
    std::memcpy(PassBounds, kPassBounds, sizeof PassBounds);
    if (gCaseMode) {
      std::memmove(PassBounds + kBoundRemovedByFolding, PassBounds + kBoundRemovedByFolding + 1,
                   sizeof PassBounds - kBoundRemovedByFolding - 1);
      PassBounds[sizeof PassBounds - 1] = kPassBounds[sizeof PassBounds - 1];
      gPassBoundCount = 10;
    } else {
      gPassBoundCount = 11;
    }
  } else {
    int r = gAscending ? pass - 1 : gPassBoundCount - pass - 1;
    lo = PassBounds[r];
    hi = PassBounds[r + 1];
    gRun->range = r;
    if (pass == 1) FindRanges();
    for (int c = 0; c < 256; ++c) {
      if (gRun->partitioned) {
        gRun->inPass[c] = gRun->rangeOf[c] == r;
      } else {
        const char first = static_cast<char>(c);
        gRun->inPass[c] = InPass(&first, lo, hi);
      }
    }
    bool rereadable = MakeInputRereadable(count);
    FreeLines(count);
    count = 0;
    if (!rereadable) return false;
    pass = pass == gPassBoundCount - 1 ? kLastPassDone : static_cast<std::int16_t>(pass + 1);
  }
  count = 0;
  return true;
}

int SortRun(const RunSetup& setup) {
  RunSetup clamped = setup;
  if (clamped.tableSlots < 1) clamped.tableSlots = 1;
  if (clamped.tableSlots > LINE_TABLE_SLOTS) clamped.tableSlots = LINE_TABLE_SLOTS;
  Run run(clamped);
  gRun = &run;
  BeginProgress(run.errors);
  gIndex.state = LineIndex::UNUSED;
  gIndex.count = 0;
  std::int16_t count = 0;  // the lines of the pass in the table, however the run ends
  int status = RunPasses(count);
  run.errors.Flush();
  FreeLines(count);
  gIndex.state = LineIndex::UNUSED;
  ReleaseLine(run.line, clamped.allocator);
  ReleaseSortKeys();
  if (run.spool >= 0) ::close(run.spool);
  EndProgress();
  gRun = nullptr;
  return status;
}
