// The sort of a pass: the comb sort of the line table, which compares
// ranks wherever both lines have one and the lines themselves otherwise.
// A line's rank comes from its sort key (viet/sortkey.h): two ranked lines
// compare as their ranks do, exactly as the comparison compares them, so
// the exchanges, the order and the spinner frames are those of comparing
// every pair.
#ifndef SORT_COMB_SORT_H
#define SORT_COMB_SORT_H

#include <cstddef>
#include <cstdint>

#include "sort/lines.h"

// The key of each stored line of the pass, in the order the lines were
// read.  The sort makes a key ready for the comparison (VnPrepareKey)
// when the line has to be compared as it is.  In a pass whose key texts
// are all their whole lines, the commonest by far, LineKeys is not
// written: the stored lines are the keys.
extern LineKey LineKeys[LINE_TABLE_SLOTS];

// Returns the order in which the comb sort leaves slots 0 to count - 1 of
// LineTable, sorting them by their keys in LineKeys under the option
// globals with its gaps (NextGap) and exchanges: the slot for each place.
// Draws a spinner frame for every exchange at an index that is a multiple
// of 16.  The slots keep their lines; the order holds until the next pass
// is sorted.  keysAreLines tells that the key text of every line is the
// whole line, and LineKeys was not written.
const std::int16_t* CombSort(int count, bool keysAreLines);

// Returns true after giving back the block from the heap that the sort
// keys took, which is kept from one pass to the next; false when there
// was none.
bool ReleaseSortKeys();

// Returns the comb-sort gap that follows gap: (10 * gap - 1) / 13 in
// integers, or 1 when that is below 1.
int NextGap(int gap);

#endif  // SORT_COMB_SORT_H
