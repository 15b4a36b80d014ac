// The sweeps of a pass by its ranks alone: where lines that share a rank
// are copies, which print the same and compare alike with every line, a
// rank stands for its lines, and the sweeps move the ranks alone, the
// lines found from them at the end.  A line without a rank carries the
// number of its bounds above every rank, and a comparison with it is made
// by its bounds or its key, one after another.
//
// A sweep at gap g compares the places i and i + g for i from 0 on, so
// each chain of places g apart (r, r + g, r + 2g, ...) is swept on its own
// as a bubble pass: what the pass carries along a chain is the greatest
// rank met so far on it, and each place is left the smaller of that and
// the rank behind it, the pair exchanged where the carried rank is the
// greater.  So a place's new rank is known from the running maximum of its
// chain, and eight places are swept at once at any gap: below eight the
// maxima of the chains within a group of lanes are taken by shifting the
// lanes by the gap, twice it and four times it, from the last maxima of
// the group before.  The exchanges are the comb sort's, place for place,
// and so are the spinner frames they draw (one for each at a place that
// is a multiple of 16).  Taken where the processor has AVX2.
#ifndef SORT_ENGINE_RANK_SWEEPS_H
#define SORT_ENGINE_RANK_SWEEPS_H

#include <cstdint>

#include "sort/engine/state.h"
#include "sort/engine/tables.h"

namespace engine {

struct Exchanged;

// Returns nothing; writes to places the rank of each of the count lines
// of lineRanks as the sweeps compare them, ascending: turned over for a
// descending sort.  The ranks are 0 to count - 1.
void TakeOwnRanks(const std::int16_t* lineRanks, int count, bool ascending, std::int16_t* places);

// Returns true when the sweep at gap over the count places exchanged a
// pair, after the sweep; atOne is as Sweeps::Sweep takes it (SweepOne in
// sweeps.cpp): where the sweep at a gap of one before it exchanged, and
// becomes where this one did.
bool SweepOwnRanks(std::int16_t* places, int count, int gap, Exchanged& atOne);

// Returns true when the sweep at gap over the lines of pass, some of them
// without a rank, exchanged a pair, after the sweep; atOne as for
// SweepOwnRanks.  The values swept are sweep.ranks, ascending: the ranks,
// copies alike, and for each line without one the number of its bounds
// above kFirstUnranked (NoteBounds); sweep.lineOf holds the line of each
// rank.  Two ranked lines compare by rank, any other pair by its bounds
// or keys (CompareLoose).
bool SweepRanksAndBounds(State& pass, int gap, Exchanged& atOne);

// Returns true when the ranked lines among the count of sweep.ranks (the
// values below kFirstUnranked, below count) that share a rank are copies,
// after writing sweep.lineOf and sweep.nextCopy for them: then the ranks
// can be swept alone, from TakeOwnRanks or beside the bounds of lines
// without a rank.
bool NoteLinesOfRanks(SweepTables& sweep, int count);

// Returns nothing; writes to sweep.lines the line at each of the count
// places swept after NoteLinesOfRanks, the copies of a rank each at one of
// its places.
void LinesOfRanks(SweepTables& sweep, int count);

// Returns nothing; writes to lines the line at each of the count places,
// the line of rank k that of sortKeys[k] (LineRanking::ownRanks).
void LinesOfKeyPlaces(const std::int16_t* places, int count, const SortKeyRef* sortKeys, bool ascending,
                      std::int16_t* lines);

}  // namespace engine

#endif  // SORT_ENGINE_RANK_SWEEPS_H
