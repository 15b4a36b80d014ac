#include "sort/comb_sort.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The C library's header spells its functions' type _Bool, which clang
// takes for C only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define TALVEK_GLIBC_CPU_FEATURES 1
#endif

#include "sort/memory/huge_block.h"
#include "sort/options.h"
#include "sort/progress.h"
#include "viet/compare.h"
#include "viet/sortkey.h"

LineKey LineKeys[LINE_TABLE_SLOTS];

namespace {

// Whether the key texts of the pass are its stored lines (CombSort).
bool gKeysAreLines = false;

// Returns the key of line of the pass.
inline LineKey KeyOf(int line) { return KeyOfLine(LineKeys, line, gKeysAreLines); }

// The block from the heap the sort keys of a pass are written to when they
// do not fit in the middle of the huge block, kept from pass to pass and
// grown when a pass needs more.
std::uint8_t* gKeyBlock = nullptr;
std::size_t gKeyCapacity = 0;

// Ranks: the lines of a pass whose keys have sort keys (VnSortKey) are
// ordered once by those, and each gets the number of distinct sort keys
// below its own.  Two ranked lines then compare as their ranks do, exactly
// as the comparison compares them.  Without the compound flag most lines
// have sort keys; with it, none is ranked.
constexpr std::int16_t kUnranked = INT16_MAX;  // above every rank
static_assert(LINE_TABLE_SLOTS < kUnranked, "a rank fits sixteen bits");

#if defined(__x86_64__) && defined(__GNUC__)
// Return whether the processor has SSE4.2 (for CRC-32C) and AVX2.  The C
// library has asked the processor at start-up; the compiler's own way of
// asking runs some twenty CPUID instructions more at start-up, each of
// them a trap on a virtual machine.
#if defined(TALVEK_GLIBC_CPU_FEATURES)
bool HasSse42() { return CPU_FEATURE_ACTIVE(SSE4_2); }
bool HasAvx2() { return CPU_FEATURE_ACTIVE(AVX2); }
#else
bool HasSse42() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.2") != 0;
}
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
#endif
#endif

// Eight lanes of sixteen bits, for the tables of ranks and line numbers
// that the sort fills and sweeps.
constexpr int kLanes = 8;
using Lanes = std::int16_t __attribute__((vector_size(kLanes * sizeof(std::int16_t))));

// Returns nothing; sets the first n of to to value, eight at a time.
void FillLanes(std::int16_t* to, int n, std::int16_t value) {
  const Lanes lanes = value - Lanes{};
  int i = 0;
  for (; i + kLanes <= n; i += kLanes) std::memcpy(to + i, &lanes, sizeof lanes);
  for (; i < n; ++i) to[i] = value;
}

// A line's sort key in the key block.  Small, for the sort that moves
// them, and for the pages they take: a pass's keys fit in 4 GiB (see
// RankLines), and the eight bytes that decide most orders (Head) are read
// from the block where they are wanted.
//
// Most keys are decided by their first bytes, so a key is built first only
// in part (VnSortKeyPart), and built on where the sort finds it alike with
// a neighbour as far as it goes.  Once sorted, every part differs from its
// neighbours before its end, and so orders as its whole key would; a key
// found to have none while it is built on is dead, and leaves the sort.
enum KeyState : std::uint8_t { kWhole, kPart, kDead };
struct SortKeyRef {
  std::uint32_t offset;
  std::uint32_t length;
  std::uint32_t firstRisk;  // the key's risks in PassRisks
  std::uint16_t line;
  std::uint8_t risks;
  KeyState state;
};
static_assert(sizeof(SortKeyRef) == 16, "a reference stays small");
// Key bytes a line's key is first built to, and built on past the bytes
// it shares with a neighbour.
constexpr std::size_t kPartKey = 24;
constexpr std::size_t kPartStep = 24;
// A key is left in part only with at least this much of its text behind.
constexpr std::size_t kWorthLeaving = 16;
// So no part is shorter than kPartKey: a part is built, and built on, to
// a reach of that many key bytes at least.
static_assert(kPartStep >= kPartKey, "a part built on reaches as far as a first part");

// Where the keys of a pass are written, and how much of it they take: a
// part is built on behind the last key written, unless it is that one.
//
// Where every key text of a pass begins with the same long text, every key
// begins with the same bytes, and those are written once, by the first
// key, at the start of the block.  Each other key is written over the end
// of the one before it: its first shared bytes there are not its own, and
// nothing reads them.
struct KeyRoom {
  std::uint8_t* block;
  std::size_t capacity;  // bytes the keys may take; Head reads eight more
  std::size_t used;
  std::size_t shared;  // bytes every key begins with, held by the first
  std::size_t risksUsed;
  bool risky;  // some key has risks
  int parts;   // keys still in part
  int dead;    // keys that came to nothing while built on
};
KeyRoom gRoom;
static_assert(LINE_TABLE_SLOTS <= 0x10000, "a line's number in a pass fits 16 bits");

// The risks of the pass's sort keys: places where a key may be out of
// order against a key next to it in the sorted order (VnSortKeyWithRisks).
// A line whose risks come true against a neighbour gets no rank.
constexpr std::size_t kRiskRoom = 4 * LINE_TABLE_SLOTS;
constexpr std::size_t kMostRisksPerLine = 16;
// The neighbours looked at for the risks of a pass, on average per line;
// once they are used up, the lines still to check are left unranked.
constexpr long kNeighboursPerLine = 64;

// The tables that only one stage of a pass uses share their pages, as a
// page first touched costs more than the work of most stages: the table of
// texts seen while the keys are built (EarlierTwin), the heads while they
// are sorted (SortKeysFrom), what neighbouring keys share while their
// risks are checked (DropRiskyKeys), the sweeps' and the order's tables
// while the lines are put in order (CombSort).  The tables of the keys'
// parts and of the twins serve the first three stages.  A stage begins the
// lifetime of its tables (BeginStage), and what the stage before left in
// them is gone.
constexpr int kMostSeenBits = 13;
struct BuildingTables {
  // Line numbers, one above, 0 for none; by the hash of their key text.
  std::uint16_t seen[1 << kMostSeenBits];
  std::uint32_t seenHash[LINE_TABLE_SLOTS];  // by line, for those in seen
  // Whether a line of the pass that built its key got one; its twins fare
  // the same.
  bool gotKey[LINE_TABLE_SLOTS];
  // What each line's key text shares with the next one's, where all of
  // them share a long beginning (SharedKeyBeginning).
  std::uint32_t sharedWithNext[LINE_TABLE_SLOTS];
};
// The keys are sorted eight bytes at a time: by those bytes as a number,
// beside each key's place in SortKeys, and then each run of keys that
// agree there by the next eight.
struct PlacedHead {
  std::uint64_t head;
  std::uint32_t place;
};
struct SortingTables {
  PlacedHead heads[LINE_TABLE_SLOTS];
};
struct RankingTables {
  std::uint32_t sharedWithPrevious[LINE_TABLE_SLOTS];  // SharedBefore
  bool keepKey[LINE_TABLE_SLOTS];  // which sorted keys pass their risks
  std::int16_t dropped[LINE_TABLE_SLOTS];  // the places of those that do not, in order
};
struct KeyTables {
  // Where the part of each line's key ends in its text, to be built on
  // from.
  std::uint32_t partEnd[LINE_TABLE_SLOTS];
  // The twins of a line that built its key, which join it once the keys
  // are sorted: the first, by the line that built the key, then each next
  // one.
  std::int16_t firstTwin[LINE_TABLE_SLOTS];
  std::int16_t nextTwin[LINE_TABLE_SLOTS];
  union {
    BuildingTables building;
    SortingTables sorting;
    RankingTables ranking;
  };
};
// In the sweeps a line without a rank carries, in place of one, the number
// of its bounds above kFirstUnranked, above every rank.  A dropped line
// compares with the ranked lines of ranks below lo as after them, with
// those above hi as before them, by its key (CompareUnranked): their keys
// lie outside its run.  Between the two, and with a line without a rank,
// it is compared, except with a line of the same key text (of the same
// bounds' `same`), which it equals.
constexpr std::int16_t kFirstUnranked = 0x4000;
static_assert(LINE_TABLE_SLOTS <= kFirstUnranked && kFirstUnranked <= INT16_MAX - LINE_TABLE_SLOTS,
              "ranks and the numbers of bounds fit sixteen bits apart");
struct RankBounds {
  std::int16_t lo;
  std::int16_t hi;
  std::int16_t same;  // the first bounds of the lines with its key text
};
// The comb sort runs only where the order is not put together without it
// (CombSort), so the tables of the two share their pages too.
struct SweepTables {
  // The ranks and the line numbers the comb sort moves (CombSortRanks).
  alignas(32) std::int16_t ranks[LINE_TABLE_SLOTS];
  alignas(32) std::int16_t lines[LINE_TABLE_SLOTS];
  RankBounds bounds[LINE_TABLE_SLOTS];  // of the lines without a rank
  std::int16_t loose[LINE_TABLE_SLOTS];  // the line of each bounds
};
struct OrderTables {
  // The order put together without the sweeps (CombSort,
  // OrderAroundUnranked), the line for each place, and the place of each
  // line.
  std::int16_t lines[LINE_TABLE_SLOTS];
  std::int16_t place[LINE_TABLE_SLOTS];
  // A line without a rank that is a copy of another (Copies) compares with
  // every line as that one does, and equal with it: it is left out of the
  // checks and goes right behind it.  The line each of them copies, or -1;
  // and the copies of each, the first, then each next one.
  std::int16_t copyOf[LINE_TABLE_SLOTS];
  std::int16_t firstCopy[LINE_TABLE_SLOTS];
  std::int16_t nextCopy[LINE_TABLE_SLOTS];
  std::int16_t allUnranked[LINE_TABLE_SLOTS];  // the lines without a rank
};
union StageTables {
  KeyTables keys;
  OrderTables order;
  SweepTables sweep;
};

// The places first to last of the sorted keys.
struct KeyRun {
  std::int16_t first;
  std::int16_t last;
};

// The tables of a pass.  A pass of thousands of lines touches a hundred
// pages of them: so when the first pass of the process is long, or the
// lines have already taken the huge block (sort/memory/huge_block.h), they go to
// the front of that block, and the sort keys of each pass to its middle
// when they fit there (PlaceTables).  Otherwise, and in a process that
// cannot map the block, they stay in gTables.
struct Tables {
  SortKeyRef keyRefs[2][LINE_TABLE_SLOTS];  // SortKeys and SpareKeys
  StageTables stage;
  VnSortKeyRisk risks[kRiskRoom];  // PassRisks
  VnKey readyKeys[LINE_TABLE_SLOTS];
  KeyRun droppedRun[LINE_TABLE_SLOTS];  // by line
  alignas(32) std::int16_t lineRanks[LINE_TABLE_SLOTS];
  std::int16_t readyAt[LINE_TABLE_SLOTS];
  std::uint16_t keyOrder[LINE_TABLE_SLOTS];  // the line of each key, in key order
  // Where a line's key stands in that order; -1 for a line without a key,
  // and for every line of a pass that drops none.
  std::int16_t keyPlace[LINE_TABLE_SLOTS];
  std::int16_t rankedBelow[LINE_TABLE_SLOTS + 1];  // keys kept before each place
  std::uint16_t droppedLines[LINE_TABLE_SLOTS];  // the lines whose keys were dropped, in key order
};
Tables gTables;
static_assert(sizeof(Tables) <= kHugeFront, "the tables fit the front of the huge block");

// The tables of the passes, once PlaceTables has placed them.
std::int16_t* LineRanks = nullptr;
VnSortKeyRisk* PassRisks = nullptr;
// The sort keys of the pass, in input order until they are sorted; the
// sort moves them between two arrays.
SortKeyRef* SortKeys = nullptr;
SortKeyRef* SpareKeys = nullptr;
StageTables* gStage = nullptr;
VnKey* ReadyKeys = nullptr;
std::int16_t* ReadyAt = nullptr;
std::uint16_t* KeyOrder = nullptr;
std::int16_t* KeyPlace = nullptr;
std::int16_t* RankedBelow = nullptr;
KeyRun* DroppedRun = nullptr;
std::uint16_t* DroppedLines = nullptr;

// Returns nothing; the first time a pass is sorted, of count lines, places
// the tables of every pass of the process: in the huge block when the
// lines took it, or when the pass is long enough for the block to cost less
// than the small pages of the tables.
void PlaceTables(int count) {
  if (SortKeys != nullptr) return;
  constexpr int kHugePassLines = 2048;
  char* const block = HugeBlock(count >= kHugePassLines);
  Tables& tables = block != nullptr ? *::new (static_cast<void*>(block)) Tables : gTables;
  LineRanks = tables.lineRanks;
  PassRisks = tables.risks;
  SortKeys = tables.keyRefs[0];
  SpareKeys = tables.keyRefs[1];
  gStage = &tables.stage;
  ReadyKeys = tables.readyKeys;
  ReadyAt = tables.readyAt;
  KeyOrder = tables.keyOrder;
  KeyPlace = tables.keyPlace;
  RankedBelow = tables.rankedBelow;
  DroppedRun = tables.droppedRun;
  DroppedLines = tables.droppedLines;
}

// Returns tables, a member of gStage, after beginning its lifetime (and
// so ending that of the others); what it holds is not yet known.
template <typename T>
T& BeginStage(T& tables) {
  static_assert(std::is_trivial_v<T>);
  return *::new (static_cast<void*>(&tables)) T;
}

// Returns the first eight bytes of the n bytes at key as a number, the
// first byte highest and zeros behind a shorter key.  Reads eight bytes
// whatever n is: the key block has eight to spare behind its last key.
inline std::uint64_t Head(const std::uint8_t* key, std::size_t n) {
  std::uint64_t head;
  std::memcpy(&head, key, 8);
  if constexpr (std::endian::native == std::endian::little) head = __builtin_bswap64(head);
  return n < 8 ? head & ~(~std::uint64_t{0} >> (8 * n)) : head;
}

// Returns the head of key behind its first depth bytes, no more than it
// has.
inline std::uint64_t HeadOf(const std::uint8_t* block, const SortKeyRef& key, std::size_t depth) {
  return Head(block + key.offset + depth, key.length - depth);
}

// Returns the length of the beginning that the n bytes at x and the m
// bytes at y share.
std::size_t CommonLength(const std::uint8_t* x, std::size_t n, const std::uint8_t* y, std::size_t m) {
  const std::size_t most = n < m ? n : m;
  std::size_t i = 0;
#if defined(__SSE2__)
  auto same16 = [&](std::size_t at) {  // a bit for each of 16 bytes alike
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
  };
  for (; i + 32 <= most; i += 32) {
    const unsigned same = same16(i) | same16(i + 16) << 16;
    if (same != 0xFFFFFFFF) return i + static_cast<std::size_t>(std::countr_one(same));
  }
  if (i + 16 <= most) {
    const unsigned same = same16(i);
    if (same != 0xFFFF) return i + static_cast<std::size_t>(std::countr_one(same));
    i += 16;
  }
#endif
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

// Returns nothing; builds key, a part, on as far as reach bytes of key,
// or whole.  A key that comes to nothing, or finds no room, is marked
// dead.
void BuildOn(SortKeyRef& key, std::size_t reach) {
  const LineKey line = KeyOf(key.line);
  const auto caseMode = static_cast<unsigned>(gCaseMode);
  const bool last = key.offset + key.length == gRoom.used;
  const std::size_t shared = gRoom.shared;
  const std::size_t at = last ? key.offset : gRoom.used - shared;
  const bool risksLast = key.firstRisk + key.risks == gRoom.risksUsed;
  const std::size_t firstRisk = risksLast ? key.firstRisk : gRoom.risksUsed;
  const std::size_t riskRoom = std::min(kMostRisksPerLine, kRiskRoom - firstRisk);
  // The rest of the text is a text of its own, behind a non-letter; the
  // tie-break of folded case is of the whole text.
  const std::size_t rest = line.length - gStage->keys.partEnd[key.line];
  const std::size_t room = key.length + VnSortKeyBound(rest, 0) + (caseMode != 0 ? 1 + line.length : 0);
  --gRoom.parts;
  auto die = [&key] {
    key.state = kDead;
    ++gRoom.dead;
  };
  if (room > gRoom.capacity - at || riskRoom < key.risks) return die();
  if (!last) std::memcpy(gRoom.block + at + shared, gRoom.block + key.offset + shared, key.length - shared);
  if (!risksLast) std::memcpy(PassRisks + firstRisk, PassRisks + key.firstRisk, key.risks * sizeof *PassRisks);
  std::size_t risks = 0;
  VnSortKeyMark mark;
  VnSortKeyMark end;
  const VnSortKeyReach upTo = rest < kWorthLeaving ? VnSortKeyReach{SIZE_MAX, SIZE_MAX} : VnSortKeyReach{0, reach};
  const std::size_t n = VnSortKeyPart(line.text, caseMode, gRoom.block + at, PassRisks + firstRisk, riskRoom, &risks,
                                      VnSortKeyMark{gStage->keys.partEnd[key.line], key.length, key.risks}, 0, &mark, upTo, &end);
  if (n == VN_NO_SORT_KEY) return die();
  key.offset = static_cast<std::uint32_t>(at);
  key.length = static_cast<std::uint32_t>(n);
  key.firstRisk = static_cast<std::uint32_t>(firstRisk);
  key.risks = static_cast<std::uint8_t>(risks);
  key.state = end.text != 0 ? kPart : kWhole;
  gRoom.parts += key.state == kPart ? 1 : 0;
  gStage->keys.partEnd[key.line] = static_cast<std::uint32_t>(end.text);
  gRoom.used = at + n;
  gRoom.risksUsed = firstRisk + risks;
  gRoom.risky = gRoom.risky || risks > 0;
}

// Returns the end of the keys left of SortKeys[lo..hi) once those that
// are dead are moved behind them.
int LeaveDead(int lo, int hi) {
  return static_cast<int>(
      std::partition(SortKeys + lo, SortKeys + hi, [](const SortKeyRef& key) { return key.state != kDead; }) -
      SortKeys);
}

// Returns the length of the beginning that the first count keys of
// SortKeys share, no longer than the shortest of them, given that they
// share at least their first known bytes.
std::size_t SharedPrefix(const std::uint8_t* block, int count, std::size_t known) {
  if (count == 0) return 0;
  const std::uint8_t* first = block + SortKeys[0].offset;
  std::size_t shared = SortKeys[0].length;
  for (int k = 1; k < count && shared > known; ++k) {
    const std::size_t from = std::min<std::size_t>(known, SortKeys[k].length);
    shared = from + CommonLength(first + from, shared - from, block + SortKeys[k].offset + from, SortKeys[k].length - from);
  }
  return shared;
}

// What each sorted key shares with the one before it, measured when first
// asked for: only the risks' runs and their neighbours need it.
constexpr std::uint32_t kNotMeasured = UINT32_MAX;  // keys are shorter (RankLines)

// Returns the length of the beginning that the key at place k >= 1 of the
// sorted SortKeys shares with the key before it.
std::size_t SharedBefore(int k) {
  std::uint32_t& shared = gStage->keys.ranking.sharedWithPrevious[k];
  if (shared == kNotMeasured) {
    const std::uint8_t* const block = gRoom.block;
    const std::size_t from = gRoom.shared;
    const SortKeyRef& x = SortKeys[k - 1];
    const SortKeyRef& y = SortKeys[k];
    shared = static_cast<std::uint32_t>(from + CommonLength(block + x.offset + from, x.length - from,
                                                            block + y.offset + from, y.length - from));
  }
  return shared;
}


// Returns the run of the first count sorted keys around place k that share
// the first span bytes of its key.
KeyRun RunAround(int k, std::size_t span, int count) {
  int first = k;
  while (first > 0 && SharedBefore(first) >= span) --first;
  int last = k;
  while (last + 1 < count && SharedBefore(last + 1) >= span) ++last;
  return KeyRun{static_cast<std::int16_t>(first), static_cast<std::int16_t>(last)};
}

// The keys that share a risk's span form one run of the sorted keys, and
// every line of that run with a risk of the same place and value gets the
// same answer; so the answer for a run is kept for the next line of it.
struct RunAnswer {
  std::size_t span;
  std::uint32_t textOffset;
  std::uint8_t kind;
  std::uint8_t value;
  bool clear;
  std::uint32_t used;  // when it last gave an answer
};
// A line's several risks take several answers, and a wide run (the lines
// that begin with the same roff request) is met again by every line of
// it.  The keys are checked in their sorted order, so an answer whose run
// ends before the key checked is of no more use, and makes room for a
// new one; when none has ended, the answer given longest ago does.
constexpr int kRunAnswers = 8;

struct RiskCheck {
  const std::uint8_t* block;
  int ranked;
  long budget;  // neighbours that may still be looked at in this pass
  // The first and last places of the run of each answer, apart from the
  // rest, to be tested against a place all at once (RunsAround).
  alignas(16) std::int32_t firsts[kRunAnswers];
  alignas(16) std::int32_t lasts[kRunAnswers];
  RunAnswer answers[kRunAnswers];
  std::uint32_t clock = 0;
};

// A bit for each answer kept by a RiskCheck: whose run holds a place, and
// whose run ends before it.
struct RunBits {
  unsigned holding;
  unsigned ended;
};

// Returns the bits of the answers kept by check for place k.
inline RunBits RunsAround(const RiskCheck& check, int k) {
  RunBits bits{0, 0};
#if defined(__SSE2__)
  static_assert(kRunAnswers % 4 == 0, "the answers fill groups of four lanes");
  const __m128i at = _mm_set1_epi32(k);
  auto mask = [](__m128i v) { return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(v))); };
  for (int a = 0; a < kRunAnswers; a += 4) {
    const __m128i ended = _mm_cmpgt_epi32(at, _mm_load_si128(reinterpret_cast<const __m128i*>(check.lasts + a)));
    const __m128i after = _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(check.firsts + a)), at);
    bits.holding |= (~mask(_mm_or_si128(ended, after)) & 0xFu) << a;
    bits.ended |= mask(ended) << a;
  }
#else
  for (int a = 0; a < kRunAnswers; ++a) {
    bits.holding |= (check.firsts[a] <= k && k <= check.lasts[a] ? 1u : 0u) << a;
    bits.ended |= (check.lasts[a] < k ? 1u : 0u) << a;
  }
#endif
  return bits;
}

// Returns true when risk, a risk of the key at place k of the sorted
// SortKeys, is clear against every key of the run that shares its span.
bool RiskClear(RiskCheck& check, int k, const VnSortKeyRisk& risk) {
  const std::size_t span = VnRiskSpan(risk);
  const RunBits runs = RunsAround(check, k);
  for (unsigned bits = runs.holding; bits != 0; bits &= bits - 1) {
    RunAnswer& a = check.answers[std::countr_zero(bits)];
    if (a.span == span && a.kind == risk.kind && a.textOffset == risk.textOffset && a.value == risk.value) {
      a.used = ++check.clock;
      return a.clear;
    }
  }
  int oldest = 0;
  if (runs.ended != 0)
    oldest = std::countr_zero(runs.ended);
  else
    for (int a = 1; a < kRunAnswers; ++a)
      if (check.answers[a].used < check.answers[oldest].used) oldest = a;
  const auto [first, last] = RunAround(k, span, check.ranked);
  check.budget -= last - first + 1;
  bool clear = check.budget >= 0;
  const auto caseMode = static_cast<unsigned>(gCaseMode);
  for (int j = first; clear && j <= last; ++j) {
    const SortKeyRef& other = SortKeys[j];
    clear = j == k || VnRiskClearShared(risk, KeyOf(other.line).text, check.block + other.offset, other.length,
                                        caseMode);
  }
  check.firsts[oldest] = first;
  check.lasts[oldest] = last;
  check.answers[oldest] = RunAnswer{span, risk.textOffset, risk.kind, risk.value, clear, ++check.clock};
  return clear;
}

// A few keys, or keys alike far beyond where they begin to be, are sorted
// by the whole of their bytes rather than eight bytes at a time.
constexpr int kFewKeys = 5;
constexpr std::size_t kFarthest = 128;

// Returns true when key x comes before key y in byte order, a proper
// prefix first; the two agree on their first agreed bytes, the shorter
// one padded with zeros.
bool KeyBefore(const std::uint8_t* block, const SortKeyRef& x, const SortKeyRef& y, std::size_t agreed) {
  const std::size_t n = x.length < y.length ? x.length : y.length;
  if (n > agreed) {
    const int c = std::memcmp(block + x.offset + agreed, block + y.offset + agreed, n - agreed);
    if (c != 0) return c < 0;
  }
  return x.length < y.length;
}

// Returns nothing; sorts SortKeys[lo..hi) by the whole of their bytes
// from depth on, building on every part that begins or is the same as a
// neighbour, until none does.  Dead keys go behind the rest.
void SortFewKeys(int lo, int hi, std::size_t depth) {
  // Parts still alike after a round are built on twice as far in the next.
  for (std::size_t step = kPartStep;; step = std::min(2 * step, kPartStep << 10)) {
    const std::uint8_t* const block = gRoom.block;
    std::sort(SortKeys + lo, SortKeys + hi,
              [block, depth](const SortKeyRef& x, const SortKeyRef& y) { return KeyBefore(block, x, y, depth); });
    bool builtOn = false;
    for (int k = lo + 1; gRoom.parts > 0 && k < hi; ++k) {
      SortKeyRef& x = SortKeys[k - 1];
      SortKeyRef& y = SortKeys[k];
      if (x.state != kPart && y.state != kPart) continue;
      const std::size_t same =
          depth + CommonLength(block + x.offset + depth, x.length - depth, block + y.offset + depth, y.length - depth);
      if (same < x.length && same < y.length) continue;  // they differ before the end of each
      for (SortKeyRef* key : {&x, &y})
        if (key->state == kPart) BuildOn(*key, same + step);
      builtOn = true;
    }
    if (!builtOn) return;
    hi = LeaveDead(lo, hi);
  }
}

// Returns nothing; sorts SortKeys[lo..hi) in byte order, a proper prefix
// first, building on parts as far as that needs.  Their keys agree on
// their first depth bytes and none is shorter; shallowest is the depth the
// sort began at, the length all keys share.  Dead keys go behind the rest.
void SortKeysFrom(const std::uint8_t* block, int lo, int hi, std::size_t depth, std::size_t shallowest) {
  if (hi - lo <= kFewKeys || depth > shallowest + kFarthest) {
    SortFewKeys(lo, hi, depth);
    return;
  }
  // A part that ends within the next eight bytes is built on past them,
  // so that only whole keys end there.  No part is shorter than kPartKey.
  const int all = hi;
  bool died = false;
  for (int k = depth + 8 < kPartKey ? hi : lo; gRoom.parts > 0 && k < hi; ++k) {
    SortKeyRef& key = SortKeys[k];
    if (key.state != kPart || key.length > depth + 8) continue;
    BuildOn(key, depth + 8 + kPartStep);
    died = died || key.state == kDead;
  }
  if (died) {
    hi = LeaveDead(lo, hi);
    if (hi - lo <= kFewKeys) {
      SortFewKeys(lo, hi, depth);
      return;
    }
  }
  // The first eight bytes are the heads the keys came with.
  PlacedHead* const heads = gStage->keys.sorting.heads;
  bool alike = true;
  for (int k = lo; k < hi; ++k) {
    const SortKeyRef& key = SortKeys[k];
    const std::uint64_t head = HeadOf(block, key, depth);
    heads[k] = PlacedHead{head, static_cast<std::uint32_t>(k)};
    alike = alike && head == heads[lo].head;
  }
  if (!alike) {
    std::sort(heads + lo, heads + hi, [](const PlacedHead& x, const PlacedHead& y) { return x.head < y.head; });
    for (int k = lo; k < hi; ++k) SpareKeys[k] = SortKeys[heads[k].place];
    if (depth == shallowest) {  // all of them, and the dead behind them
      std::copy(SortKeys + hi, SortKeys + all, SpareKeys + hi);
      std::swap(SortKeys, SpareKeys);
    } else {
      std::memcpy(SortKeys + lo, SpareKeys + lo, static_cast<std::size_t>(hi - lo) * sizeof *SortKeys);
    }
  }
  const std::size_t next = depth + 8;
  for (int k = lo; k < hi;) {
    int end = k + 1;
    while (end < hi && heads[end].head == heads[k].head) ++end;
    if (end - k <= kFewKeys) {
      if (end - k > 1) SortFewKeys(k, end, next);
    } else {
      // A key that ends within these eight bytes is a beginning of every
      // other key of the run: those go first, the shortest first.
      SortKeyRef* const ended = std::partition(SortKeys + k, SortKeys + end, [next](const SortKeyRef& x) { return x.length <= next; });
      std::sort(SortKeys + k, ended, [](const SortKeyRef& x, const SortKeyRef& y) { return x.length < y.length; });
      const int rest = static_cast<int>(ended - SortKeys);
      if (end - rest > 1) SortKeysFrom(block, rest, end, next, shallowest);
    }
    k = end;
  }
}

// Returns true when lines x and y of the pass have the same key text, and
// so compare alike with every line.
bool LinesShareKeyText(int x, int y) {
  const LineKey a = KeyOf(x);
  const LineKey b = KeyOf(y);
  return a.length == b.length && std::memcmp(a.text, b.text, a.length) == 0;
}

// Returns true when the key text of the line at place k of the sorted
// SortKeys is that of the line at k - 1.  Equal texts have equal sort
// keys, so only those are looked at.
bool SameKeyText(int k) {
  const SortKeyRef& x = SortKeys[k - 1];
  const SortKeyRef& y = SortKeys[k];
  if (x.length != y.length) return false;
  // Twins share one key, and so do empty texts: an empty key has the place
  // of the key after it.
  if (x.offset == y.offset) return true;
  return SharedBefore(k) == y.length && LinesShareKeyText(x.line, y.line);
}

// What the comparisons of unranked lines (CompareUnranked) and the order
// of the pass (OrderAroundUnranked) need to know of the keys a pass drops:
// where every key stood among all the keys, and for each dropped one the
// run of keys that share its shortest risk span.  A dropped line's order
// against a line outside its run is its key's; inside, it has to be
// compared: KeyOrder, KeyPlace, RankedBelow, DroppedRun and DroppedLines,
// among the Tables.
int gDroppedCount = 0;
// The runs of a pass are noted within a budget like that of the risk
// checks; past it, no pair of lines is ordered by its keys without a rank.
bool gRunsNoted = false;

// The dropped lines given ranks among the ranked ones before the sweeps
// (RankDroppedLines), at most kMostPlaced of a pass.
constexpr int kMostPlaced = 128;
constexpr long kPlacingPerLine = 8;  // keys of runs compared, for each dropped line
struct PlacedLine {
  std::int16_t line;
  std::int16_t first;  // the first placed line with its key text
  std::int16_t below;  // the ranked lines (SortKeys) before it
  bool kept;           // still placed after the checks
};
PlacedLine PlacedLines[kMostPlaced];
int gPlacedCount = 0;

// Returns nothing; notes KeyOrder, KeyPlace, RankedBelow and DroppedRun
// for the count sorted keys of SortKeys: keepKey tells which stay, and the
// first `dropped` places of the table `dropped` are those that do not.
void NoteDroppedRuns(int count, int dropped) {
  const RankingTables& tables = gStage->keys.ranking;
  const bool* const keep = tables.keepKey;
  RankedBelow[0] = 0;
  for (int k = 0; k < count; ++k) {
    KeyOrder[k] = SortKeys[k].line;
    KeyPlace[SortKeys[k].line] = static_cast<std::int16_t>(k);
    RankedBelow[k + 1] = static_cast<std::int16_t>(RankedBelow[k] + (keep[k] ? 1 : 0));
  }
  long steps = kNeighboursPerLine * static_cast<long>(count);
  // Dropped keys in the run of the one before them, of the same span,
  // share its run.
  KeyRun run{0, -1};
  std::size_t runSpan = 0;
  for (int d = 0; d < dropped && steps >= 0; ++d) {
    const int k = tables.dropped[d];
    const SortKeyRef& self = SortKeys[k];
    std::size_t span = self.length;
    for (std::uint32_t r = 0; r < self.risks; ++r) span = std::min(span, VnRiskSpan(PassRisks[self.firstRisk + r]));
    if (span != runSpan || k > run.last) {
      run = RunAround(k, span, count);
      runSpan = span;
      steps -= run.last - run.first + 1;
    }
    DroppedRun[self.line] = run;
    DroppedLines[d] = self.line;
  }
  gDroppedCount = dropped;
  gRunsNoted = steps >= 0;
}

// Returns how many of the ranked sorted keys are left after dropping, in
// place and in order, those whose risks come true against a neighbour.
// Every key that shares a risk's span lies next to it in the sorted order,
// so a line whose risks are clear there orders by its key against every
// other line that keeps one.
int DropRiskyKeys(const std::uint8_t* block, int ranked) {
  RankingTables& tables = BeginStage(gStage->keys.ranking);
  std::fill(tables.sharedWithPrevious, tables.sharedWithPrevious + ranked, kNotMeasured);
  RiskCheck check{block, ranked, kNeighboursPerLine * static_cast<long>(ranked), {}, {}, {}};
  bool* const keep = tables.keepKey;
  std::int16_t* const droppedAt = tables.dropped;
  int dropped = 0;
  for (int k = 0; k < ranked; ++k) {
    const SortKeyRef& self = SortKeys[k];
    keep[k] = true;
    if (self.risks == 0) continue;
    // A line with the same key text as the one before it meets the same
    // neighbours, the other's twin in place of itself: the same answer.
    if (k > 0 && SameKeyText(k))
      keep[k] = keep[k - 1];
    else
      for (std::uint32_t r = 0; r < self.risks && keep[k]; ++r) keep[k] = RiskClear(check, k, PassRisks[self.firstRisk + r]);
    if (!keep[k]) droppedAt[dropped++] = static_cast<std::int16_t>(k);
  }
  if (dropped == 0) return ranked;
  NoteDroppedRuns(ranked, dropped);
  // The kept keys between two dropped ones move down together.
  int kept = droppedAt[0];
  for (int d = 0; d < dropped; ++d) {
    const int from = droppedAt[d] + 1;
    const int to = d + 1 < dropped ? droppedAt[d + 1] : ranked;
    std::memmove(SortKeys + kept, SortKeys + from, static_cast<std::size_t>(to - from) * sizeof *SortKeys);
    kept += to - from;
  }
  return kept;
}

struct LineRanking {
  int ranked;  // lines with a rank
  // No two of them with the same rank unless they are copies, lines that
  // print the same: their order among themselves shows in nothing.
  bool distinct;
};

// Returns true when lines x and y of the pass are stored with the same
// bytes, all of them, and so print the same.
bool Copies(int x, int y) {
  const char* a = LineTable[x];
  const char* b = LineTable[y];
  const std::size_t n = StoredLength(a);
  return n == StoredLength(b) && std::memcmp(a, b, n) == 0;
}

// Returns true when the key text of line is the whole of its stored line.
bool KeyIsLine(int line) {
  if (gKeysAreLines) return true;
  return LineKeys[line].text == LineTable[line] && LineKeys[line].length == StoredLength(LineTable[line]);
}

// The answers of the comparisons of unranked lines by their keys in the
// pass, by the pair of lines; stamped with the pass that gave them.  A
// thousand of them hold the pairs the late sweeps meet again, in two pages.
struct ComparedPair {
  std::uint32_t pair;
  std::int8_t result;
  std::uint16_t stamp;
};
constexpr int kComparedBits = 10;
ComparedPair Compared[1 << kComparedBits];
std::uint16_t gComparedStamp = 0;

// The keys of the lines made ready for the comparison, and where each
// line's is (-1 for none yet).  When no line of a pass is ranked, every
// comparison is one of keys and all are made ready at once, each line's
// at its own number; otherwise each is made ready the first time its line
// is compared by its key, with a line that has no rank, behind the others,
// so that the few lines of such a pass take a page or two: ReadyKeys and
// ReadyAt, among the Tables.
int gReadyCount = 0;

// Returns nothing; makes the keys of the count lines of the pass ready for
// the comparison.
void PrepareKeys(int count) {
  for (int i = 0; i < count; ++i) {
    ReadyKeys[i] = VnPrepareKey(KeyOf(i).text);
    ReadyAt[i] = static_cast<std::int16_t>(i);
  }
}

// Returns the key of line made ready for the comparison.
const VnKey& ReadyKey(int line) {
  if (ReadyAt[line] < 0) {
    ReadyAt[line] = static_cast<std::int16_t>(gReadyCount);
    ReadyKeys[gReadyCount++] = VnPrepareKey(KeyOf(line).text);
  }
  return ReadyKeys[ReadyAt[line]];
}

// Returns a ranking of no lines, their keys made ready for the comparison.
LineRanking Unranked(int count) {
  PrepareKeys(count);
  return {0, false};
}

// The marks known of a line's key (VnSortKeyMark), for the next line to
// start its key from.  The key builder gives the last mark it passes within
// the text the next line shares; when it starts behind that, it gives
// none, but a line's marks within what it shares with the line before are
// the other's marks too: so the marks of the lines before are kept, as far
// as each next line shares them.  Those left, when too many, are the
// latest, the ones worth most.
class KnownMarks {
 public:
  // Returns the latest mark known of the line before that has at most
  // room risks before it, or the zero mark.
  VnSortKeyMark Top(std::size_t room) {
    while (count_ > 0 && marks_[count_ - 1].risks > room) --count_;
    return count_ > 0 ? marks_[count_ - 1] : VnSortKeyMark{0, 0, 0};
  }

  // Returns nothing; keeps the marks of a line whose key builder gave
  // passed (the zero mark for none), for a next line that shares its
  // first shared bytes.
  void Next(const VnSortKeyMark& passed, std::size_t shared) {
    if (shared == 0) {  // most lines part from the next at once
      count_ = 0;
      return;
    }
    while (count_ > 0 && marks_[count_ - 1].text > shared) --count_;
    if (passed.text == 0 || (count_ > 0 && passed.text <= marks_[count_ - 1].text)) return;
    if (count_ == kKept) {
      std::memmove(marks_, marks_ + 1, (kKept - 1) * sizeof *marks_);
      --count_;
    }
    marks_[count_++] = passed;
  }

 private:
  static constexpr int kKept = 8;
  VnSortKeyMark marks_[kKept];
  int count_ = 0;
};

// Lines whose key texts are the same, common in real text (a heading or a
// licence repeated, a word list with repeats), have the same sort key: a
// line whose key text an earlier line of the pass has takes that line's
// key instead of building its own.  The earlier texts are found by a hash
// of the whole text in a table of line numbers (BuildingTables), with
// each line's hash kept beside the line.  The table is small, as a pass
// touches all of it: a page first touched costs more than its work.  A
// full pass of different texts fills it to three quarters at most, and
// only when one line in sixteen has a twin (BuildSortKeys).
static_assert(LINE_TABLE_SLOTS < 1 << kMostSeenBits, "the table of texts always has a free slot");

// Returns how many sort keys there are once each of the first count keys
// of SortKeys, in their sorted order, is followed by its twins'.
int WithTwins(int count) {
  const KeyTables& keys = gStage->keys;
  int n = 0;
  for (int k = 0; k < count; ++k) {
    const SortKeyRef& key = SortKeys[k];
    SpareKeys[n++] = key;
    for (int twin = keys.firstTwin[key.line]; twin >= 0; twin = keys.nextTwin[twin]) {
      SpareKeys[n] = key;
      SpareKeys[n++].line = static_cast<std::uint16_t>(twin);
    }
  }
  std::swap(SortKeys, SpareKeys);
  return n;
}

// Returns the size of the table of texts seen that a pass of count lines
// uses, as the bits of a slot's number.
int SeenBits(int count) {
  const int bits = static_cast<int>(std::bit_width(static_cast<unsigned>(2 * count)));
  return bits < 6 ? 6 : bits > kMostSeenBits ? kMostSeenBits : bits;
}

// Returns a hash of the n bytes at text, eight at a time and then the
// eight that end them when there are eight, the earlier ones read again.
constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
inline std::uint64_t TailOf(const std::uint8_t* text, std::size_t n) {
  std::uint64_t tail = 0;
  if (n >= 8)
    std::memcpy(&tail, text + n - 8, 8);
  else
    std::memcpy(&tail, text, n);
  return tail;
}
std::uint64_t TextHashPlain(const std::uint8_t* text, std::size_t n) {
  std::uint64_t hash = n * kMix;
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    std::uint64_t bytes;
    std::memcpy(&bytes, text + i, 8);
    hash = (hash ^ bytes) * kMix;
    hash ^= hash >> 29;
  }
  return (hash ^ TailOf(text, n)) * kMix;
}
#if defined(__x86_64__) && defined(__GNUC__)
// The same with the processor's CRC-32C, where it has it (SSE4.2): one
// instruction for eight bytes, written out so that it is inlined into
// code built for any x86-64.  The product spreads the CRC's 32 bits over
// the high bits, which choose a slot; the low 32 tell the CRC apart.
inline std::uint64_t Crc(std::uint64_t crc, std::uint64_t bytes) {
  asm("crc32q %1, %0" : "+r"(crc) : "rm"(bytes));
  return crc;
}
inline std::uint64_t TextHashCrc(const std::uint8_t* text, std::size_t n) {
  std::uint64_t crc = n;
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    std::uint64_t bytes;
    std::memcpy(&bytes, text + i, 8);
    crc = Crc(crc, bytes);
  }
  return Crc(crc, TailOf(text, n)) * kMix;
}
const bool gCrc = HasSse42();
inline std::uint64_t TextHash(const std::uint8_t* text, std::size_t n) {
  return gCrc ? TextHashCrc(text, n) : TextHashPlain(text, n);
}
#else
inline std::uint64_t TextHash(const std::uint8_t* text, std::size_t n) { return TextHashPlain(text, n); }
#endif

// Returns an earlier line of the pass whose key text is that of line, or
// -1 after noting line as the first with its text in tables, whose table
// of texts seen has seenBits bits.
int EarlierTwin(BuildingTables& tables, int line, int seenBits) {
  const LineKey key = KeyOf(line);
  const std::uint64_t hash = TextHash(reinterpret_cast<const std::uint8_t*>(key.text), key.length);
  const auto mark = static_cast<std::uint32_t>(hash);
  const std::uint32_t mask = (1u << seenBits) - 1;
  for (auto at = static_cast<std::uint32_t>(hash >> (64 - seenBits));; at = (at + 1) & mask) {
    const int seen = tables.seen[at] - 1;
    if (seen < 0) {
      tables.seen[at] = static_cast<std::uint16_t>(line + 1);
      tables.seenHash[line] = mark;
      return -1;
    }
    if (tables.seenHash[seen] == mark) {  // most often not: another text in the slot
      const LineKey other = KeyOf(seen);
      if (other.length == key.length && std::memcmp(other.text, key.text, key.length) == 0) return seen;
    }
  }
}

// Returns the length of the beginning that key texts x and y share, or 0
// when either is shorter than least bytes or they part within the first
// eight: most neighbours part at once, and a short beginning is not worth
// taking over.
inline std::size_t TextsShare(const LineKey& x, const LineKey& y, std::size_t least) {
  if (x.length < least || y.length < least) return 0;
  std::uint64_t a;
  std::uint64_t b;
  std::memcpy(&a, x.text, 8);
  std::memcpy(&b, y.text, 8);
  if (a != b) return 0;
  return CommonLength(reinterpret_cast<const std::uint8_t*>(x.text), x.length,
                      reinterpret_cast<const std::uint8_t*>(y.text), y.length);
}

// A beginning that every key text of a pass shares is worth writing only
// once (KeyRoom) from this many bytes on.
constexpr std::size_t kWorthSharing = 32;

// Returns the last mark within the beginning that the key texts of the
// count lines of the pass all share, when that is kWorthSharing bytes or
// more, and the first line's key holds no risk there and makes it a key
// of kWorthSharing bytes or more; otherwise the zero mark.  Every key
// begins with the same bytes up to that mark.  Sets sharedWithNext of
// tables for every line when the mark is not the zero mark.  Leaves the
// first line's key at the start of block.
[[gnu::noinline]] VnSortKeyMark SharedKeyBeginning(BuildingTables& tables, int count, std::uint8_t* block) {
  constexpr VnSortKeyMark kNone{0, 0, 0};
  if (count < 2) return kNone;
  std::size_t all = SIZE_MAX;
  for (int i = 0; i + 1 < count; ++i) {
    const std::size_t n = TextsShare(KeyOf(i), KeyOf(i + 1), kWorthSharing);
    if (n < kWorthSharing) return kNone;
    tables.sharedWithNext[i] = static_cast<std::uint32_t>(n);
    all = std::min(all, n);
  }
  tables.sharedWithNext[count - 1] = 0;
  std::size_t risks = 0;
  VnSortKeyMark mark;
  const std::size_t n = VnSortKeyFrom(KeyOf(0).text, static_cast<unsigned>(gCaseMode), block, PassRisks,
                                      kMostRisksPerLine, &risks, kNone, all, &mark);
  if (n == VN_NO_SORT_KEY || mark.risks != 0 || mark.key < kWorthSharing) return kNone;
  return mark;
}

// Returns how many of the count lines of the pass built sort keys, after
// writing them to block and SortKeys in input order, their risks to
// PassRisks; InPart, each is built in part, at least past the text it
// shares with the lines next to it (they would be alike that far), and
// otherwise whole.  Sets gRoom to what they take, keysShare to a length
// that every key begins with the same bytes for (a key begun from a mark
// has the bytes before it from the line before), and twins to the number
// of lines that took another's key (KeyTables).  SharedOnce, the key
// texts all share a beginning up to the mark sharedMark, and what every
// key begins with is written once (KeyRoom).  Kept out of line: the key
// builder it takes in is the pass's busiest loop, and does best alone.
template <bool InPart, bool SharedOnce>
[[gnu::noinline, gnu::flatten]] int BuildSortKeys(int count, std::uint8_t* const block, VnSortKeyMark sharedMark,
                                                  std::size_t& keysShare, int& twins) {
  static_assert(InPart || !SharedOnce, "key texts that share a long beginning are long");
  // Kept here until the end: the keys are written byte by byte, and a byte
  // may be anything.
  bool anyRisk = false;
  std::size_t shareAll = SIZE_MAX;
  int twinCount = 0;
  const auto caseMode = static_cast<unsigned>(gCaseMode);
  int ranked = 0;
  std::size_t used = 0;
  std::size_t risksUsed = 0;
  // A line whose key text begins as the one before it does (in input
  // order) takes the key made of that beginning from it, up to the last
  // mark of the other's key there, and builds only the rest.  A key that
  // came to nothing was written where the next one goes, so its beginning
  // is there already.
  KnownMarks marks;
  const std::uint8_t* previousKey = block;
  const VnSortKeyRisk* previousRisks = PassRisks;
  KeyTables& keys = gStage->keys;
  BuildingTables& tables = keys.building;
  // Behind the first key, each key is written from its first own byte on.
  const std::size_t shared = SharedOnce ? sharedMark.key : 0;
  const int seenBits = SeenBits(count);
  std::memset(tables.seen, 0, sizeof *tables.seen << seenBits);
  constexpr int kTwinsSample = 256;  // lines between two looks at the twins found
  constexpr int kFewTwins = 16;      // one in sixteen
  bool lookForTwins = true;
  int twinsCheckedAt = 0;
  int twinsFound = 0;
  std::size_t sharedWithPrevious = 0;
  int parts = 0;
  for (int i = 0; i < count; ++i) {
    const LineKey line = KeyOf(i);
    // Only texts of 48 bytes or more are measured: a shorter beginning is
    // not worth taking over.
    constexpr std::size_t kWorthTaking = 48;
    const std::size_t sharedWithNext = SharedOnce      ? tables.sharedWithNext[i]
                                       : i + 1 < count ? TextsShare(line, KeyOf(i + 1), kWorthTaking)
                                                       : 0;
    VnSortKeyReach reach{std::max(sharedWithPrevious, sharedWithNext) + 1, kPartKey};
    if (!InPart || line.length < reach.text + kWorthLeaving) reach = VnSortKeyReach{SIZE_MAX, SIZE_MAX};
    sharedWithPrevious = sharedWithNext;
    // Looking for twins stops when the lines of a pass have few of them.
    if (lookForTwins && i == twinsCheckedAt + kTwinsSample) {
      lookForTwins = twinsFound * kFewTwins >= kTwinsSample;
      twinsCheckedAt = i;
      twinsFound = 0;
    }
    const int twin = lookForTwins ? EarlierTwin(tables, i, seenBits) : -1;
    if (twin >= 0) {
      ++twinsFound;
      // The marks known of the line before lie within what it shares with
      // this one, so they are this one's as far as the next shares them.
      marks.Next(VnSortKeyMark{0, 0, 0}, sharedWithNext);
      if (!tables.gotKey[twin]) continue;
      keys.nextTwin[i] = keys.firstTwin[twin];
      keys.firstTwin[twin] = static_cast<std::int16_t>(i);
      ++twinCount;
      continue;
    }
    // Behind the first key, each key's first shared bytes are the first
    // key's; a key begins from the shared mark at least, and so never
    // writes them.
    std::uint8_t* key = block + (used == 0 ? 0 : used - shared);
    VnSortKeyRisk* const riskRoom = PassRisks + risksUsed;
    const std::size_t room = kRiskRoom - risksUsed < kMostRisksPerLine ? kRiskRoom - risksUsed : kMostRisksPerLine;
    VnSortKeyMark mark = marks.Top(room);
    if (SharedOnce && i > 0 && mark.key < shared) mark = sharedMark;
    if (i > 0 && mark.key < shareAll) shareAll = mark.key;
    if (mark.key > shared && previousKey != key)
      std::memcpy(key + shared, previousKey + shared, mark.key - shared);
    if (mark.risks > 0 && previousRisks != riskRoom) std::memcpy(riskRoom, previousRisks, mark.risks * sizeof *riskRoom);
    std::size_t risks = 0;
    VnSortKeyMark passed;
    VnSortKeyMark end{0, 0, 0};
    const std::size_t n =
        InPart ? VnSortKeyPart(line.text, caseMode, key, riskRoom, room, &risks, mark, sharedWithNext, &passed, reach, &end)
               : VnSortKeyFrom(line.text, caseMode, key, riskRoom, room, &risks, mark, sharedWithNext, &passed);
    marks.Next(passed, sharedWithNext);
    previousKey = key;
    previousRisks = riskRoom;
    tables.gotKey[i] = n != VN_NO_SORT_KEY;
    if (n == VN_NO_SORT_KEY) continue;
    keys.firstTwin[i] = -1;
    keys.partEnd[i] = static_cast<std::uint32_t>(end.text);
    SortKeys[ranked++] = SortKeyRef{static_cast<std::uint32_t>(key - block),
                                    static_cast<std::uint32_t>(n),
                                    static_cast<std::uint32_t>(risksUsed),
                                    static_cast<std::uint16_t>(i),
                                    static_cast<std::uint8_t>(risks),
                                    end.text != 0 ? kPart : kWhole};
    used = static_cast<std::size_t>(key - block) + n;
    risksUsed += risks;
    anyRisk = anyRisk || risks > 0;
    parts += end.text != 0 ? 1 : 0;
  }
  gRoom.used = used;
  gRoom.risksUsed = risksUsed;
  gRoom.risky = anyRisk;
  gRoom.parts = parts;
  keysShare = shareAll;
  twins = twinCount;
  return ranked;
}

// Returns true after setting LineRanks for the ranked sorted keys of
// SortKeys, which agree on their first shared bytes, when no two of them
// have the same rank unless their lines are copies (Copies).  Sorted
// neighbours differ where their heads do, or else behind them.  Twins
// share their key, and where Twins are among the keys, lines whose keys
// are their whole lines are copies when their key texts are the same.
template <bool Twins>
bool RankSorted(const std::uint8_t* block, int ranked, std::size_t shared) {
  std::int32_t rank = 0;
  bool distinct = true;
  std::uint64_t previousHead = 0;
  for (int k = 0; k < ranked; ++k) {
    const SortKeyRef& key = SortKeys[k];
    if (k > 0) {
      const SortKeyRef& previous = SortKeys[k - 1];
      if (Twins && key.offset == previous.offset && key.length == previous.length) {
        // One key, and so one head: the rank of the line before.
        if (gProgress || !((KeyIsLine(previous.line) && KeyIsLine(key.line)) ||
                           Copies(previous.line, key.line)))  // the sweeps draw frames
          distinct = false;
        LineRanks[key.line] = static_cast<std::int16_t>(rank);
        continue;
      }
      const std::uint64_t head = HeadOf(block, key, shared);
      if (previousHead != head || KeyBefore(block, previous, key, shared + 8))
        ++rank;
      else if (gProgress || !Copies(previous.line, key.line))  // the sweeps draw frames
        distinct = false;
      previousHead = head;
    } else {
      previousHead = HeadOf(block, key, shared);
    }
    LineRanks[key.line] = static_cast<std::int16_t>(rank);
  }
  return distinct;
}

// Returns how many of the count lines of the pass have ranks, with
// LineRanks set for every line and SortKeys[0..ranked) in rank order.
// Needs a block for the sort keys; without one no line is ranked.
LineRanking RankLines(int count) {
  if (++gComparedStamp == 0) {  // stamps come round again: the old ones go
    std::memset(Compared, 0, sizeof Compared);
    gComparedStamp = 1;
  }
  gRunsNoted = true;  // none dropped yet
  gDroppedCount = 0;
  gPlacedCount = 0;
  FillLanes(LineRanks, count, kUnranked);
  std::fill_n(KeyPlace, count, std::int16_t{-1});
  if (gCompound) return Unranked(count);
  const auto caseMode = static_cast<unsigned>(gCaseMode);
  std::size_t text = 0;
  int i = 0;
  for (; i + 4 <= count; i += 4)
    text += KeyOf(i).length + KeyOf(i + 1).length + KeyOf(i + 2).length + KeyOf(i + 3).length;
  for (; i < count; ++i) text += KeyOf(i).length;
  // The keys of the texts, one after another, are no longer than the key
  // of all of them joined, a separator between each.
  const std::size_t need = 8 + VnSortKeyBound(text + static_cast<std::size_t>(count), caseMode);
  if (need > UINT32_MAX) return Unranked(count);  // lines so long are compared as they are
  // The middle of the huge block changes from pass to pass, as the lines
  // take chunks from it.
  std::size_t middle = 0;
  auto* const inBlock = InHugeBlock(gStage) ? reinterpret_cast<std::uint8_t*>(HugeMiddle(middle)) : nullptr;
  const bool keysInBlock = inBlock != nullptr && need <= middle;
  if (!keysInBlock && need > gKeyCapacity) {
    // Room for as much again, where parts are built on: only what is
    // written is ever touched.
    std::free(gKeyBlock);
    std::size_t capacity = std::min<std::size_t>(2 * need, UINT32_MAX);
    gKeyBlock = static_cast<std::uint8_t*>(std::malloc(capacity));
    if (gKeyBlock == nullptr) gKeyBlock = static_cast<std::uint8_t*>(std::malloc(capacity = need));
    gKeyCapacity = gKeyBlock == nullptr ? 0 : capacity;
    if (gKeyBlock == nullptr) return Unranked(count);
  }
  std::uint8_t* const block = keysInBlock ? inBlock : gKeyBlock;
  const std::size_t capacity = keysInBlock ? middle : gKeyCapacity;
  std::size_t keysShare = SIZE_MAX;
  int twins = 0;
  BeginStage(gStage->keys);
  const VnSortKeyMark sharedMark = SharedKeyBeginning(BeginStage(gStage->keys.building), count, block);
  gRoom = KeyRoom{block, capacity - 8, 0, sharedMark.key, 0, false, 0, 0};
  // Short lines are built whole: little of them would be left behind.
  const bool inPart = text >= 2 * kWorthLeaving * static_cast<std::size_t>(count);
  int ranked = sharedMark.key > 0 ? BuildSortKeys<true, true>(count, block, sharedMark, keysShare, twins)
               : inPart           ? BuildSortKeys<true, false>(count, block, sharedMark, keysShare, twins)
                                  : BuildSortKeys<false, false>(count, block, sharedMark, keysShare, twins);
  // When every key begins alike, that beginning decides nothing: the
  // heads are taken again behind it.
  std::size_t shared = 0;
  if (ranked > 1 && (gRoom.shared > 0 || HeadOf(block, SortKeys[0], 0) == HeadOf(block, SortKeys[1], 0)))
    shared = SharedPrefix(block, ranked, std::min<std::size_t>(keysShare, SortKeys[0].length));
  BeginStage(gStage->keys.sorting);
  SortKeysFrom(block, 0, ranked, shared, shared);
  if (gRoom.dead > 0)  // they went behind the rest of their runs
    ranked = static_cast<int>(std::remove_if(SortKeys, SortKeys + ranked,
                                             [](const SortKeyRef& key) { return key.state == kDead; }) -
                              SortKeys);
  if (twins > 0) ranked = WithTwins(ranked);
  if (gRoom.risky) ranked = DropRiskyKeys(block, ranked);
  const bool distinct = twins > 0 ? RankSorted<true>(block, ranked, shared) : RankSorted<false>(block, ranked, shared);
  // A line without a rank is compared by its key with other lines.
  if (ranked == 0)
    PrepareKeys(count);
  else if (ranked < count) {
    std::memset(ReadyAt, 0xFF, static_cast<std::size_t>(count) * sizeof *ReadyAt);
    gReadyCount = 0;
  }
  return {ranked, distinct};
}

// Comb sort of slots 0 to count - 1.  Only a comparison result of 1 (or -1
// when descending) exchanges, so two lines whose keys compare equal are
// never exchanged with each other: when all keys are equal, nothing moves.
// The sort is not stable beyond that; a wide gap can carry a line past
// others equal to it.
//
// The comb sort moves the ranks of the lines (SweepTables, the number of
// its bounds for a line without one) and their numbers in the pass
// together, sixteen bits each; two ranked lines compare by rank, a ranked
// line and a dropped one by the other's bounds where they tell, any other
// pair by their keys.  Either way the result is the comparison's, so the
// exchanges, and the spinner frames they draw, are those of comparing
// every pair by its keys.
//
// A sweep tests eight comparisons at once.  None of them writes anything
// unless it exchanges, so when none of the eight exchanges they are all
// done.  When one does, and the gap is at least eight, the eight touch
// sixteen different places and none reads a place another writes: they
// are made at once, exactly as one after another would make them, those
// of two ranked lines by rank in the lanes, each with a line without a
// rank by its keys.  Below eight the comparisons up to the first that may
// exchange are done, and from that one on they are made one after
// another.  Where the processor has 256-bit integer lanes, a gap of
// sixteen or more is swept sixteen comparisons at a time, by the same
// rules.  A group of lanes begins at a multiple of its size, so only its
// first place can be a multiple of 16, where an exchange draws a frame.
// The sweeps at a gap of one that end the sort leave out the pairs that
// the sweep before left in place (SweepOne).

inline Lanes LoadLanes(const std::int16_t* from) {
  Lanes v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

// Returns one bit for each lane of v, a comparison's result (each lane all
// ones or all zeros): bit l set where lane l is.
inline unsigned LaneBits(Lanes v) {
#if defined(__SSE2__)
  const __m128i lanes = reinterpret_cast<__m128i>(v);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lanes, _mm_setzero_si128())));
#else
  unsigned bits = 0;
  for (int l = 0; l < kLanes; ++l) bits |= static_cast<unsigned>(v[l] & 1) << l;
  return bits;
#endif
}

// Which lines of a pass have ranks: with none, every comparison is one of
// keys and the tests of many at once would only add to it.
enum class Ranked { kAll, kSome, kNone };

// Returns true when the key at place of the sorted keys lies in the run
// of keys that share the shortest risk span of line, a line with a key
// (KeyPlace) whose key was dropped; false for a line whose key was kept,
// whose risks are clear.  A dropped line that is placed among the ranked
// ones before the sweeps (RankDroppedLines) keeps its run.
bool InDroppedRun(int line, int place) {
  const int at = KeyPlace[line];
  return RankedBelow[at + 1] == RankedBelow[at] && DroppedRun[line].first <= place && place <= DroppedRun[line].last;
}

// Returns the comparison of lines x and y of the pass, one of them or both
// without a rank, by their keys.  Two lines with sort keys, neither of
// them in the other's dropped run, compare as their sort keys do: the
// risks of each are clear against the other (OrderAroundUnranked).
int CompareUnranked(int x, int y) {
  if (gRunsNoted) {
    const int px = KeyPlace[x];
    const int py = KeyPlace[y];
    if (px >= 0 && py >= 0 && !InDroppedRun(x, py) && !InDroppedRun(y, px)) return px < py ? -1 : 1;
  }
  // The late sweeps meet the same neighbours again and again: the answers
  // are kept, the lower line's number first.
  const bool turned = x > y;
  const auto pair = static_cast<std::uint32_t>(turned ? y << 16 | x : x << 16 | y);
  ComparedPair& kept = Compared[(pair * 0x9E3779B1u) >> (32 - kComparedBits)];
  if (kept.stamp == gComparedStamp && kept.pair == pair) return turned ? -kept.result : kept.result;
  const int result = VnCompareKeys(ReadyKey(x), ReadyKey(y), static_cast<unsigned>(gCaseMode), gCompound);
  kept = ComparedPair{pair, static_cast<std::int8_t>(turned ? -result : result), gComparedStamp};
  return result;
}

// Returns the bounds of line, one without a rank: the ranks of the lines
// that may compare with it otherwise than their keys do.  Below the first
// of them every line comes before it, above the last every line after it:
// the keys of those lines lie outside the run of its dropped key, and the
// risks of each, a kept key's or a placed line's, do not reach it.  A line
// without a key, or of a pass whose runs are not noted, or whose bounds
// hold no line (its risks came true against unranked lines alone), is
// compared with every line.
RankBounds BoundsOf(int line, int ranked) {
  constexpr RankBounds kEveryLine{-1, INT16_MAX, -1};
  if (!gRunsNoted || KeyPlace[line] < 0) return kEveryLine;
  const KeyRun run = DroppedRun[line];
  const int below = RankedBelow[run.first];  // the kept keys before the run
  const int upTo = RankedBelow[run.last + 1];
  int lo = below < ranked ? LineRanks[SortKeys[below].line] : INT16_MAX;
  int hi = upTo > 0 ? LineRanks[SortKeys[upTo - 1].line] : -1;
  for (int p = 0; p < gPlacedCount; ++p) {
    if (!PlacedLines[p].kept) continue;
    const int other = PlacedLines[p].line;
    const int place = KeyPlace[other];
    const bool reaches = InDroppedRun(other, KeyPlace[line]);
    if (place >= run.first || reaches) lo = std::min<int>(lo, LineRanks[other]);
    if (place <= run.last || reaches) hi = std::max<int>(hi, LineRanks[other]);
  }
  if (lo > hi) return kEveryLine;
  return RankBounds{static_cast<std::int16_t>(lo), static_cast<std::int16_t>(hi), -1};
}

// Returns nothing; notes in the bounds of the count lines without a rank
// which of them have the same key text.  Lines with the same key text
// have the same sort key, and keys alike lie next to each other in the key
// order: so a line has the text of the key before its own, or of none.
// The sweeps have not begun: sweep.ranks holds each line's at its number.
void NoteSameKeys(SweepTables& sweep, int count) {
  RankBounds* const bounds = sweep.bounds;
  auto first = [bounds](int b) {
    while (bounds[b].same != b) b = bounds[b].same;
    return b;
  };
  for (int b = 0; b < count; ++b) bounds[b].same = static_cast<std::int16_t>(b);
  for (int b = 0; b < count; ++b) {
    const int line = sweep.loose[b];
    const int place = KeyPlace[line];
    if (place <= 0) continue;
    const int before = KeyOrder[place - 1];
    if (sweep.ranks[before] < kFirstUnranked || !LinesShareKeyText(before, line)) continue;
    const int u = first(sweep.ranks[before] - kFirstUnranked);
    const int v = first(b);
    bounds[std::max(u, v)].same = static_cast<std::int16_t>(std::min(u, v));
  }
  for (int b = 0; b < count; ++b) bounds[b].same = static_cast<std::int16_t>(first(b));
}

// Returns the comparison of lines x and y of the pass, one of them or both
// without a rank, rx and ry what they carry in the sweeps: by the bounds of
// the one without where the other is ranked outside them, otherwise by
// their keys.  Out of line, for the sweeps over ranks: where only a few
// lines have no rank, the loop that compares ranks keeps its registers to
// itself.
[[gnu::noinline]] int CompareLoose(int rx, int ry, int x, int y) {
  const RankBounds* const bounds = gStage->sweep.bounds;
  if (rx < kFirstUnranked) {
    const RankBounds b = bounds[ry - kFirstUnranked];
    if (rx < b.lo) return -1;
    if (rx > b.hi) return 1;
  } else if (ry < kFirstUnranked) {
    const RankBounds b = bounds[rx - kFirstUnranked];
    if (ry < b.lo) return 1;
    if (ry > b.hi) return -1;
  } else if (bounds[rx - kFirstUnranked].same == bounds[ry - kFirstUnranked].same) {
    return 0;
  }
  return CompareUnranked(x, y);
}

// Returns nothing; makes the comparisons at i and i + gap of a group of
// lanes at once, a and b their ranks: the lanes set in m, those whose
// ranks are out of order, exchange their ranks and their lines.
template <typename V>
[[gnu::always_inline]] inline void ExchangeLanes(SweepTables& sweep, int i, int gap, const V& a, const V& b,
                                                 const V& m) {
  std::int16_t* const ranks = sweep.ranks;
  std::int16_t* const lines = sweep.lines;
  const V aNew = (a & ~m) | (b & m);
  const V bNew = (b & ~m) | (a & m);
  std::memcpy(ranks + i, &aNew, sizeof aNew);
  std::memcpy(ranks + i + gap, &bNew, sizeof bNew);
  V la;
  V lb;
  std::memcpy(&la, lines + i, sizeof la);
  std::memcpy(&lb, lines + i + gap, sizeof lb);
  const V laNew = (la & ~m) | (lb & m);
  const V lbNew = (lb & ~m) | (la & m);
  std::memcpy(lines + i, &laNew, sizeof laNew);
  std::memcpy(lines + i + gap, &lbNew, sizeof lbNew);
}

// Returns true when the comparison at i and i + gap, as the comb sort
// makes it, exchanges the two lines, after exchanging them.
template <Ranked Which, bool Ascending>
[[gnu::always_inline]] inline bool ExchangeAt(SweepTables& sweep, int i, int gap) {
  std::int16_t* const ranks = sweep.ranks;
  std::int16_t* const lines = sweep.lines;
  constexpr int after = Ascending ? 1 : -1;  // the result that exchanges
  const std::int16_t rx = ranks[i];
  const std::int16_t ry = ranks[i + gap];
  bool exchange;
  if (Which == Ranked::kAll || (rx < kFirstUnranked && ry < kFirstUnranked))
    exchange = Ascending ? rx > ry : rx < ry;
  else if (Which == Ranked::kSome)
    exchange = CompareLoose(rx, ry, lines[i], lines[i + gap]) == after;
  else
    exchange = VnCompareKeys(ReadyKeys[lines[i]], ReadyKeys[lines[i + gap]], static_cast<unsigned>(gCaseMode),
                             gCompound) == after;
  if (exchange) {
    ranks[i] = ry;
    ranks[i + gap] = rx;
    std::swap(lines[i], lines[i + gap]);
    if (i % 16 == 0) Spin();
  }
  return exchange;
}

// Returns true when a comparison of a group of lanes at i and i + gap
// exchanged, the gap no less than the lanes and a and b their ranks:
// makes those of two ranked lines out of order, set in byRank, at once,
// and each with a line without a rank, set in looseBits, by its keys.  No
// comparison of the group reads a place another writes, so any order of
// them is the order of one after another.  The masks hold PerLane bits
// for each lane.
template <Ranked Which, bool Ascending, int PerLane, typename V>
[[gnu::always_inline]] inline bool ExchangeGroup(SweepTables& sweep, int i, int gap, const V& a, const V& b,
                                                 const V& byRank, unsigned rankBits, unsigned looseBits) {
  bool swapped = false;
  if (rankBits != 0) {
    ExchangeLanes(sweep, i, gap, a, b, byRank);
    if (i % 16 == 0 && (rankBits & 1) != 0) Spin();
    swapped = true;
  }
  while (looseBits != 0) {
    swapped |= ExchangeAt<Which, Ascending>(sweep, i + std::countr_zero(looseBits) / PerLane, gap);
    for (int bit = 0; bit < PerLane; ++bit) looseBits &= looseBits - 1;
  }
  return swapped;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen lanes of 16 bits, where the processor has them (AVX2).
constexpr int kWideLanes = 16;
using Wide = std::int16_t __attribute__((vector_size(kWideLanes * sizeof(std::int16_t))));
using WideBytes = char __attribute__((vector_size(kWideLanes * sizeof(std::int16_t))));

[[gnu::target("avx2"), gnu::always_inline]] inline Wide LoadWide(const std::int16_t* from) {
  Wide v;
  std::memcpy(&v, from, sizeof v);
  return v;
}
// Returns two bits for each lane of v, a comparison's result.
[[gnu::target("avx2"), gnu::always_inline]] inline unsigned WideBits(Wide v) {
  return static_cast<unsigned>(__builtin_ia32_pmovmskb256(reinterpret_cast<WideBytes>(v)));
}

// Returns the place the eight-at-once sweep goes on from, after the sweep
// at a gap of sixteen or more up to there, sixteen comparisons at once by
// the same rules as eight at once; sets swapped when one of them
// exchanged.
template <Ranked Which, bool Ascending>
[[gnu::target("avx2"), gnu::noinline]] int SweepWide(SweepTables& sweep, int gap, int end, bool& swapped) {
  const std::int16_t* const ranks = sweep.ranks;
  const Wide lastRank = static_cast<std::int16_t>(kFirstUnranked - 1) - Wide{};
  int i = 0;
  for (; i + kWideLanes <= end; i += kWideLanes) {
    const Wide a = LoadWide(ranks + i);
    const Wide b = LoadWide(ranks + i + gap);
    const Wide m = Ascending ? a > b : a < b;  // all ones where the pair is exchanged by rank
    const unsigned bits = Which == Ranked::kAll ? WideBits(m) : WideBits(m | (Ascending ? b > lastRank : a > lastRank));
    if (bits == 0) continue;
    if (Which == Ranked::kAll) {
      swapped |= ExchangeGroup<Which, Ascending, 2>(sweep, i, gap, a, b, m, bits, 0);
      continue;
    }
    const Wide loose = (a > lastRank) | (b > lastRank);
    const Wide byRank = m & ~loose;
    swapped |= ExchangeGroup<Which, Ascending, 2>(sweep, i, gap, a, b, byRank, WideBits(byRank), WideBits(loose));
  }
  return i;
}

// Whether this processor has the lanes for SweepWide.
const bool gWideLanes = HasAvx2();
#endif

// The first and the last place where a sweep at a gap of one exchanged.
struct Exchanged {
  int first;
  int last;
};

// Returns where the sweep at a gap of one over count lines exchanged,
// {count, -1} for nowhere, after the sweep; before is where the sweep
// before it exchanged, when that one was at a gap of one too, and
// {0, count} for the first sweep at a gap of one.  The comparisons of the
// sweep before left the lines in place before its first exchange and
// behind its last: there this sweep meets the very same pairs again, which
// it leaves as they are.  So it begins just before that first exchange,
// and ends once it is behind that last one with a comparison that left
// its second line in place.
template <Ranked Which, bool Ascending>
[[gnu::always_inline]] inline Exchanged SweepOne(SweepTables& sweep, int count, Exchanged before) {
  const std::int16_t* const ranks = sweep.ranks;
  const Lanes lastRank = static_cast<std::int16_t>(kFirstUnranked - 1) - Lanes{};
  const int end = count - 1;
  Exchanged now{count, -1};
  bool moved = false;  // the comparison before exchanged
  auto compare = [&](int i) {
    moved = ExchangeAt<Which, Ascending>(sweep, i, 1);
    if (moved) {
      now.first = std::min(now.first, i);
      now.last = i;
    }
  };
  int i = std::max(0, before.first - 1) / kLanes * kLanes;
  while (Which != Ranked::kNone && i + kLanes <= end && (i <= before.last || moved)) {
    const Lanes a = LoadLanes(ranks + i);
    const Lanes b = LoadLanes(ranks + i + 1);
    const Lanes m = Ascending ? a > b : a < b;
    const unsigned bits = LaneBits(Which == Ranked::kAll ? m : m | (Ascending ? b > lastRank : a > lastRank));
    if (bits == 0)
      moved = false;
    else
      for (int l = std::countr_zero(bits); l < kLanes; ++l) compare(i + l);
    i += kLanes;
  }
  for (; i < end && (i <= before.last || moved); ++i) compare(i);
  return now;
}

template <Ranked Which, bool Ascending>
[[gnu::noinline, gnu::flatten]] void CombSortRanks(int count) {
  constexpr bool AllRanked = Which == Ranked::kAll;
  // Held in a local: as far as the compiler knows, a spinner frame could
  // move the tables.
  SweepTables& sweep = gStage->sweep;
  const std::int16_t* const ranks = sweep.ranks;
  const Lanes lastRank = static_cast<std::int16_t>(kFirstUnranked - 1) - Lanes{};
  int gap = count;
  bool swapped;
  Exchanged atOne{0, count};  // where the last sweep at a gap of one exchanged
  do {
    gap = NextGap(gap);
    if (gap == 1) {
      atOne = SweepOne<Which, Ascending>(sweep, count, atOne);
      swapped = atOne.last >= 0;
      continue;
    }
    swapped = false;
    const int end = count - gap;
    int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (Which != Ranked::kNone && gap >= kWideLanes && gWideLanes) i = SweepWide<Which, Ascending>(sweep, gap, end, swapped);
#endif
    while (Which != Ranked::kNone && i + kLanes <= end) {
      const Lanes a = LoadLanes(ranks + i);
      const Lanes b = LoadLanes(ranks + i + gap);
      const Lanes m = Ascending ? a > b : a < b;  // all ones where the pair is exchanged by rank
      // A line without a rank is above every rank, so ascending only the
      // second line needs the test.
      const unsigned bits = LaneBits(AllRanked ? m : m | (Ascending ? b > lastRank : a > lastRank));
      if (bits != 0 && gap >= kLanes) {
        const Lanes loose = AllRanked ? Lanes{} : (a > lastRank) | (b > lastRank);
        const Lanes byRank = m & ~loose;
        swapped |= ExchangeGroup<Which, Ascending, 1>(sweep, i, gap, a, b, byRank, LaneBits(byRank), LaneBits(loose));
      }
      if (bits != 0 && gap < kLanes)
        for (int l = std::countr_zero(bits); l < kLanes; ++l) swapped |= ExchangeAt<Which, Ascending>(sweep, i + l, gap);
      i += kLanes;
    }
    for (; i < end; ++i) swapped |= ExchangeAt<Which, Ascending>(sweep, i, gap);
  } while (swapped || gap != 1);
}

// Returns the comparison of lines x and y of the pass: by rank when both
// have one, otherwise by their keys.  Kept out of line, so that the comb
// sort's own call of the comparison stays the one that is inlined.
[[gnu::noinline]] int CompareLines(int x, int y) {
  const int rx = LineRanks[x];
  const int ry = LineRanks[y];
  if (rx != kUnranked && ry != kUnranked) return (rx > ry) - (rx < ry);
  return CompareUnranked(x, y);
}

// Returns true after setting below to the number of ranked lines that go
// before line, one whose key was dropped: the ranked lines below its run,
// and those of its run that compare below it, which must be the first of
// its run.  False when a ranked line of its run compares equal to it, or
// below it behind one that compares above.
[[gnu::always_inline]] inline bool PlaceAmongRanked(int line, std::int32_t& below) {
  const KeyRun run = DroppedRun[line];
  below = RankedBelow[run.first];
  bool above = false;  // a ranked line of the run above it met
  for (int j = run.first; j <= run.last; ++j) {
    const int other = KeyOrder[j];
    if (LineRanks[other] == kUnranked) continue;  // compared once both are placed
    const int c = CompareLines(other, line);
    if (c == 0 || (c < 0 && above)) return false;
    above = c > 0;
    below += c < 0 ? 1 : 0;
  }
  return true;
}

// Lines without a rank beyond which checking them costs more than the
// sweeps of the comb sort: those without a key are compared with every
// other line, those whose key was dropped with the run of keys around it.
constexpr int kMostUnrankedChecked = 64;
constexpr int kMostKeylessChecked = 3;

// The lines without a rank, and how many ranked lines go before each.
struct UnrankedLine {
  std::int32_t line;
  std::int32_t below;
};
UnrankedLine UnrankedLines[kMostUnrankedChecked];
// Returns true when line, one without a rank, is a copy of original.
bool CopyOfLine(int line, int original) {
  return LineRanks[line] == kUnranked && gStage->order.copyOf[line] == original;
}

// Returns true after putting into lines, in ascending order, the count
// lines of a pass that are strictly ordered by the comparison but for
// copies: the ranked lines in rank order (the same rank only for copies),
// each unranked one inserted among them, and its copies behind it.  A
// line whose key was dropped goes among the ranked lines of its run as
// the comparisons with them say, a line without a key where a binary
// search puts it.  Every pair of lines that are no copies is shown to
// compare as its places say:
// - two ranked lines by their ranks;
// - a line without a key, by comparing it with every other line;
// - a line whose key was dropped, with a line in the run of keys that
//   share its shortest risk span, by comparing the two (those below it
//   first, then those above);
// - with a ranked line outside that run, by their keys: the ranked line's
//   risks are clear against it and its own do not reach that far, so the
//   keys order the two as the comparison does, and the ranked lines before
//   it must be those whose keys are below the run and some within;
// - with another dropped line, when neither lies in the other's run, by
//   their keys for the same reason.
// A copy sorts with the line it copies.  When every pair of lines compares
// as its places say, the order is total but for copies, and every order in
// which each line is in order with its neighbour prints the same: the
// order the comb sort ends in prints so.  Returns false when a pair
// compares otherwise (equal, or against its places), or when the lines
// without a rank are too many to check.
bool OrderAroundUnranked(int count, int ranked, std::int16_t* lines) {
  if (!gRunsNoted) return false;
  OrderTables& order = gStage->order;
  UnrankedLine* const unranked = UnrankedLines;
  int unrankedCount = 0;
  int keyless = 0;
  long comparisons = 0;
  auto add = [&](int line, long cost) {
    if (unrankedCount == kMostUnrankedChecked) return false;
    comparisons += cost;
    order.copyOf[line] = -1;
    order.firstCopy[line] = -1;
    unranked[unrankedCount++] = UnrankedLine{line, 0};
    return true;
  };
  auto noteCopy = [&](int line, int original) {
    order.copyOf[line] = static_cast<std::int16_t>(original);
    order.nextCopy[line] = order.firstCopy[original];
    order.firstCopy[original] = static_cast<std::int16_t>(line);
  };
  // Those with keys first, in key order: copies have the same key, so the
  // copies of a dropped line follow it there.  The others, when there are
  // any, are those without a key.
  const int withKeys = gDroppedCount;
  std::copy(DroppedLines, DroppedLines + withKeys, order.allUnranked);
  int all = withKeys;
  if (count - ranked > withKeys)
    for (int line = 0; line < count; ++line)
      if (LineRanks[line] == kUnranked && KeyPlace[line] < 0) order.allUnranked[all++] = static_cast<std::int16_t>(line);
  for (int u = 0; u < withKeys; ++u) {
    const int line = order.allUnranked[u];
    const int before = u > 0 ? order.allUnranked[u - 1] : -1;
    if (before >= 0 && KeyPlace[before] == KeyPlace[line] - 1 && Copies(before, line))
      noteCopy(line, order.copyOf[before] >= 0 ? order.copyOf[before] : before);
    else if (!add(line, DroppedRun[line].last - DroppedRun[line].first + 1))
      return false;
  }
  const int keyed = unrankedCount;
  for (int a = withKeys; a < all; ++a) {
    const int line = order.allUnranked[a];
    int original = -1;
    for (int u = keyed; u < unrankedCount && original < 0; ++u)
      if (Copies(unranked[u].line, line)) original = unranked[u].line;
    if (original >= 0)
      noteCopy(line, original);
    else if (++keyless > kMostKeylessChecked || !add(line, count))
      return false;
  }
  if (comparisons > 4 * static_cast<long>(count)) return false;
  // Where each goes among the ranked lines.  A dropped line goes behind
  // the ranked lines below its run and those of its run below it, which
  // must be the first of its run: it is compared with each of them, the
  // lines of the shortest runs first, so that a pass which is not strictly
  // ordered is found out cheaply.
  auto runLength = [](const UnrankedLine& x) { return DroppedRun[x.line].last - DroppedRun[x.line].first; };
  std::sort(unranked, unranked + keyed,
            [&](const UnrankedLine& x, const UnrankedLine& y) { return runLength(x) < runLength(y); });
  for (int u = 0; u < keyed; ++u)
    if (!PlaceAmongRanked(unranked[u].line, unranked[u].below)) return false;
  for (int k = 0; k < ranked; ++k) lines[k] = static_cast<std::int16_t>(SortKeys[k].line);
  for (int u = keyed; u < unrankedCount; ++u) {
    int lo = 0;
    int hi = ranked;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (CompareLines(lines[mid], unranked[u].line) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    unranked[u].below = lo;
  }
  // Their order among themselves where they go to the same place.
  auto before = [](const UnrankedLine& x, const UnrankedLine& y) {
    return x.below != y.below ? x.below < y.below : CompareLines(x.line, y.line) < 0;
  };
  for (int u = 1; u < unrankedCount; ++u)
    for (int v = u; v > 0 && before(unranked[v], unranked[v - 1]); --v) std::swap(unranked[v], unranked[v - 1]);
  // The ranked lines move up behind the unranked ones that go before
  // them, and the copies behind the lines they copy, from the top down.
  int to = count;
  for (int u = unrankedCount - 1, k = ranked - 1;; --u) {
    const int below = u >= 0 ? unranked[u].below : 0;
    for (; k >= below; --k) lines[--to] = lines[k];
    if (u < 0) break;
    for (int copy = order.firstCopy[unranked[u].line]; copy >= 0; copy = order.nextCopy[copy])
      lines[--to] = static_cast<std::int16_t>(copy);
    lines[--to] = static_cast<std::int16_t>(unranked[u].line);
  }
  for (int k = 0; k < count; ++k) order.place[lines[k]] = static_cast<std::int16_t>(k);
  auto inOrder = [&](int x, int y) {  // x compares with y as their places say
    return CompareLines(x, y) == (order.place[x] < order.place[y] ? -1 : 1);
  };
  // The lines whose keys were dropped first, against the unranked lines of
  // their runs: those without a key cost a comparison with every line.
  for (int u = 0; u < unrankedCount; ++u) {
    const int line = unranked[u].line;
    if (KeyPlace[line] < 0) continue;
    const KeyRun run = DroppedRun[line];
    for (int j = run.first; j <= run.last; ++j) {
      const int other = KeyOrder[j];
      if (LineRanks[other] == kUnranked && other != line && !CopyOfLine(other, line) && !inOrder(other, line))
        return false;
    }
    for (int v = u + 1; v < unrankedCount; ++v) {
      const int other = unranked[v].line;
      const int place = KeyPlace[other];
      if (place < 0 || (run.first <= place && place <= run.last)) continue;
      const KeyRun otherRun = DroppedRun[other];
      if (otherRun.first <= KeyPlace[line] && KeyPlace[line] <= otherRun.last) continue;
      if ((order.place[line] < order.place[other]) != (KeyPlace[line] < place)) return false;
    }
  }
  for (int u = 0; u < unrankedCount; ++u) {
    const int line = unranked[u].line;
    if (KeyPlace[line] >= 0) continue;
    for (int k = 0; k < count; ++k)
      if (lines[k] != line && !CopyOfLine(lines[k], line) && !inOrder(lines[k], line)) return false;
  }
  return true;
}

// Returns how many lines of the pass have ranks, after giving ranks to
// lines whose keys were dropped where each compares with every other line
// as one place among the ranked lines says, the ranked lines keeping their
// order: then the sweeps compare them by rank too.  The others (lines in a
// cycle of the comparison, and those past the budget) stay without a rank;
// their bounds (BoundsOf) take the placed lines in.  ranked lines have
// ranks, and the keys SortKeys[0..ranked) in rank order.
//
// A dropped line goes where it compares with the ranked lines of its run
// (PlaceAmongRanked), between two ranks; a line with the key text of the
// one before it goes where that one does, with its rank.  Those placed
// between the same two ranks are ordered by the comparison.  With a
// ranked line outside its run a placed line compares as its place says
// (OrderAroundUnranked); with another placed line it must too, which
// needs looking at only where the two lie between the same ranks or their
// runs overlap: otherwise the first run ends before the second begins, and
// the first line's key, and its place, are below the second's.  Both lines
// of a pair that does not compare as placed stay without a rank; the order
// of the rest is that of them all.
int RankDroppedLines(int ranked) {
  if (!gRunsNoted || ranked == 0) return ranked;
  auto splitsRank = [ranked](int below) {
    return below > 0 && below < ranked && LineRanks[SortKeys[below - 1].line] == LineRanks[SortKeys[below].line];
  };
  // A line whose key is dropped costs the sweeps a call in most groups of
  // lanes it meets: placing it is worth comparing it with a few keys of
  // its run.
  long budget = kPlacingPerLine * static_cast<long>(gDroppedCount);
  int placed = 0;
  std::int16_t heads[kMostPlaced];
  int headCount = 0;
  bool previousPlaced = false;
  for (int d = 0; d < gDroppedCount && placed < kMostPlaced; ++d) {
    const int line = DroppedLines[d];
    if (d > 0 && KeyPlace[DroppedLines[d - 1]] == KeyPlace[line] - 1 && LinesShareKeyText(DroppedLines[d - 1], line)) {
      if (previousPlaced) {
        PlacedLines[placed] = PlacedLines[placed - 1];
        PlacedLines[placed++].line = static_cast<std::int16_t>(line);
      }
      continue;
    }
    const long cost = DroppedRun[line].last - DroppedRun[line].first + 1;
    previousPlaced = false;
    if (cost > budget) continue;
    budget -= cost;
    std::int32_t below = 0;
    previousPlaced = PlaceAmongRanked(line, below) && !splitsRank(below);
    if (!previousPlaced) continue;
    heads[headCount++] = static_cast<std::int16_t>(placed);
    PlacedLines[placed] = PlacedLine{static_cast<std::int16_t>(line), static_cast<std::int16_t>(placed),
                                     static_cast<std::int16_t>(below), true};
    ++placed;
  }
  gPlacedCount = placed;
  auto before = [](const PlacedLine& x, const PlacedLine& y) {
    return x.below != y.below ? x.below < y.below : CompareLines(x.line, y.line) < 0;
  };
  for (int u = 1; u < headCount; ++u)
    for (int v = u; v > 0 && before(PlacedLines[heads[v]], PlacedLines[heads[v - 1]]); --v)
      std::swap(heads[v], heads[v - 1]);
  for (int u = 0; u < headCount; ++u) {
    PlacedLine& x = PlacedLines[heads[u]];
    const KeyRun xRun = DroppedRun[x.line];
    for (int v = u + 1; x.kept && v < headCount; ++v) {
      PlacedLine& y = PlacedLines[heads[v]];
      const KeyRun yRun = DroppedRun[y.line];
      if (!y.kept || (x.below != y.below && (xRun.last < yRun.first || yRun.last < xRun.first))) continue;
      const bool related = InDroppedRun(x.line, KeyPlace[y.line]) || InDroppedRun(y.line, KeyPlace[x.line]);
      if (related ? CompareLines(x.line, y.line) < 0 : KeyPlace[x.line] < KeyPlace[y.line]) continue;
      x.kept = false;
      y.kept = false;
    }
  }
  // The new ranks: the ranks of a pass are one after another from 0, so a
  // ranked line moves up by the placed lines before it, and a placed line
  // takes the rank after the line before it.
  int offset = 0;
  int k = 0;
  int last = -1;  // the new rank of the line before
  auto moveUpTo = [&](int end) {  // the ranked lines before end move up by offset
    for (; k < end; ++k) LineRanks[SortKeys[k].line] = static_cast<std::int16_t>(LineRanks[SortKeys[k].line] + offset);
  };
  for (int u = 0; u < headCount; ++u) {
    const PlacedLine& head = PlacedLines[heads[u]];
    if (!head.kept) continue;
    if (k < head.below) {
      moveUpTo(head.below);
      last = LineRanks[SortKeys[k - 1].line];
    }
    LineRanks[head.line] = static_cast<std::int16_t>(++last);
    ++offset;
  }
  if (offset > 0) moveUpTo(ranked);
  int now = ranked;
  for (int p = 0; p < placed; ++p) {
    PlacedLine& line = PlacedLines[p];
    line.kept = PlacedLines[line.first].kept;
    if (!line.kept) continue;
    LineRanks[line.line] = LineRanks[PlacedLines[line.first].line];
    ++now;
  }
  return now;
}

// Returns nothing; gives each of the count lines of the pass without a
// rank its bounds and their number in sweep.ranks; ranked lines have the
// keys SortKeys[0..ranked).
void NoteBounds(SweepTables& sweep, int count, int ranked) {
  static_assert(LINE_TABLE_SLOTS % kLanes == 0, "the lanes read no further than the table");
  const Lanes unranked = kUnranked - Lanes{};
  int loose = 0;
  for (int i = 0; i < count; i += kLanes) {
    unsigned bits = LaneBits(LoadLanes(LineRanks + i) == unranked);
    if (count - i < kLanes) bits &= (1u << (count - i)) - 1;
    for (; bits != 0; bits &= bits - 1) {
      const int line = i + std::countr_zero(bits);
      sweep.bounds[loose] = BoundsOf(line, ranked);
      sweep.loose[loose] = static_cast<std::int16_t>(line);
      sweep.ranks[line] = static_cast<std::int16_t>(kFirstUnranked + loose++);
    }
  }
  NoteSameKeys(sweep, loose);
}

}  // namespace

const std::int16_t* CombSort(int count, bool keysAreLines) {
  PlaceTables(count);
  gKeysAreLines = keysAreLines;
  const LineRanking ranking = RankLines(count);
  std::int16_t* const lines = BeginStage(gStage->order).lines;
  // Lines ordered strictly by the comparison have one order in which every
  // line is in order with its neighbour, the one the comb sort ends in;
  // it is reached without the sweeps when no spinner frame depends on them.
  bool ordered = false;
  if (ranking.distinct && !gProgress) {
    if (ranking.ranked == count) {
      for (int k = 0; k < count; ++k) lines[k] = static_cast<std::int16_t>(SortKeys[k].line);
      ordered = true;
    } else {
      ordered = OrderAroundUnranked(count, ranking.ranked, lines);
    }
    if (ordered && !gAscending) std::reverse(lines, lines + count);
  }
  if (!ordered) {
    const int ranked = ranking.ranked < count ? RankDroppedLines(ranking.ranked) : count;
    SweepTables& sweep = BeginStage(gStage->sweep);
    std::copy_n(LineRanks, count, sweep.ranks);
    int i = 0;
    for (Lanes numbers{0, 1, 2, 3, 4, 5, 6, 7}; i + kLanes <= count; i += kLanes, numbers += kLanes)
      std::memcpy(sweep.lines + i, &numbers, sizeof numbers);
    for (; i < count; ++i) sweep.lines[i] = static_cast<std::int16_t>(i);
    const Ranked which = ranked == count ? Ranked::kAll : ranked == 0 ? Ranked::kNone : Ranked::kSome;
    if (which == Ranked::kSome) NoteBounds(sweep, count, ranking.ranked);
    if (gAscending)
      which == Ranked::kAll    ? CombSortRanks<Ranked::kAll, true>(count)
      : which == Ranked::kSome ? CombSortRanks<Ranked::kSome, true>(count)
                               : CombSortRanks<Ranked::kNone, true>(count);
    else
      which == Ranked::kAll    ? CombSortRanks<Ranked::kAll, false>(count)
      : which == Ranked::kSome ? CombSortRanks<Ranked::kSome, false>(count)
                               : CombSortRanks<Ranked::kNone, false>(count);
  }
  return ordered ? lines : gStage->sweep.lines;
}

int NextGap(int gap) {
  // Integers only: a double quotient gap / 1.3 would give 10 for 13.
  gap = (10 * gap - 1) / 13;
  return gap < 1 ? 1 : gap;
}

bool ReleaseSortKeys() {
  if (gKeyBlock == nullptr) return false;
  std::free(gKeyBlock);
  gKeyBlock = nullptr;
  gKeyCapacity = 0;
  return true;
}
