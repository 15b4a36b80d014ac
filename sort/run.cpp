#include "sort/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sort/key.h"
#include "sort/options.h"
#include "sort/status.h"
#include "viet/chars.h"
#include "viet/compare.h"
#include "viet/sortkey.h"

// The defaults are those of an empty command line, kept once in Options.
std::int16_t gProgress = Options{}.progress;
std::int16_t gAscending = Options{}.ascending;
std::int16_t gCaseMode = Options{}.caseMode;
std::int16_t gCompound = Options{}.compound;
std::int16_t gKeyColumn = Options{}.keyColumn;
std::int16_t gWordOffset = Options{}.wordOffset;

char* LineTable[LINE_TABLE_SLOTS];
unsigned char PassBounds[11];
std::int8_t gPassBoundCount = 11;
const char SpinChars[4] = {'|', '/', '-', '\\'};
std::int16_t gSpinIndex = 0;

namespace {

// Every bound is a plain ASCII character, so each range holds whole base
// letters with all their marked forms.  Without case folding the capitals,
// which weigh less than every small letter, fall into the first two ranges.
constexpr unsigned char kPassBounds[11] = {0x00, 'O', 'c', 'd', 'g', 'l', 'n', 'p', 't', 'u', 0x7F};
constexpr int kBoundRemovedByFolding = 1;  // 'O': folded keys hold no capitals
constexpr std::int16_t kLastPassDone = 16;

// The run's failures, each with its fixed text.  The first two end a
// multi-pass range that does not fit; the others carry the system's reason.
enum RunError { TOO_MANY, NO_MEMORY, CANNOT_READ, CANNOT_WRITE, CANNOT_REREAD };
constexpr const char* kErrorTexts[] = {
    "Too many similar word",  // the range already fills the table
    "Not enough memory!!!!",  // no heap block for the line
    "Cannot read input",
    "Cannot write output",
    "Cannot reread input",
};

// The stored line's length sits in front of its text, in the same block.
constexpr std::size_t kLengthSize = sizeof(std::size_t);

// The I/O blocks live here rather than on the stack: when the heap is
// exhausted, a stack that has to grow for a large frame may not get the
// pages (under a limit on the address space, say).
constexpr std::size_t kBlockSize = 64 * 1024;
char gInputBlock[kBlockSize];
char gOutputBlock[kBlockSize];
char gSpoolBlock[kBlockSize];
char gErrorBlock[16 * 1024];

struct Run {
  explicit Run(const RunSetup& s)
      : setup(s),
        input(s.input, gInputBlock, kBlockSize),
        output(s.output, gOutputBlock, kBlockSize),
        errors(s.error, s.gatherErrors && ::isatty(s.error) == 0, gErrorBlock, sizeof gErrorBlock) {
    output.FlushFirst(&errors);
  }
  const RunSetup& setup;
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
  std::uint8_t* keyBlock = nullptr;  // the sort keys of the pass (RankLines)
  std::size_t keyCapacity = 0;
  int range = 0;  // in multi-pass mode, the index in PassBounds of the pass's range
  bool inPass[256] = {};  // InPass for a key beginning with each character, for the pass
  // The range in PassBounds of a key beginning with each character, once
  // multi-pass mode begins; partitioned tells that each lies in exactly one.
  unsigned char rangeOf[256] = {};
  bool partitioned = false;
};

Run* gRun = nullptr;  // the run in progress, for SetupPass and Spin

std::size_t StoredLength(const char* text) {
  std::size_t length;
  std::memcpy(&length, text - kLengthSize, kLengthSize);
  return length;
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

void Progress(const char* text) {
  if (gProgress) gRun->errors.Write(text, std::strlen(text));
}

// Returns STATUS_FAILURE after writing "\rError: " and the text of error,
// with the system's reason and a line end for the input and output errors.
// Written whatever gProgress says.
int Fail(RunError error, int err = 0) {
  char message[256];
  int n = error == TOO_MANY || error == NO_MEMORY
              ? std::snprintf(message, sizeof message, "\rError: %s", kErrorTexts[error])
              : std::snprintf(message, sizeof message, "\rError: %s (%s)\n", kErrorTexts[error],
                              std::strerror(err));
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

// The key of each stored line, made ready for the comparison
// (VnPrepareKey) when the line is read: a key start depends only on the
// line and the options, so it is found once, not twice for every
// comparison.  LineKeys[i] belongs to the line read i-th in the pass,
// wherever the sort moves that line.
VnKey LineKeys[LINE_TABLE_SLOTS];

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
  // For input from the user's own file: how it stood when the first pass
  // began to read it.  A later pass trusts the index only while the file
  // still stands so; our spool never changes.
  bool watched = false;
  struct stat seen {};
  unsigned long long offset[kIndexCapacity];
  std::uint32_t length[kIndexCapacity];
  std::uint32_t key[kIndexCapacity];
  std::uint32_t keyLength[kIndexCapacity];  // up to the first NUL after the key start
  unsigned char first[kIndexCapacity];  // the key's first character, NUL for an empty key
  // Once ready: the lines grouped by the range their keys begin in, in
  // input order within each, range r from order[rangeStart[r]] on.
  std::uint32_t order[kIndexCapacity];
  std::size_t rangeStart[11];
};
LineIndex gIndex;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Returns nothing; starts the index, as the single pass begins to read or,
// when the index could not be carried over into multi-pass mode, as the
// first pass of multi-pass mode reads the input again from its start.  The
// input must be one that reads the same each time: our spool (or a pipe,
// which becomes one when the single pass does not suffice) or a regular
// file.  Other inputs that can be repositioned (a device, say) may read
// differently each time, and are read again in every pass.
[[gnu::noinline]] void BeginIndex(const RunSetup& setup) {
  gIndex.state = LineIndex::UNUSED;
  gIndex.count = 0;
  gIndex.capacity = static_cast<std::size_t>(gPassBoundCount - 1) * static_cast<std::size_t>(setup.tableSlots - 1);
  if (gIndex.capacity == 0) return;
  gIndex.watched = gRun->spool < 0 && gRun->input.Seekable();
  if (gIndex.watched) {
    if (::fstat(gRun->input.Descriptor(), &gIndex.seen) != 0 || !S_ISREG(gIndex.seen.st_mode)) return;
  }
  gIndex.state = LineIndex::BUILDING;
}

// Returns nothing; adds the line just read, at offset, to the index being
// built, or drops the index when the line does not fit in it.
void AddToIndex(unsigned long long offset, const char* text, std::size_t length, std::size_t key,
                std::size_t keyLength) {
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
  if (gIndex.watched) {
    struct stat now {};
    return ::fstat(gRun->input.Descriptor(), &now) == 0 && SameFile(now, gIndex.seen);
  }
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
// index is ready, unless the file changed while it was read.
[[gnu::noinline]] void FinishIndex() {
  if (gIndex.state != LineIndex::BUILDING) return;
  gIndex.state = LineIndex::UNUSED;
  if (gIndex.watched) {
    struct stat now {};
    if (::fstat(gRun->input.Descriptor(), &now) != 0 || !SameFile(now, gIndex.seen) ||
        static_cast<unsigned long long>(now.st_size) != gRun->input.Offset()) {
      return;
    }
  }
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
// index: it is ready and the file is as the first pass read it.  Otherwise
// the index is dropped for the rest of the run.
bool IndexStillHolds() {
  if (gIndex.state != LineIndex::READY) return false;
  if (gIndex.watched) {
    struct stat now {};
    if (::fstat(gRun->input.Descriptor(), &now) != 0 || !SameFile(now, gIndex.seen)) {
      gIndex.state = LineIndex::UNUSED;
      return false;
    }
  }
  return true;
}


// Ranks: the lines of a pass whose keys have sort keys (VnSortKey) are
// ordered once by those, and each gets the number of distinct sort keys
// below its own.  Two ranked lines then compare as their ranks do, exactly
// as the comparison compares them.  Without the compound flag most lines
// have sort keys; with it, none is ranked.
constexpr std::uint32_t kNoRank = 0xFFFFFFFF;  // above every rank, its top bit set
std::uint32_t LineRanks[LINE_TABLE_SLOTS];

// A slot of the sort: a line's rank in the high half, its number in the
// pass in the low half.
std::uint64_t Slots[LINE_TABLE_SLOTS];
char* SortedTable[LINE_TABLE_SLOTS];

inline std::uint64_t Slot(std::uint32_t rank, int line) {
  return std::uint64_t{rank} << 32 | static_cast<std::uint32_t>(line);
}
inline std::uint32_t RankOf(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
inline int LineOf(std::uint64_t slot) { return static_cast<int>(slot & 0xFFFFFFFFu); }

// A line's sort key in the run's key block, with its first eight bytes
// (zeros behind a shorter key) as a number, which decides most orders.
// Small, for the sort that moves them: a pass's keys fit in 4 GiB (see
// RankLines).
struct SortKeyRef {
  std::uint64_t head;
  std::uint32_t offset;
  std::uint32_t length;
  std::uint32_t firstRisk;  // the key's risks in PassRisks
  std::uint16_t line;
  std::uint8_t risks;
};
static_assert(LINE_TABLE_SLOTS <= 0x10000, "a line's number in a pass fits 16 bits");

// The risks of the pass's sort keys: places where a key may be out of
// order against a key next to it in the sorted order (VnSortKeyWithRisks).
// A line whose risks come true against a neighbour gets no rank.
constexpr std::size_t kRiskRoom = 4 * LINE_TABLE_SLOTS;
constexpr std::size_t kMostRisksPerLine = 16;
VnSortKeyRisk PassRisks[kRiskRoom];
// The neighbours looked at for the risks of a pass, on average per line;
// once they are used up, the lines still to check are left unranked.
constexpr long kNeighboursPerLine = 64;
SortKeyRef SortKeys[LINE_TABLE_SLOTS];
bool KeepKey[LINE_TABLE_SLOTS];

// Returns the first eight bytes of the n bytes at key as a number, the
// first byte highest and zeros behind a shorter key.  Reads eight bytes
// whatever n is: the key block has eight to spare behind its last key.
inline std::uint64_t Head(const std::uint8_t* key, std::size_t n) {
  std::uint64_t head;
  std::memcpy(&head, key, 8);
  if constexpr (std::endian::native == std::endian::little) head = __builtin_bswap64(head);
  return n < 8 ? head & ~(~std::uint64_t{0} >> (8 * n)) : head;
}

// Returns the length of the beginning that the first count keys of
// SortKeys share, no longer than the shortest of them.
std::size_t SharedPrefix(const std::uint8_t* block, int count) {
  if (count == 0) return 0;
  const std::uint8_t* first = block + SortKeys[0].offset;
  std::size_t shared = SortKeys[0].length;
  for (int k = 1; k < count && shared > 0; ++k) {
    const std::uint8_t* key = block + SortKeys[k].offset;
    std::size_t n = SortKeys[k].length < shared ? SortKeys[k].length : shared;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, first + i, 8);
      std::memcpy(&y, key + i, 8);
      if (x != y) break;
    }
    while (i < n && first[i] == key[i]) ++i;
    shared = i;
  }
  return shared;
}

// Returns the length of the beginning that the n-byte key x and the
// m-byte key y share.
std::size_t CommonLength(const std::uint8_t* x, std::size_t n, const std::uint8_t* y, std::size_t m) {
  const std::size_t most = n < m ? n : m;
  std::size_t i = 0;
  for (; i + 8 <= most; i += 8) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, x + i, 8);
    std::memcpy(&b, y + i, 8);
    if (a != b) {
      const std::uint64_t diff = a ^ b;  // its first set byte in memory order
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
      return i + static_cast<std::size_t>(bit / 8);
    }
  }
  while (i < most && x[i] == y[i]) ++i;
  return i;
}

// What each sorted key shares with the one before it.
std::size_t SharedWithPrevious[LINE_TABLE_SLOTS];

// The keys that share a risk's span form one run of the sorted keys, and
// every line of that run with a risk of the same place and value gets the
// same answer; so the answer for a run is kept for the next line of it.
struct RunAnswer {
  int first;
  int last;
  std::size_t span;
  std::uint32_t textOffset;
  std::uint8_t kind;
  std::uint8_t value;
  bool clear;
};
constexpr int kRunAnswers = 8;

struct RiskCheck {
  const std::uint8_t* block;
  int ranked;
  long budget;  // neighbours that may still be looked at in this pass
  RunAnswer answers[kRunAnswers];
  int nextAnswer = 0;
};

// Returns true when risk, a risk of the key at place k of the sorted
// SortKeys, is clear against every key of the run that shares its span.
bool RiskClear(RiskCheck& check, int k, const VnSortKeyRisk& risk) {
  const std::size_t span = VnRiskSpan(risk);
  for (const RunAnswer& a : check.answers)
    if (a.first <= k && k <= a.last && a.span == span && a.kind == risk.kind &&
        a.textOffset == risk.textOffset && a.value == risk.value)
      return a.clear;
  int first = k;
  while (first > 0 && SharedWithPrevious[first] >= span) --first;
  int last = k;
  while (last + 1 < check.ranked && SharedWithPrevious[last + 1] >= span) ++last;
  check.budget -= last - first + 1;
  bool clear = check.budget >= 0;
  const auto caseMode = static_cast<unsigned>(gCaseMode);
  for (int j = first; clear && j <= last; ++j) {
    const SortKeyRef& other = SortKeys[j];
    clear = j == k || VnRiskClearShared(risk, LineKeys[other.line].text, check.block + other.offset, other.length,
                                        caseMode);
  }
  check.answers[check.nextAnswer] = RunAnswer{first, last, span, risk.textOffset, risk.kind, risk.value, clear};
  check.nextAnswer = (check.nextAnswer + 1) % kRunAnswers;
  return clear;
}

// Returns how many of the ranked sorted keys are left after dropping, in
// place and in order, those whose risks come true against a neighbour.
// Every key that shares a risk's span lies next to it in the sorted order,
// so a line whose risks are clear there orders by its key against every
// other line that keeps one.
int DropRiskyKeys(const std::uint8_t* block, int ranked) {
  for (int k = 1; k < ranked; ++k)
    SharedWithPrevious[k] = CommonLength(block + SortKeys[k - 1].offset, SortKeys[k - 1].length,
                                         block + SortKeys[k].offset, SortKeys[k].length);
  RiskCheck check{block, ranked, kNeighboursPerLine * static_cast<long>(ranked), {}, 0};
  bool* const keep = KeepKey;
  for (int k = 0; k < ranked; ++k) {
    const SortKeyRef& self = SortKeys[k];
    keep[k] = true;
    for (std::uint32_t r = 0; r < self.risks && keep[k]; ++r) keep[k] = RiskClear(check, k, PassRisks[self.firstRisk + r]);
  }
  int kept = 0;
  for (int k = 0; k < ranked; ++k)
    if (keep[k]) SortKeys[kept++] = SortKeys[k];
  return kept;
}

struct LineRanking {
  int ranked;     // lines with a rank
  bool distinct;  // no two of them with the same rank
};

// Returns how many of the count lines of the pass have ranks, with
// LineRanks set for every line and SortKeys[0..ranked) in rank order.
// Needs a block for the sort keys; without one no line is ranked.
LineRanking RankLines(int count) {
  for (int i = 0; i < count; ++i) LineRanks[i] = kNoRank;
  if (gCompound) {
    for (int i = 0; i < count; ++i) LineKeys[i] = VnPrepareKey(LineKeys[i].text);
    return {0, false};
  }
  const auto caseMode = static_cast<unsigned>(gCaseMode);
  std::size_t need = 8;
  for (int i = 0; i < count; ++i) need += VnSortKeyBound(LineKeys[i].length, caseMode);
  Run& run = *gRun;
  if (need > UINT32_MAX) {  // lines so long are compared as they are
    for (int i = 0; i < count; ++i) LineKeys[i] = VnPrepareKey(LineKeys[i].text);
    return {0, false};
  }
  if (need > run.keyCapacity) {
    std::free(run.keyBlock);
    run.keyBlock = static_cast<std::uint8_t*>(std::malloc(need));
    run.keyCapacity = run.keyBlock == nullptr ? 0 : need;
    if (run.keyBlock == nullptr) {
      for (int i = 0; i < count; ++i) LineKeys[i] = VnPrepareKey(LineKeys[i].text);
      return {0, false};
    }
  }
  std::uint8_t* const block = run.keyBlock;
  int ranked = 0;
  std::size_t used = 0;
  std::size_t risksUsed = 0;
  bool risky = false;
  // A line whose key text begins as the one before it does (in input
  // order) takes the key made of that beginning from it, up to the last
  // mark the other's key passed there, and builds only the rest.  A key
  // that came to nothing was written where the next one goes, so its
  // beginning is there already.
  VnSortKeyMark mark{0, 0, 0};
  const std::uint8_t* previousKey = block;
  const VnSortKeyRisk* previousRisks = PassRisks;
  for (int i = 0; i < count; ++i) {
    std::uint8_t* key = block + used;
    VnSortKeyRisk* const riskRoom = PassRisks + risksUsed;
    const std::size_t room = kRiskRoom - risksUsed < kMostRisksPerLine ? kRiskRoom - risksUsed : kMostRisksPerLine;
    if (mark.risks > room) mark = VnSortKeyMark{0, 0, 0};
    if (mark.key > 0 && previousKey != key) std::memcpy(key, previousKey, mark.key);
    if (mark.risks > 0 && previousRisks != riskRoom) std::memcpy(riskRoom, previousRisks, mark.risks * sizeof *riskRoom);
    const VnKey& line = LineKeys[i];
    // Most neighbours part at once, and a short beginning is not worth
    // taking over: only one of sixteen bytes or more is measured.
    constexpr std::size_t kWorthTaking = 16;
    bool alike = i + 1 < count && line.length >= kWorthTaking && LineKeys[i + 1].length >= kWorthTaking;
    if (alike) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, line.text, 8);
      std::memcpy(&y, LineKeys[i + 1].text, 8);
      alike = x == y;
    }
    const std::size_t sharedWithNext =
        alike ? CommonLength(reinterpret_cast<const std::uint8_t*>(line.text), line.length,
                             reinterpret_cast<const std::uint8_t*>(LineKeys[i + 1].text), LineKeys[i + 1].length)
              : 0;
    std::size_t risks = 0;
    const std::size_t n = VnSortKeyFrom(line.text, caseMode, key, riskRoom, room, &risks, mark, sharedWithNext, &mark);
    previousKey = key;
    previousRisks = riskRoom;
    if (n == VN_NO_SORT_KEY) continue;
    SortKeys[ranked++] = SortKeyRef{Head(key, n), static_cast<std::uint32_t>(used), static_cast<std::uint32_t>(n),
                                    static_cast<std::uint32_t>(risksUsed), static_cast<std::uint16_t>(i),
                                    static_cast<std::uint8_t>(risks)};
    used += n;
    risksUsed += risks;
    risky = risky || risks > 0;
  }
  // When every key begins alike, that beginning decides nothing: the
  // heads are taken again behind it.
  std::size_t shared = 0;
  if (ranked > 1 && SortKeys[0].head == SortKeys[1].head) {
    shared = SharedPrefix(block, ranked);
    for (int k = 0; k < ranked; ++k)
      SortKeys[k].head = Head(block + SortKeys[k].offset + shared, SortKeys[k].length - shared);
  }
  // Byte order, a proper prefix first.
  const std::size_t from = shared + 8;
  auto before = [block, from](const SortKeyRef& x, const SortKeyRef& y) {
    if (x.head != y.head) return x.head < y.head;
    const std::size_t n = x.length < y.length ? x.length : y.length;
    if (n > from) {
      const int c = std::memcmp(block + x.offset + from, block + y.offset + from, n - from);
      if (c != 0) return c < 0;
    }
    return x.length < y.length;
  };
  // A line without a rank is compared by its key with every other line.
  const bool prepared = ranked < count;
  if (prepared)
    for (int i = 0; i < count; ++i) LineKeys[i] = VnPrepareKey(LineKeys[i].text);
  std::sort(SortKeys, SortKeys + ranked, before);
  if (risky) ranked = DropRiskyKeys(block, ranked);
  std::uint32_t rank = 0;
  bool distinct = true;
  for (int k = 0; k < ranked; ++k) {
    if (k > 0) {
      if (before(SortKeys[k - 1], SortKeys[k]))
        ++rank;
      else
        distinct = false;
    }
    LineRanks[SortKeys[k].line] = rank;
  }
  if (ranked < count && !prepared)
    for (int i = 0; i < count; ++i) LineKeys[i] = VnPrepareKey(LineKeys[i].text);
  return {ranked, distinct};
}

// Comb sort of slots 0 to count - 1.  Only a comparison result of 1 (or -1
// when descending) exchanges, so two lines whose keys compare equal are
// never exchanged with each other: when all keys are equal, nothing moves.
// The sort is not stable beyond that; a wide gap can carry a line past
// others equal to it.
//
// The sort moves slots, each the rank of a line (LineRanks) and the number
// of the line in the pass; two ranked lines compare by rank, any other pair
// by their keys.  Either way the result is the comparison's, so the
// exchanges, and the spinner frames they draw, are those of comparing every
// pair by its keys.  At the end the lines are put in the slots' order.
// The comb sort's ranks and line numbers, in two arrays: a sweep compares
// four ranks at once where the gap is at least four, since then the four
// comparisons touch eight different slots and none of them reads a slot
// that another of them writes, exactly as one after another would.
// A line without a rank holds kUnranked, above every rank.
constexpr std::int32_t kUnranked = INT32_MAX;
constexpr int kLanes = 4;
using Lanes = std::int32_t __attribute__((vector_size(kLanes * sizeof(std::int32_t))));
alignas(16) std::int32_t SortRanks[LINE_TABLE_SLOTS];
alignas(16) std::int32_t SortLines[LINE_TABLE_SLOTS];

inline Lanes LoadLanes(const std::int32_t* from) {
  Lanes v;
  std::memcpy(&v, from, sizeof v);
  return v;
}
inline void StoreLanes(std::int32_t* to, Lanes v) { std::memcpy(to, &v, sizeof v); }
inline bool AnyLane(Lanes v) {
  std::int32_t any = 0;
  for (int l = 0; l < kLanes; ++l) any |= v[l];
  return any != 0;
}

template <bool AllRanked, bool Ascending>
[[gnu::noinline, gnu::flatten]] void CombSortSlots(int count) {
  const auto caseMode = static_cast<unsigned>(gCaseMode);
  constexpr int after = Ascending ? 1 : -1;  // the result that exchanges
  std::int32_t* const ranks = SortRanks;
  std::int32_t* const lines = SortLines;
  // One comparison, at i and i + gap, as the comb sort makes it.
  auto compareAt = [&](int i, int gap) {
    const std::int32_t rx = ranks[i];
    const std::int32_t ry = ranks[i + gap];
    bool exchange;
    if (AllRanked || (rx != kUnranked && ry != kUnranked))
      exchange = Ascending ? rx > ry : rx < ry;
    else
      exchange = VnCompareKeys(LineKeys[lines[i]], LineKeys[lines[i + gap]], caseMode, gCompound) == after;
    if (exchange) {
      ranks[i] = ry;
      ranks[i + gap] = rx;
      std::swap(lines[i], lines[i + gap]);
      if (i % 16 == 0) Spin();
    }
    return exchange;
  };
  int gap = count;
  bool swapped;
  do {
    gap = NextGap(gap);
    swapped = false;
    const int end = count - gap;
    int i = 0;
    if (gap >= kLanes) {
      for (; i + kLanes <= end; i += kLanes) {
        const Lanes a = LoadLanes(ranks + i);
        const Lanes b = LoadLanes(ranks + i + gap);
        if (!AllRanked && AnyLane((a == kUnranked) | (b == kUnranked))) {
          for (int l = 0; l < kLanes; ++l) swapped |= compareAt(i + l, gap);
          continue;
        }
        const Lanes m = Ascending ? a > b : a < b;  // all ones where the pair is exchanged
        if (!AnyLane(m)) continue;
        StoreLanes(ranks + i, (a & ~m) | (b & m));
        StoreLanes(ranks + i + gap, (b & ~m) | (a & m));
        const Lanes la = LoadLanes(lines + i);
        const Lanes lb = LoadLanes(lines + i + gap);
        StoreLanes(lines + i, (la & ~m) | (lb & m));
        StoreLanes(lines + i + gap, (lb & ~m) | (la & m));
        // i is a multiple of four: only its first lane can be one of 16.
        if (i % 16 == 0 && m[0] != 0) Spin();
        swapped = true;
      }
    }
    for (; i < end; ++i) swapped |= compareAt(i, gap);
  } while (swapped || gap != 1);
}

// Returns the comparison of the lines in two slots: by rank when both
// have one, otherwise by their keys.  Kept out of line, so that the comb
// sort's own call of the comparison stays the one that is inlined.
[[gnu::noinline]] int CompareSlots(std::uint64_t x, std::uint64_t y) {
  const std::uint32_t rx = RankOf(x);
  const std::uint32_t ry = RankOf(y);
  if (rx != kNoRank && ry != kNoRank) return (rx > ry) - (rx < ry);
  return VnCompareKeys(LineKeys[LineOf(x)], LineKeys[LineOf(y)], static_cast<unsigned>(gCaseMode), gCompound);
}

// A few lines without a rank cost the sweeps of the comb sort more than
// checking each of them against every other line.
constexpr int kMostUnrankedChecked = 3;

// Returns true after putting into slots, in ascending order, the count
// lines of a pass that are strictly ordered by the comparison: the ranked
// lines in rank order (all distinct), each unranked one inserted where a
// binary search puts it and then compared with every other line.  When
// every pair of lines compares as its places say, the order is total and
// it is the one order in which every line is in order with its neighbour,
// so the comb sort cannot end anywhere else.  Returns false when a pair
// compares otherwise (equal, or against its places).
bool OrderAroundUnranked(int count, int ranked, std::uint64_t* slots) {
  for (int k = 0; k < ranked; ++k) slots[k] = Slot(LineRanks[SortKeys[k].line], SortKeys[k].line);
  int filled = ranked;
  int unranked[kMostUnrankedChecked];
  int unrankedCount = 0;
  for (int line = 0; line < count; ++line) {
    if (LineRanks[line] != kNoRank) continue;
    unranked[unrankedCount++] = line;
    const std::uint64_t slot = Slot(kNoRank, line);
    int lo = 0;
    int hi = filled;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (CompareSlots(slots[mid], slot) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    std::memmove(slots + lo + 1, slots + lo, static_cast<std::size_t>(filled - lo) * sizeof *slots);
    slots[lo] = slot;
    ++filled;
  }
  for (int u = 0; u < unrankedCount; ++u) {
    int at = 0;
    while (LineOf(slots[at]) != unranked[u]) ++at;
    for (int k = 0; k < count; ++k) {
      if (k == at) continue;
      const int want = k < at ? -1 : 1;
      if (CompareSlots(slots[k], slots[at]) != want) return false;
    }
  }
  return true;
}

void CombSort(int count) {
  const LineRanking ranking = RankLines(count);
  std::uint64_t* slots = Slots;
  // Lines ordered strictly by the comparison have one order in which every
  // line is in order with its neighbour, the one the comb sort ends in;
  // it is reached without the sweeps when no spinner frame depends on them.
  bool ordered = false;
  if (ranking.distinct && !gProgress && count - ranking.ranked <= kMostUnrankedChecked) {
    if (ranking.ranked == count) {
      for (int k = 0; k < count; ++k) slots[k] = Slot(LineRanks[SortKeys[k].line], SortKeys[k].line);
      ordered = true;
    } else {
      ordered = OrderAroundUnranked(count, ranking.ranked, slots);
    }
    if (ordered && !gAscending) std::reverse(slots, slots + count);
  }
  if (!ordered) {
    for (int i = 0; i < count; ++i) {
      SortRanks[i] = LineRanks[i] == kNoRank ? kUnranked : static_cast<std::int32_t>(LineRanks[i]);
      SortLines[i] = i;
    }
    const bool all = ranking.ranked == count;
    if (gAscending)
      all ? CombSortSlots<true, true>(count) : CombSortSlots<false, true>(count);
    else
      all ? CombSortSlots<true, false>(count) : CombSortSlots<false, false>(count);
    for (int i = 0; i < count; ++i) slots[i] = Slot(0, SortLines[i]);
  }
  char** held = SortedTable;
  for (int i = 0; i < count; ++i) held[i] = LineTable[LineOf(slots[i])];
  std::memcpy(LineTable, held, static_cast<std::size_t>(count) * sizeof *LineTable);
}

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
[[gnu::always_inline]] inline char* NewLine(std::int16_t count, std::size_t length, bool& noMemory) {
  noMemory = false;
  if (count + 1 >= gRun->setup.tableSlots) return nullptr;
  const RunAllocator& alloc = gRun->setup.allocator;
  char* block = static_cast<char*>(alloc.allocate(kLengthSize + length + 1, alloc.context));
  if (block == nullptr) {
    noMemory = true;
    return nullptr;
  }
  std::memcpy(block, &length, kLengthSize);
  return block + kLengthSize;
}

// Returns nothing; enters the count-th line of the pass, whose length bytes
// of text are in place at text, into the table, with its key from key on,
// keyLength bytes up to the first NUL.
void Enter(std::int16_t count, char* text, std::size_t length, std::size_t key, std::size_t keyLength) {
  text[length] = '\0';
  LineTable[count] = text;
  // Made ready for the comparison only if it gets no rank (RankLines).
  LineKeys[count] = VnKey{text + key, keyLength, 0, 0, 0};
}

// Returns true after storing the count-th line of the pass, text of length
// bytes whose key starts at key and holds keyLength bytes up to the first
// NUL, in its own heap block; false with noMemory
// set when the heap had no block for it, false with noMemory clear when the
// table is full.
bool Store(std::int16_t count, const char* text, std::size_t length, std::size_t key, std::size_t keyLength,
           bool& noMemory) {
  char* place = NewLine(count, length, noMemory);
  if (place == nullptr) return false;
  std::memcpy(place, text, length);
  Enter(count, place, length, key, keyLength);
  return true;
}

// Returns STATUS_OK after storing, as the first pass of multi-pass mode
// would on reading them again, the lines of the index that lie in the pass's
// range; otherwise the status of Fail.  A read that finds the input shorter
// than the index stops it there.
[[gnu::noinline]] int StoreCarriedOver(std::int16_t& count) {
  Run& run = *gRun;
  for (std::size_t i = 0; i < gIndex.count; ++i) {
    if (!run.inPass[gIndex.first[i]]) continue;
    const std::size_t length = gIndex.length[i];
    bool noMemory = false;
    char* place = NewLine(count, length, noMemory);
    if (place == nullptr) {
      if (count % 16 == 0) Spin();
      return Fail(noMemory ? NO_MEMORY : TOO_MANY);
    }
    if (!run.input.ReadAt(gIndex.offset[i], place, length)) {
      run.setup.allocator.release(place - kLengthSize, run.setup.allocator.context);
      if (run.input.Error() != 0) return Fail(CANNOT_READ, run.input.Error());
      break;  // the file shrank just now: the pass reads on where it ends
    }
    Enter(count, place, length, gIndex.key[i], gIndex.keyLength[i]);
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
// index ends the pass's input there.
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
  const RunAllocator& alloc = run.setup.allocator;
  run.passBlock = fitting > 0 ? static_cast<char*>(alloc.allocate(bytes, alloc.context)) : nullptr;
  char* next = run.passBlock;  // where the next line goes in the pass's block
  for (const std::uint32_t* at = first; at != last; ++at) {
    const std::size_t i = *at;
    const std::size_t length = gIndex.length[i];
    bool noMemory = false;
    char* place = nullptr;
    if (next == nullptr) {
      place = NewLine(count, length, noMemory);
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
      break;
    }
    Enter(count, place, length, gIndex.key[i], gIndex.keyLength[i]);
    if (count % 16 == 0) Spin();
    ++count;
  }
  return STATUS_OK;
}

// Returns STATUS_OK once every pass is read, sorted and written.
// Returns STATUS_OK once the pass has read the input to its end, storing
// the lines of its range (every line in the single pass, which turns into
// the first pass of multi-pass mode when a line does not fit); otherwise
// the status of Fail.  Kept apart from the rest of the run, so that the sort
// and the output around it compile as they would without it.
[[gnu::noinline]] int ReadPass(std::int16_t& pass, std::int16_t& count, std::uint16_t& lo, std::uint16_t& hi) {
  Run& run = *gRun;
  for (;;) {
    const unsigned long long at = run.input.Offset();
    ReadResult got = run.input.NextLine(run.lineText, run.lineSize, run.line, run.setup.allocator);
    if (got == ReadResult::END) {
      if (pass != 0) FinishIndex();
      return STATUS_OK;
    }
    if (got == ReadResult::ERROR) return Fail(CANNOT_READ, run.input.Error());
    bool noMemory = true;  // a line too long for any block of the heap
    run.lineTrimmed = got == ReadResult::LINE;
    if (run.lineTrimmed) {
      char* const data = run.lineText;
      std::size_t length = run.lineSize;
      while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r')) --length;
      data[length] = '\0';
      run.lineLength = length;
      const std::size_t key = KeyStart(data);
      const bool building = gIndex.state == LineIndex::BUILDING;
      const bool wanted = pass == 0 || run.inPass[static_cast<unsigned char>(data[key])];
      if (!building && !wanted) continue;
      const std::size_t keyLength = std::strlen(data + key);
      if (building) AddToIndex(at, data, length, key, keyLength);
      if (!wanted) continue;
      bool stored = Store(count, data, length, key, keyLength, noMemory);
      if (count % 16 == 0) Spin();
      if (stored) {
        ++count;
        continue;
      }
    }
    if (pass != 0) return Fail(noMemory ? NO_MEMORY : TOO_MANY);
    // The switch to multi-pass mode is silent; the line that did not fit
    // comes back in its own pass.  The first pass takes the lines read so
    // far from the index, when it can, and reads on from there.
    unsigned long long resumeAt = run.input.Offset();
    const std::int16_t stored = count;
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

int RunPasses() {
  Run& run = *gRun;
  std::int16_t pass = 0;  // 0: single pass; else the next pass to set up, 16 after the last
  std::int16_t count = 0;
  std::uint16_t lo = 0;
  std::uint16_t hi = 0;
  for (;;) {
    if (!SetupPass(pass, count, lo, hi)) return STATUS_FAILURE;
    if (pass == 0) BeginIndex(run.setup);
    Progress("\rReading input.....");
    const bool fromIndex = pass != 0 && IndexStillHolds();
    if (fromIndex) {
      const int status = StoreFromIndex(count);
      if (status != STATUS_OK) return status;
    }
    if (!fromIndex) {
      const int status = ReadPass(pass, count, lo, hi);
      if (status != STATUS_OK) return status;
    }
    if (count > 0) {
      if (gProgress) {
        char text[64];
        std::snprintf(text, sizeof text, " (%d lines)\nSorting strings...", static_cast<int>(count));
        Progress(text);
      }
      CombSort(count);
      Progress("\rPrinting sorted strings....\n");
      for (int i = 0; i < count; ++i) {
        const char* text = LineTable[i];
        if (!run.output.WriteLine(text, StoredLength(text))) {
          return Fail(CANNOT_WRITE, run.output.Error());
        }
        if (i % 16 == 0) Spin();
      }
      // Each pass's output is complete before the next pass can fail.
      if (!run.output.Flush()) return Fail(CANNOT_WRITE, run.output.Error());
    }
    if ((pass & 0x0F) == 0) break;
  }
  Progress("\r---Done!---\n");
  return STATUS_OK;
}

}  // namespace

int NextGap(int gap) {
  // Integers only: a double quotient gap / 1.3 would give 10 for 13.
  gap = (10 * gap - 1) / 13;
  return gap < 1 ? 1 : gap;
}

void Spin() {
  if (!gProgress) return;
  char frame[2] = {SpinChars[gSpinIndex], '\b'};
  gRun->errors.Write(frame, sizeof frame);
  gSpinIndex = static_cast<std::int16_t>((gSpinIndex + 1) % 4);
}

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
  gSpinIndex = 0;
  gIndex.state = LineIndex::UNUSED;
  gIndex.count = 0;
  int status = RunPasses();
  run.errors.Flush();
  if (run.passBlock != nullptr) {
    clamped.allocator.release(run.passBlock, clamped.allocator.context);
    for (char*& slot : LineTable) slot = nullptr;
  }
  for (char*& slot : LineTable) {
    if (slot != nullptr) {
      clamped.allocator.release(slot - kLengthSize, clamped.allocator.context);
      slot = nullptr;
    }
  }
  gIndex.state = LineIndex::UNUSED;
  ReleaseLine(run.line, clamped.allocator);
  std::free(run.keyBlock);
  if (run.spool >= 0) ::close(run.spool);
  gRun = nullptr;
  return status;
}
