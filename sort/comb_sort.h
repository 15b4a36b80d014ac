// The comb sort of a pass: the lines of the line table put in order by
// the comparison of their key texts, as a comb sort over the table with
// shrinking gaps leaves them.
#ifndef SORT_COMB_SORT_H
#define SORT_COMB_SORT_H

#include <cstdint>

#include "sort/lines.h"

namespace engine {
class Storage;
}

// Returns the order in which the comb sort leaves slots 0 to count - 1 of
// LineTable, sorting them by their key texts keyTexts (the stored lines
// themselves when keysAreLines, and keyTexts is not read) under the option
// globals with its gaps (NextGap) and exchanges: the slot for each place.
// Draws a spinner frame for every exchange at an index that is a multiple
// of 16.  The slots keep their lines; the order lies in the tables of
// storage, and holds until the next pass is sorted.
const std::int16_t* CombSort(engine::Storage& storage, int count, const KeyText* keyTexts, bool keysAreLines);

// Returns the comb-sort gap that follows gap: (10 * gap - 1) / 13 in
// integers, or 1 when that is below 1.
int NextGap(int gap);

#endif  // SORT_COMB_SORT_H
