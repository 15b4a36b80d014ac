// The comparisons of the lines of a pass that the ranks do not answer:
// what two lines have in common, and the comparison of lines of which one
// or both have no rank, by their bounds, their key places or their keys.
// The answers are always those of comparing the key texts (VnCompare).
#ifndef SORT_ENGINE_COMPARE_LINES_H
#define SORT_ENGINE_COMPARE_LINES_H

#include "sort/engine/state.h"

namespace engine {

// Returns true when lines x and y of the pass are stored with the same
// bytes, all of them, and so print the same.
bool Copies(int x, int y);

// Returns true when lines x and y of pass have the same key text, and so
// compare alike with every line.
bool LinesShareKeyText(const State& pass, int x, int y);

// Returns nothing; makes the key texts of the count lines of pass ready
// for the comparison, each at its own number.
void PrepareTexts(State& pass, int count);

// Returns true when the key at place of the sorted keys lies in the run
// of keys that share the shortest span of the risks of line not found
// clear, a line with a key (keyPlace) whose key was dropped; false for a
// line whose key was kept, whose risks are clear.  A dropped line that is placed among the ranked
// ones before the sweeps (RankDroppedLines) keeps its run.
// In line: the comparisons of unranked lines and the bounds ask it for
// every pair they look at.
inline bool InDroppedRun(const State& pass, int line, int place) {
  const int at = pass.keyPlace[line];
  const KeyRun run = pass.droppedRun[line];
  return pass.rankedBelow[at + 1] == pass.rankedBelow[at] && run.first <= place && place <= run.last;
}

// Returns the comparison of lines x and y of pass, one of them or both
// without a rank, rx and ry what they carry in the sweeps: by the bounds of
// the one without where the other is ranked outside them, otherwise by
// their keys.  Out of line, for the sweeps over ranks: where only a few
// lines have no rank, the loop that compares ranks keeps its registers to
// itself.
[[gnu::noinline]] int CompareLoose(State& pass, int rx, int ry, int x, int y);

// Returns the comparison of lines x and y of pass: by rank when both have
// one, otherwise by their keys.  Kept out of line, so that the comb sort's
// own call of the comparison stays the one that is inlined.
[[gnu::noinline]] int CompareLines(State& pass, int x, int y);

}  // namespace engine

#endif  // SORT_ENGINE_COMPARE_LINES_H
