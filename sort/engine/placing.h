// The lines of a pass that have no rank, put in their places: the order of
// a whole pass put together without the sweeps where the comparison orders
// its lines strictly, the dropped lines given ranks before the sweeps where
// they compare as one place says, and the bounds of the others.
#ifndef SORT_ENGINE_PLACING_H
#define SORT_ENGINE_PLACING_H

#include <cstdint>

#include "sort/engine/ranks.h"
#include "sort/engine/state.h"

namespace engine {

// Returns the order the comb sort ends in for the count lines of pass,
// the line for each place, when it is put together without the sweeps:
// the lines are strictly ordered by the comparison but for copies
// (OrderAroundUnranked), so that there is one order in which each line is
// in order with its neighbour.  Null when that is not shown, or costs more
// than the sweeps.  ranking is the pass's (RankLines), which found its
// ranked lines distinct.
const std::int16_t* OrderWithoutSweeps(State& pass, const LineRanking& ranking);

// Returns how many lines of pass have ranks, after giving ranks to
// lines whose keys were dropped where each compares with every other line
// as one place among the ranked lines says, the ranked lines keeping their
// order: then the sweeps compare them by rank too.  The others (lines in a
// cycle of the comparison, those past the budget, and in the compound
// order all of them) stay without a rank;
// their bounds (BoundsOf) take the placed lines in.  ranked lines have
// ranks, and the keys sortKeys[0..ranked) in rank order.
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
int RankDroppedLines(State& pass, int ranked);

// Returns nothing; gives each of the count lines of pass without a rank
// its bounds and their number in sweep.ranks; ranked lines have the keys
// sortKeys[0..ranked).
void NoteBounds(State& pass, SweepTables& sweep, int count, int ranked);

}  // namespace engine

#endif  // SORT_ENGINE_PLACING_H
