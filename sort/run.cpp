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
#include "sort/engine/state.h"
#include "sort/io/input.h"
#include "sort/io/input_watch.h"
#include "sort/io/line_index.h"
#include "sort/io/output.h"
#include "sort/io/spool.h"
#include "sort/key.h"
#include "sort/memory/huge_block.h"
#include "sort/memory/pool.h"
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

constexpr std::size_t kBlockSize = 64 * 1024;

// What the run keeps in static storage, for the life of the process.
// The I/O blocks live here rather than on the stack: when the heap is
// exhausted, a stack that has to grow for a large frame may not get the
// pages (under a limit on the address space, say).  Input and output take
// turns with one block: a pass reads all of its lines before it writes
// any, and its output is flushed before the next pass reads; the input
// forgets what the block held before the output is written into it.  The
// index, the key texts of the lines and the sort's tables are large: all
// of it is zero before main starts, and takes pages only as far as a run
// writes it.
struct RunStorage {
  alignas(64) char inOutBlock[kBlockSize] = {};
  alignas(64) char spoolBlock[kBlockSize] = {};
  alignas(64) char errorBlock[16 * 1024] = {};
  LineIndex index;
  // The key text of each stored line of the pass, in the order the lines
  // were read; not written while the key texts are the stored lines
  // (Run::keysAreLines).
  KeyText keyTexts[LINE_TABLE_SLOTS] = {};
  // The sort's tables and the block of its keys, kept from pass to pass
  // and from run to run.
  engine::Storage sort;
};
constinit RunStorage gStorage;

// The run's heap for the line buffer and for the block of a pass's lines
// (Run::heap) is the setup's, which gives back the block of the sort keys
// when it has no room (AllocateAgain).  Its context is a HeapRoom.
struct HeapRoom {
  RunAllocator heap;     // the setup's
  engine::Storage* sort;  // whose key block goes back when the heap is full
};
void* AllocateMakingRoom(std::size_t size, void* context);
void ReleaseToHeap(void* block, void* context);

struct Run {
  Run(const RunSetup& s, RunStorage& storage)
      : setup(s),
        room{s.allocator, &storage.sort},
        sort(storage.sort),
        index(storage.index),
        keyTexts(storage.keyTexts),
        spoolBlock(storage.spoolBlock),
        input(s.input, storage.inOutBlock, kBlockSize),
        output(s.output, storage.inOutBlock, kBlockSize),
        errors(s.error, s.gatherErrors && ::isatty(s.error) == 0, storage.errorBlock, sizeof storage.errorBlock) {
    // Standard error goes out before standard output only where the two
    // may be one file; elsewhere it waits, and a run writes it in a block
    // or two rather than before the output of every pass.
    if (MayBeOneFile(s.output, s.error)) output.FlushFirst(&errors);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  const RunSetup setup;  // a copy: read on every line, one load away
  // The setup's heap is the run's own: the lines are cut from it and given
  // back in place (HeapTake, HeapGiveBack).
  const bool ownHeap = IsHeap(setup.allocator);
  HeapRoom room;
  const RunAllocator heap{AllocateMakingRoom, ReleaseToHeap, &room};  // setup's, making room when full
  engine::Storage& sort;
  LineIndex& index;
  KeyText* const keyTexts;  // of the stored lines, unless keysAreLines
  char* const spoolBlock;
  InputSource input;
  OutputSink output;
  ErrorSink errors;
  LineBuffer line;
  // The line at which a pass stopped storing, for the switch to multi-pass
  // mode (ReadPass keeps the lines before it in locals): in line's block
  // or, when it lay whole in the input block, there.  lineTrimmed: it is a
  // whole line, trimmed and cut by a NUL at lineLength; otherwise lineSize
  // bytes of it as far as it was read.
  char* lineText = nullptr;
  std::size_t lineSize = 0;
  bool lineTrimmed = false;
  std::size_t lineLength = 0;
  int spool = -1;
  // The one block that holds every line of the pass, when the pass took its
  // lines from the index; null while each line has a block of its own.
  char* passBlock = nullptr;
  // Every key text read so far is its whole line: the keys start at the
  // lines, and no NUL has cut one short.  While it holds, keyTexts is not
  // written (KeyTextOfLine).
  bool keysAreLines = KeysStartAtLines();
  int range = 0;  // in multi-pass mode, the index in PassBounds of the pass's range
  bool inPass[256] = {};  // InPass for a key beginning with each character, for the pass
  // The range in PassBounds of a key beginning with each character, once
  // multi-pass mode begins; partitioned tells that each lies in exactly one.
  unsigned char rangeOf[256] = {};
  bool partitioned = false;
  // For input from the user's own regular file: how it stood when the lines
  // that the passes sort began to be read.  Multi-pass mode fails once it
  // stands otherwise; our spool never changes.
  InputWatch watch;
  SigpipeIgnored sigpipe;
};

// The sort keeps the block of its keys from one pass to the next.  The
// lines come first: when the heap has no room for one, that block goes
// back and the heap is asked again, so that a range which fits in memory
// is sorted whatever the passes before it took.  Returns a block of size
// bytes from the heap of room once the sort's block is given back, or null
// when there was none to give back or the heap still has no room.
[[gnu::noinline]] void* AllocateAgain(const HeapRoom& room, std::size_t size) {
  return room.sort->ReleaseKeyBlock() ? room.heap.allocate(size, room.heap.context) : nullptr;
}

void* AllocateMakingRoom(std::size_t size, void* context) {
  const HeapRoom& room = *static_cast<const HeapRoom*>(context);
  void* block = room.heap.allocate(size, room.heap.context);
  return block != nullptr ? block : AllocateAgain(room, size);
}

void ReleaseToHeap(void* block, void* context) {
  const RunAllocator& heap = static_cast<const HeapRoom*>(context)->heap;
  heap.release(block, heap.context);
}

// Returns nothing; gives the blocks of the count lines of the pass back to
// the heap.  Their slots keep what they held: nothing reads a slot past
// the lines of the pass being stored, and each is written again before
// a pass reads it.
void FreeLines(Run& run, std::int16_t count) {
  const RunAllocator& alloc = run.setup.allocator;
  if (run.passBlock != nullptr) {
    alloc.release(run.passBlock, alloc.context);
    run.passBlock = nullptr;
    return;
  }
  if (run.ownHeap) {
    for (std::int16_t i = 0; i < count; ++i) HeapGiveBack(LineTable[i] - kLengthSize);
    return;
  }
  for (std::int16_t i = 0; i < count; ++i) alloc.release(LineTable[i] - kLengthSize, alloc.context);
}

// Returns STATUS_FAILURE after writing "\rError: " and the text of error,
// with the system's reason and a line end for the input and output errors,
// a line end alone for INPUT_CHANGED, whose text holds its reason.  Written
// whatever gProgress says.
int Fail(Run& run, RunError error, int err = 0) {
  // A reader of the output that has gone away ends the run by SIGPIPE, as
  // the failed write would have, before any message.
  // What standard error holds goes out first.
  if (error == CANNOT_WRITE) {
    run.errors.Flush();
    run.sigpipe.Raise(err);
  }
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
    run.errors.Write(message, length);
  }
  return STATUS_FAILURE;
}

// Returns false after Fail: for the steps that answer yes or no.
bool Refuse(Run& run, RunError error, int err) {
  Fail(run, error, err);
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
void FindRanges(Run& run) {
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

// Returns nothing; starts the index and the watch on the input, as the
// single pass begins to read or, when the index could not be carried over
// into multi-pass mode, as the first pass of multi-pass mode reads the
// input again from its start.
[[gnu::noinline]] void BeginIndex(Run& run) {
  run.watch.Begin(run.input, run.spool >= 0);
  const bool readsTheSame = run.spool >= 0 || !run.input.Seekable() || run.watch.Watching();
  run.index.Begin(run.input.Offset(),
                  static_cast<std::size_t>(gPassBoundCount - 1) * static_cast<std::size_t>(run.setup.tableSlots - 1),
                  readsTheSame);
}

// Returns nothing; when the input is a regular file with at least three of
// the heap's chunks' worth left, tells the heap to expect the huge block,
// so that the lines take it from their first chunk on rather than from
// their third.  Lines too long for the chunks leave it unmapped.
void ExpectLongInput(const InputSource& input) {
  constexpr unsigned long long kLongInput = 192 * 1024;
  struct stat st {};
  if (::fstat(input.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const unsigned long long at = input.Offset();
  const auto size = static_cast<unsigned long long>(st.st_size);
  if (size > at && size - at >= kLongInput) ExpectHugeBlock();
}

// Returns true when the index, built while the single pass read its lines,
// can be carried over into multi-pass mode at the line that did not fit: it
// holds every line read so far, count stored ones and the current one, and
// the file is as the single pass began to read it.  The input has just been
// made re-readable; for a spool the lines are given their places in it,
// and resumeAt becomes the place in the input after the current line
// (given as the place in the input the single pass had reached).
[[gnu::noinline]] bool CarryIndexOver(Run& run, std::int16_t count, unsigned long long& resumeAt) {
  const auto lines = static_cast<std::size_t>(count) + 1;
  if (!run.index.Holds(lines) || !run.lineTrimmed) return false;
  if (run.watch.Watching()) return run.watch.Unchanged(run.input, false);
  resumeAt = run.index.PlaceInSpool(lines);
  return true;
}

// Returns true once the input can be read again from its start: put back
// where it started, or, when that cannot be done, copied into a spool
// (FillSpool) from what single-pass mode has already read, the count
// stored lines and the current line, and the rest of the input.
bool MakeInputRereadable(Run& run, std::int16_t count) {
  if (run.spool >= 0 || run.input.Seekable()) {
    int err = run.input.Rewind();
    if (err == 0) return true;
    return Refuse(run, CANNOT_REREAD, err);
  }
  const char* dir = run.setup.spoolDirectory;
  if (dir == nullptr) dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  int err = 0;
  run.spool = OpenSpool(dir, err);
  if (run.spool < 0) return Refuse(run, CANNOT_REREAD, err);

  bool readFailed = false;
  if (!FillSpool(run.spool, run.spoolBlock, kBlockSize, count, run.lineText,
                 run.lineTrimmed ? run.lineLength : run.lineSize, run.lineTrimmed, run.input, err, readFailed))
    return Refuse(run, readFailed ? CANNOT_READ : CANNOT_REREAD, err);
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
  auto* block = static_cast<char*>(run.ownHeap ? HeapTake(size) : alloc.allocate(size, alloc.context));
  if (block == nullptr && (block = static_cast<char*>(AllocateAgain(run.room, size))) == nullptr) {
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
  if (!run.keysAreLines) run.keyTexts[count] = KeyText{text + key, keyLength};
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
[[gnu::noinline]] int StoreCarriedOver(Run& run, std::int16_t& count) {
  const LineIndex& index = run.index;
  for (std::size_t i = 0; i < index.count; ++i) {
    if (!run.inPass[index.first[i]]) continue;
    const std::size_t length = index.length[i];
    bool noMemory = false;
    char* place = NewLine(run, count, length, noMemory);
    if (place == nullptr) {
      if (count % 16 == 0) Spin();
      return Fail(run, noMemory ? NO_MEMORY : TOO_MANY);
    }
    if (!run.input.ReadAt(index.offset[i], place, length)) {
      run.heap.release(place - kLengthSize, run.heap.context);
      if (run.input.Error() != 0) return Fail(run, CANNOT_READ, run.input.Error());
      return Fail(run, INPUT_CHANGED);  // the file shrank just now
    }
    place[length] = '\0';
    Enter(run, count, place, index.key[i], index.keyLength[i]);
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
[[gnu::noinline]] int StoreFromIndex(Run& run, std::int16_t& count) {
  const LineIndex& index = run.index;
  const int range = run.range;
  const std::uint32_t* const first = index.order + index.rangeStart[range];
  const std::uint32_t* const last = index.order + index.rangeStart[range + 1];
  const std::size_t room = static_cast<std::size_t>(run.setup.tableSlots - 1);
  std::size_t fitting = static_cast<std::size_t>(last - first);
  std::size_t bytes = fitting * (kLengthSize + 1) + index.rangeLength[range];
  if (fitting > room) {
    // Only the lines that fit get the block: the line after them ends the run.
    fitting = 0;
    bytes = 0;
    for (const std::uint32_t* at = first; at != last && fitting < room; ++at, ++fitting) {
      bytes += kLengthSize + index.length[*at] + 1;
    }
  }
  const RunAllocator& alloc = run.heap;
  run.passBlock = fitting > 0 ? static_cast<char*>(alloc.allocate(bytes, alloc.context)) : nullptr;
  char* next = run.passBlock;  // where the next line goes in the pass's block
  // The lines are counted in a local, and what every line reads of the run
  // is read once: as far as the compiler knows, the bytes written into each
  // line could be any of it.
  const int slots = run.setup.tableSlots;
  const bool keysAreLines = run.keysAreLines;
  KeyText* const keyTexts = run.keyTexts;
  WindowReader reader(run.input);
  std::int16_t stored = count;
  for (const std::uint32_t* at = first; at != last; ++at) {
    const std::size_t i = *at;
    const std::size_t length = index.length[i];
    bool noMemory = false;
    char* place = nullptr;
    if (next == nullptr) {
      place = NewLine(run, stored, length, noMemory);
    } else if (stored + 1 < slots) {
      std::memcpy(next, &length, kLengthSize);
      place = next + kLengthSize;
      next = place + length + 1;
    }
    if (place == nullptr) {
      count = stored;
      if (stored % 16 == 0) Spin();
      return Fail(run, noMemory ? NO_MEMORY : TOO_MANY);
    }
    if (!reader.ReadAt(index.offset[i], place, length)) {
      count = stored;
      if (run.passBlock == nullptr) alloc.release(place - kLengthSize, alloc.context);
      if (run.input.Error() != 0) return Fail(run, CANNOT_READ, run.input.Error());
      return Fail(run, INPUT_CHANGED);  // the file shrank since the first pass read it
    }
    place[length] = '\0';
    LineTable[stored] = place;  // as Enter has it
    if (!keysAreLines) keyTexts[stored] = KeyText{place + index.key[i], index.keyLength[i]};
    if (stored % 16 == 0) Spin();
    ++stored;
  }
  count = stored;
  return STATUS_OK;
}

// Returns the length of the key text of the line at data, length bytes
// whose key starts at key, up to its first NUL: the whole rest of the line.
// A key cut short where the keys were the lines ends that for run, and
// keyTexts is written for the stored lines of the pass before it.
[[gnu::noinline]] std::size_t KeyLengthUpToNul(Run& run, std::int16_t stored, const char* data, std::size_t length,
                                               std::size_t key) {
  const std::size_t keyLength = std::strlen(data + key);
  if (keyLength != length - key && run.keysAreLines) {
    run.keysAreLines = false;
    for (std::int16_t i = 0; i < stored; ++i) run.keyTexts[i] = KeyTextOfLine(run.keyTexts, i, true);
  }
  return keyLength;
}

// Returns true after preparing the next pass of run: with pass 0, the
// first call of a run, it sets up PassBounds and gPassBoundCount; with
// pass p >= 1 it frees the count stored lines, puts the input back at its
// start, sets lo and hi to the bounds of pass p and moves pass on (to 16
// after the last pass).  count becomes 0 in both cases.  Returns false,
// with the message written, when the input cannot be read again.
bool SetupPass(Run& run, std::int16_t& pass, std::int16_t& count, std::uint16_t& lo, std::uint16_t& hi) {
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
    run.range = r;
    if (pass == 1) FindRanges(run);
    for (int c = 0; c < 256; ++c) {
      if (run.partitioned) {
        run.inPass[c] = run.rangeOf[c] == r;
      } else {
        const char first = static_cast<char>(c);
        run.inPass[c] = InPass(&first, lo, hi);
      }
    }
    bool rereadable = MakeInputRereadable(run, count);
    FreeLines(run, count);
    count = 0;
    if (!rereadable) return false;
    pass = pass == gPassBoundCount - 1 ? kLastPassDone : static_cast<std::int16_t>(pass + 1);
  }
  count = 0;
  return true;
}

// Returns STATUS_OK once the pass has read the input to its end, storing
// the lines of its range (every line in the single pass, which turns into
// the first pass of multi-pass mode when a line does not fit); otherwise
// the status of Fail.  Kept apart from the rest of the run, so that the sort
// and the output around it compile as they would without it.
[[gnu::noinline]] int ReadPass(Run& run, std::int16_t& pass, std::int16_t& count, std::uint16_t& lo,
                               std::uint16_t& hi) {
  LineIndex& index = run.index;
  for (;;) {
    // The pass and its lines are counted in locals: as far as the compiler
    // knows, the bytes written into each line could be the caller's, which
    // it would then read again after every one.
    const std::int16_t thisPass = pass;
    const bool keysAtLines = KeysStartAtLines();
    std::int16_t stored = count;
    bool noMemory = true;  // a line too long for any block of the heap
    // The line just read, kept in the run (lineText and the rest) only
    // when it ends the loop: the switch to multi-pass mode reads it there.
    char* text = nullptr;
    std::size_t size = 0;
    for (;;) {
      bool nul = true;  // the line may hold a NUL
      const ReadResult got = run.input.NextLine(text, size, nul, run.line, run.heap);
      if (got == ReadResult::END) {
        count = stored;
        if (thisPass != 0) index.Finish(run.partitioned ? run.rangeOf : nullptr, gPassBoundCount - 1);
        return STATUS_OK;
      }
      if (got == ReadResult::ERROR) {
        count = stored;
        return Fail(run, CANNOT_READ, run.input.Error());
      }
      noMemory = true;
      if (got != ReadResult::LINE) {
        run.lineText = text;
        run.lineSize = size;
        run.lineTrimmed = false;
        break;
      }
      char* const data = text;
      std::size_t length = size;
      // Most lines end in a LF alone, behind a character above CR.
      if (length >= 2 && data[length - 1] == '\n' && static_cast<unsigned char>(data[length - 2]) > '\r') {
        --length;
      } else {
        while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r')) --length;
        if (thisPass == 0 && index.state == LineIndex::BUILDING && size - length != 1)
          index.NoteTrimmed(stored, size - length);
      }
      data[length] = '\0';
      const std::size_t key = keysAtLines ? 0 : KeyStart(data);
      const bool building = index.state == LineIndex::BUILDING;
      const bool wanted = thisPass == 0 || run.inPass[static_cast<unsigned char>(data[key])];
      if (!building && !wanted) continue;
      // The key ends at the first NUL, where there is one.
      const std::size_t keyLength = nul ? KeyLengthUpToNul(run, stored, data, length, key) : length - key;
      // Where the line lies in the input, for the index.
      auto at = [&run, size] { return run.input.Offset() - size; };
      if (building && thisPass != 0) index.Add(at(), data, length, key, keyLength);
      if (!wanted) continue;
      const bool isStored = Store(run, stored, data, length, key, keyLength, noMemory);
      if (stored % 16 == 0) Spin();
      if (isStored) {
        ++stored;
        continue;
      }
      if (thisPass == 0) index.IndexStored(stored, run.keyTexts, run.keysAreLines, at(), data, length, key, keyLength);
      run.lineText = text;
      run.lineSize = size;
      run.lineTrimmed = true;
      run.lineLength = length;
      break;
    }
    count = stored;
    if (pass != 0) return Fail(run, noMemory ? NO_MEMORY : TOO_MANY);
    // The switch to multi-pass mode is silent; the line that did not fit
    // comes back in its own pass.  The first pass takes the lines read so
    // far from the index, when it can, and reads on from there.
    unsigned long long resumeAt = run.input.Offset();
    pass = 1;
    if (!SetupPass(run, pass, count, lo, hi)) return STATUS_FAILURE;
    if (CarryIndexOver(run, stored, resumeAt)) {
      const int status = StoreCarriedOver(run, count);
      if (status != STATUS_OK) return status;
      const int err = run.input.SeekTo(resumeAt);
      if (err != 0) return Fail(run, CANNOT_REREAD, err);
    } else {
      BeginIndex(run);
    }
  }
}

// Returns STATUS_OK once every pass is read, sorted and written; otherwise
// the status of Fail.  count is the number of lines in the table whenever
// it returns, for them to be freed.
int RunPasses(Run& run, std::int16_t& count) {
  std::int16_t pass = 0;  // 0: single pass; else the next pass to set up, 16 after the last
  std::uint16_t lo = 0;
  std::uint16_t hi = 0;
  for (;;) {
    if (!SetupPass(run, pass, count, lo, hi)) return STATUS_FAILURE;
    if (pass == 0) {
      BeginIndex(run);
      ExpectLongInput(run.input);
    }
    ProgressReading();
    const bool fromIndex = pass != 0 && run.index.Ready();
    if (fromIndex) {
      const int status = StoreFromIndex(run, count);
      if (status != STATUS_OK) return status;
    }
    if (!fromIndex) {
      const int status = ReadPass(run, pass, count, lo, hi);
      if (status != STATUS_OK) return status;
    }
    // Only multi-pass mode reads the input more than once; what the single
    // pass read is sorted as any filter would.
    if (pass != 0 && !run.watch.Unchanged(run.input, !fromIndex)) return Fail(run, INPUT_CHANGED);
    if (count > 0) {
      ProgressSorting(count);
      // Every line of every pass is read once by ReadPass, which sees the NULs.
      const std::int16_t* const order = CombSort(run.sort, count, run.keyTexts, run.keysAreLines);
      ProgressPrinting();
      run.input.Forget();
      // A spinner frame behind the first line and every sixteenth after it.
      for (int i = 0; i < count; i += i == 0 ? 1 : 16) {
        const int lines = i == 0 ? 1 : std::min(16, count - i);
        if (!run.output.WriteLines(LineTable, order + i, lines, StoredLength))
          return Fail(run, CANNOT_WRITE, run.output.Error());
        if ((i + lines - 1) % 16 == 0) Spin();
      }
      // Each pass's output is complete before the next pass can fail.
      if (!run.output.Flush()) return Fail(run, CANNOT_WRITE, run.output.Error());
    }
    if ((pass & 0x0F) == 0) break;
  }
  ProgressDone();
  return STATUS_OK;
}

}  // namespace

int SortRun(const RunSetup& setup) {
  RunSetup clamped = setup;
  if (clamped.tableSlots < 1) clamped.tableSlots = 1;
  if (clamped.tableSlots > LINE_TABLE_SLOTS) clamped.tableSlots = LINE_TABLE_SLOTS;
  Run run(clamped, gStorage);
  BeginProgress(run.errors);
  run.index.Clear();
  std::int16_t count = 0;  // the lines of the pass in the table, however the run ends
  int status = RunPasses(run, count);
  run.errors.Flush();
  FreeLines(run, count);
  run.index.Clear();
  ReleaseLine(run.line, clamped.allocator);
  run.sort.ReleaseKeyBlock();
  if (run.spool >= 0) ::close(run.spool);
  EndProgress();
  return status;
}
