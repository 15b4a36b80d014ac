// The risks of the sorted keys of a pass: a key whose risk comes true
// against a neighbour in the sorted order (one that shares the risk's
// span) is dropped, and its line compared by its key text instead.
#ifndef SORT_ENGINE_RISKS_H
#define SORT_ENGINE_RISKS_H

#include <cstdint>

#include "sort/engine/state.h"

namespace engine {

// Returns how many of the ranked sorted keys of pass are left after
// dropping, in place and in order, those whose risks come true against a
// neighbour.  Every key that shares a risk's span lies next to it in the
// sorted order, so a line whose risks are clear there orders by its key
// against every other line that keeps one.  Notes keyOrder, keyPlace,
// rankedBelow, droppedRun and droppedLines when it drops any.
int DropRiskyKeys(State& pass, const std::uint8_t* block, int ranked);

}  // namespace engine

#endif  // SORT_ENGINE_RISKS_H
