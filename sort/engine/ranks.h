// The ranks of the lines of a pass, found by sorting their sort keys:
// each line with a sort key that is kept gets the number of distinct sort
// keys below its own, and two ranked lines compare as their ranks do.
#ifndef SORT_ENGINE_RANKS_H
#define SORT_ENGINE_RANKS_H

#include "sort/engine/state.h"

namespace engine {

struct LineRanking {
  int ranked;  // lines with a rank
  // No two of them with the same rank unless they are copies, lines that
  // print the same: their order among themselves shows in nothing.
  bool distinct;
  // Every line with a rank of its own: the line of the k-th sorted key
  // has rank k.
  bool ownRanks;
};

// Returns how many of the count lines of pass have ranks, with lineRanks
// set for every line and sortKeys[0..ranked) in rank order.  Needs a
// block for the sort keys (Storage::KeyBlock); without one no line is
// ranked.  Lines without a rank have their key texts made ready for the
// comparison, or are made ready as they are first compared.
LineRanking RankLines(State& pass, int count);

}  // namespace engine

#endif  // SORT_ENGINE_RANKS_H
