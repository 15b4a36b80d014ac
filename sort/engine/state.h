// The engine of the comb sort: the order of a pass's lines found from
// their sort keys, so that most comparisons of the comb sort are of two
// sixteen-bit ranks and the exchanges and spinner frames are still those
// of comparing every pair by its key text.  This header holds what the
// engine keeps: for the life of the process (Storage) and for one pass
// (State).
//
// Words of the engine, each with one meaning:
// - line: a slot of the line table in the pass, 0 up to its count.
// - key text: what of a line the comparison sees, from where its key
//   starts (KeyStart) up to its first NUL (KeyText, sort/lines.h).
// - sort key: the bytes VnSortKey makes of a key text (under the compound
//   flag the key of the compound order, viet/internal/sortkey.h), which
//   compare in byte order as the key texts do, but where a risk comes
//   true; written to the key block.
// - part: a sort key built only as far as a reach in its key text (kPart),
//   and built on when a neighbour is alike as far as it goes; dead when it
//   comes to nothing while it is built on (kDead).
// - cut: a place in a key text with the sort key and the risks made of
//   the text before it (viet_sortkey::Cut), where a key may go on from.
// - risk: a place where a sort key may be out of order against another
//   (viet_sortkey::Risk); its span is what the other must share with it
//   there.
// - run: the sorted keys around one that share a span with it.
// - head: the first eight bytes of a sort key as a number.
// - twin: a line whose key text an earlier line of the pass has; it takes
//   that line's sort key.  copy: a line stored with the same bytes as
//   another, which prints the same.
// - rank: the number of distinct sort keys below a line's own; two ranked
//   lines compare as their ranks do.  unranked: a line without a rank (no
//   sort key, or a dropped one).
// - dropped: a line whose sort key was left out because a risk came true
//   against a neighbour; placed: a dropped line given a rank all the same.
// - bounds: the ranks between which an unranked line has to be compared
//   by its key text; outside them its order is known.
// - prepared text: a key text made ready for the comparison
//   (viet_compare::PreparedText), compared by viet_compare::ComparePrepared.
// - stage: a step of the sort of a pass (building the keys, sorting them,
//   checking their risks, ordering the lines); one stage's tables share
//   pages with the next one's.
#ifndef SORT_ENGINE_STATE_H
#define SORT_ENGINE_STATE_H

#include <cstddef>
#include <cstdint>

#include "sort/engine/tables.h"
#include "sort/lines.h"
#include "viet/internal/compare.h"
#include "viet/internal/sortkey.h"

namespace engine {

// The key texts of the lines of a pass: small, to be copied into the busy
// loops, where it stays in registers.
struct KeyTexts {
  const KeyText* byLine;  // not read when keysAreLines
  bool keysAreLines;      // the key texts are the stored lines

  // Returns the key text of line.
  KeyText operator[](int line) const { return KeyTextOfLine(byLine, line, keysAreLines); }
};

// What the sort keeps for the life of the process: the tables of every
// pass, the block the sort keys are written to, and the answers of the
// comparisons of unranked lines, stamped with the pass that gave them.
// It takes its pages only as far as they are written, in static storage:
// a process has one, made before main starts.
class Storage {
 public:
  constexpr Storage() = default;
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // Returns the tables of every pass of the process, placed by the first
  // call, for a pass of count lines: in the huge block when the lines took
  // it, or when the pass is long enough for the block to cost less than
  // the small pages of the tables; otherwise, and in a process that cannot
  // map the block, in this storage.
  Tables& PlaceTables(int count);

  // Returns the block for the sort keys of a pass, need bytes or more,
  // with its size in capacity: the middle of the huge block when they fit
  // there, or else a block from the heap, kept from pass to pass and grown
  // when a pass needs more, with room for as much again where the heap has
  // it (parts are built on behind the keys, and only what is written is
  // ever touched).  Null, capacity untouched, when the heap has no block
  // of need bytes.  The tables must be placed.
  std::uint8_t* KeyBlock(std::size_t need, std::size_t& capacity);

  // Returns true after giving back the block from the heap that the sort
  // keys took; false when there was none.
  bool ReleaseKeyBlock();

  // Returns the stamp of a new pass for the answers of Compared, after
  // forgetting every answer when the stamps come round again.
  std::uint16_t NewStamp();

  // Returns the answers of the comparisons of unranked lines, by the hash
  // of their pair.
  ComparedPair* Compared() { return compared_; }

 private:
  Tables* tables_ = nullptr;  // placed by the first pass
  std::uint8_t* keyBlock_ = nullptr;
  std::size_t keyCapacity_ = 0;
  std::uint16_t stamp_ = 0;
  ComparedPair compared_[1 << kComparedBits] = {};
  Tables own_{};
};

// What the sort knows of one pass while it puts the pass's lines in order:
// made as the pass is sorted, over once its order is given.  The tables it
// points into are the storage's, and what they hold (the order among it)
// lasts until the next pass is sorted.
struct State {
  // Makes the state of a pass of count lines whose key texts are keyTexts
  // (not read when keysAreLines: they are the stored lines).
  State(Storage& storage, int count, const KeyText* keyTexts, bool keysAreLines);
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Returns the key text of line.
  KeyText KeyTextOf(int line) const { return texts[line]; }

  Storage& storage;
  const int count;
  const KeyTexts texts;
  Tables& tables;

  // The tables of the pass, in tables.
  std::int16_t* const lineRanks;    // the rank of each line, kUnranked for none
  viet_sortkey::Risk* const risks;  // the risks of the sort keys
  // The sort keys of the pass, in input order until they are sorted; the
  // sort moves them between two arrays.
  SortKeyRef* sortKeys;
  SortKeyRef* spareKeys;
  StageTables* const stage;
  // The key texts of the lines made ready for the comparison, and where
  // each line's is (-1 for none yet).  When no line of a pass is ranked,
  // every comparison is one of key texts and all are made ready at once,
  // each line's at its own number; otherwise each is made ready the first
  // time its line is compared by its key text, with a line that has no
  // rank, behind the others, so that the few lines of such a pass take a
  // page or two.
  viet_compare::PreparedText* const preparedTexts;
  std::int16_t* const preparedAt;
  int preparedCount = 0;
  // What the comparisons of unranked lines (CompareUnranked) and the order
  // of the pass (OrderAroundUnranked) need to know of the keys a pass
  // drops: where every key stood among all the keys, and for each dropped
  // one the run of keys that share the shortest span of its risks not
  // found clear (NoteDroppedRuns, risks.cpp).  A dropped line's order
  // against a line outside its run is its key's; inside, it has to be
  // compared.
  std::uint16_t* const keyOrder;
  std::int16_t* const keyPlace;
  std::int16_t* const rankedBelow;
  KeyRun* const droppedRun;
  std::uint16_t* const droppedLines;
  int droppedCount = 0;
  // The runs of a pass are noted within a budget like that of the risk
  // checks; past it, no pair of lines is ordered by its keys without a
  // rank.  None is dropped yet.
  bool runsNoted = true;
  // The answers of the comparisons of unranked lines, and the stamp of
  // this pass's.
  ComparedPair* const compared;
  const std::uint16_t stamp;

  KeyRoom room{};
  // The dropped lines given ranks among the ranked ones before the sweeps
  // (RankDroppedLines).
  PlacedLine placed[kMostPlaced];
  int placedCount = 0;
  // The unranked lines put in order without the sweeps
  // (OrderAroundUnranked).
  UnrankedLine unranked[kMostUnrankedChecked];
};

}  // namespace engine

#endif  // SORT_ENGINE_STATE_H
