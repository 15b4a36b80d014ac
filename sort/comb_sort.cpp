#include "sort/comb_sort.h"

#include "sort/engine/placing.h"
#include "sort/engine/ranks.h"
#include "sort/engine/state.h"
#include "sort/engine/sweeps.h"
#include "sort/options.h"

int NextGap(int gap) {
  // Integers only: a double quotient gap / 1.3 would give 10 for 13.
  gap = (10 * gap - 1) / 13;
  return gap < 1 ? 1 : gap;
}

// Comb sort of slots 0 to count - 1.  Only a comparison result of 1 (or -1
// when descending) exchanges, so two lines whose keys compare equal are
// never exchanged with each other: when all keys are equal, nothing moves.
// The sort is not stable beyond that; a wide gap can carry a line past
// others equal to it.
//
// The lines are ranked by their sort keys first (sort/engine/ranks.h),
// and a sweep compares two ranked lines by their ranks, which order them
// exactly as their key texts do, and any other pair as the key texts
// themselves order it (sort/engine/sweeps.h): the exchanges, and the
// spinner frames they draw, are those of comparing every pair by its key
// texts.
const std::int16_t* CombSort(engine::Storage& storage, int count, const KeyText* keyTexts, bool keysAreLines) {
  engine::State pass(storage, count, keyTexts, keysAreLines);
  const engine::LineRanking ranking = engine::RankLines(pass, count);
  // Lines ordered strictly by the comparison have one order in which every
  // line is in order with its neighbour, the one the comb sort ends in;
  // it is reached without the sweeps when no spinner frame depends on them.
  if (ranking.distinct && !gProgress) {
    if (const std::int16_t* order = engine::OrderWithoutSweeps(pass, ranking)) return order;
  }
  engine::Sweeps sweeps(pass, ranking);
  int gap = count;
  bool swapped;
  do {
    gap = NextGap(gap);
    swapped = sweeps.Sweep(gap);
  } while (swapped || gap != 1);
  return sweeps.Order();
}
