// Where the sort key of a line starts: at the column of /#n, moved to the
// n-th word to the right (/+n) or to the left (/-n).
#ifndef SORT_KEY_H
#define SORT_KEY_H

#include <cstddef>

// Returns the index, from 0 up to the line's length, at which the sort key
// of line starts under gKeyColumn and gWordOffset; the length means an empty
// key.  The line ends at its first NUL.  Letters (VnCharClass of CLASS_VOWEL
// or more) make up the words; every other character separates them.
std::size_t KeyStart(const char* line);

// Returns true when KeyStart is 0 for every line under the options.
bool KeysStartAtLines();

#endif  // SORT_KEY_H
