// The sweeps of the comb sort over the lines of a pass, each at one gap,
// by ranks where both lines have one and by bounds or keys where not.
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
// the sweep before left in place (SweepOne).  Where the processor has AVX2
// and the lines that share a rank are copies, the ranks alone are swept
// instead (rank_sweeps.h), ascending beside lines without a rank too.
#ifndef SORT_ENGINE_SWEEPS_H
#define SORT_ENGINE_SWEEPS_H

#include <cstdint>

#include "sort/engine/ranks.h"
#include "sort/engine/state.h"

namespace engine {

// The first and the last place where a sweep at a gap of one exchanged.
struct Exchanged {
  int first;
  int last;
};

// The sweeps over the lines of one pass, at the gaps the comb sort takes
// (CombSort, sort/comb_sort.h).
class Sweeps {
 public:
  // Makes the sweeps over the lines of pass, ranked as ranking says: gives
  // the dropped lines that can have them ranks (RankDroppedLines), and
  // the others their bounds (NoteBounds).  The lines start in input order.
  Sweeps(State& pass, const LineRanking& ranking);
  Sweeps(const Sweeps&) = delete;
  Sweeps& operator=(const Sweeps&) = delete;

  // Returns true when the sweep at gap exchanged a pair of lines, after
  // sweeping: comparing, for i from 0 while i + gap < count, the lines at i
  // and i + gap, and exchanging them when the comparison gives 1 (-1 in
  // descending order), with a spinner frame for an exchange at an i that
  // is a multiple of 16.  The sweeps at a gap of one that follow one
  // another leave out the pairs the sweep before left in place.
  bool Sweep(int gap) { return sweep_(pass_, gap, atOne_); }

  // Returns the lines in the order the sweeps have left them, the line
  // for each place.
  const std::int16_t* Order();

 private:
  using SweepFunction = bool (*)(State& pass, int gap, Exchanged& atOne);
  State& pass_;
  SweepFunction sweep_;
  Exchanged atOne_;  // where the last sweep at a gap of one exchanged
  // Whether the ranks alone are swept (rank_sweeps.h), and where the line
  // of each rank is then: that of the sorted key of the rank, or in the
  // sweeps' table of them (NoteLinesOfRanks).
  enum class OwnRanks { kNone, kOfKeys, kInTable };
  OwnRanks ownRanks_ = OwnRanks::kNone;
};

}  // namespace engine

#endif  // SORT_ENGINE_SWEEPS_H
