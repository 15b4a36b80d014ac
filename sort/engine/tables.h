// The tables of the sort of a pass, their layout and the limits they set.
// One Tables serves every pass of the process (Storage, state.h); the
// tables that only one stage of a pass uses share their pages.
#ifndef SORT_ENGINE_TABLES_H
#define SORT_ENGINE_TABLES_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "sort/engine/simd.h"
#include "sort/lines.h"
#include "sort/memory/huge_block.h"
#include "viet/internal/compare.h"
#include "viet/internal/sortkey.h"

namespace engine {

// Ranks: the lines of a pass whose keys have sort keys (VnSortKey, or the
// key of the compound order under the compound flag) are ordered once by
// those, and each gets the number of distinct sort keys below its own.
// Two ranked lines then compare as their ranks do, exactly as the
// comparison compares them.
constexpr std::int16_t kUnranked = INT16_MAX;  // above every rank
static_assert(LINE_TABLE_SLOTS < kUnranked, "a rank fits sixteen bits");

// A line's sort key in the key block.  Small, for the sort that moves
// them, and for the pages they take: a pass's keys fit in 4 GiB (see
// RankLines), and the eight bytes that decide most orders (Head) are read
// from the block where they are wanted.
//
// Most keys are decided by their first bytes, so a key is built first only
// in part (viet_sortkey::BuildSortKeyPart), and built on where the sort
// finds it alike with a neighbour as far as it goes.  Once sorted, every
// part differs from its neighbours before its end, and so orders as its
// whole key would; a key found to have none while it is built on is dead,
// and leaves the sort.
enum KeyState : std::uint8_t { kWhole, kPart, kDead };
struct SortKeyRef {
  std::uint32_t offset;
  std::uint32_t length;
  std::uint32_t firstRisk;  // the key's risks in the risks of the pass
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
static_assert(LINE_TABLE_SLOTS <= 0x10000, "a line's number in a pass fits 16 bits");

// The risks of the pass's sort keys: places where a key may be out of
// order against a key next to it in the sorted order (viet_sortkey::Risk).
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
// beside each key's place in sortKeys, and then each run of keys that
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
  // For a key that does not, its first risk not found clear: the ones
  // before it are clear against every key, the ones from it on may not be.
  std::uint8_t unclearFrom[LINE_TABLE_SLOTS];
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
  // The ranks and the line numbers the comb sort moves (Sweeps).
  alignas(32) std::int16_t ranks[LINE_TABLE_SLOTS];
  alignas(32) std::int16_t lines[LINE_TABLE_SLOTS];
  RankBounds bounds[LINE_TABLE_SLOTS];  // of the lines without a rank
  std::int16_t loose[LINE_TABLE_SLOTS];  // the line of each bounds
  // Where the ranks alone are swept (rank_sweeps.h), the first line of
  // each rank; where copies of it share the rank, the last of them, and
  // behind each copy the one before it, or -1.
  std::int16_t lineOf[LINE_TABLE_SLOTS];
  std::int16_t firstCopy[LINE_TABLE_SLOTS];
  std::int16_t nextCopy[LINE_TABLE_SLOTS];
  bool copies;  // some lines share a rank: firstCopy holds them
  // The spinner frames of the sweep in hand, drawn once it ends: nothing
  // else is written while it runs.
  int frames;
};
struct OrderTables {
  // The order put together without the sweeps (OrderWithoutSweeps,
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
// when they fit there (Storage).  Otherwise, and in a process that cannot
// map the block, they stay in the storage itself.
struct Tables {
  SortKeyRef keyRefs[2][LINE_TABLE_SLOTS];  // sortKeys and spareKeys
  StageTables stage;
  viet_sortkey::Risk risks[kRiskRoom];
  viet_compare::PreparedText preparedTexts[LINE_TABLE_SLOTS];
  KeyRun droppedRun[LINE_TABLE_SLOTS];  // by line
  alignas(32) std::int16_t lineRanks[LINE_TABLE_SLOTS];
  std::int16_t preparedAt[LINE_TABLE_SLOTS];
  std::uint16_t keyOrder[LINE_TABLE_SLOTS];  // the line of each key, in key order
  // Where a line's key stands in that order; -1 for a line without a key,
  // and for every line of a pass that drops none.
  std::int16_t keyPlace[LINE_TABLE_SLOTS];
  std::int16_t rankedBelow[LINE_TABLE_SLOTS + 1];  // keys kept before each place
  std::uint16_t droppedLines[LINE_TABLE_SLOTS];  // the lines whose keys were dropped, in key order
};
static_assert(sizeof(Tables) <= kHugeFront, "the tables fit the front of the huge block");

// Returns the head of key behind its first depth bytes, no more than it
// has.
inline std::uint64_t HeadOf(const std::uint8_t* block, const SortKeyRef& key, std::size_t depth) {
  return Head(block + key.offset + depth, key.length - depth);
}

// Returns tables, a member of the stage tables, after beginning its lifetime (and
// so ending that of the others); what it holds is not yet known.
template <typename T>
T& BeginStage(T& tables) {
  static_assert(std::is_trivial_v<T>);
  return *::new (static_cast<void*>(&tables)) T;
}

// The dropped lines given ranks among the ranked ones before the sweeps
// (RankDroppedLines), at most kMostPlaced of a pass.
constexpr int kMostPlaced = 128;
constexpr long kPlacingPerLine = 8;  // keys of runs compared, for each dropped line
struct PlacedLine {
  std::int16_t line;
  std::int16_t first;  // the first placed line with its key text
  std::int16_t below;  // the ranked lines (sortKeys) before it
  bool kept;           // still placed after the checks
};

// The answers of the comparisons of unranked lines by their keys in the
// pass, by the pair of lines; stamped with the pass that gave them.  A
// thousand of them hold the pairs the late sweeps meet again, in two pages.
struct ComparedPair {
  std::uint32_t pair;
  std::int8_t result;
  std::uint16_t stamp;
};
constexpr int kComparedBits = 10;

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

}  // namespace engine

#endif  // SORT_ENGINE_TABLES_H
