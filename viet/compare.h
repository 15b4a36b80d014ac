// Vietnamese comparison of two lines of VISCII text.
//
// The strings are compared letter by letter in the collation order of
// chars.h.  When the first difference lies between two vowels (or, with the
// compound flag, between any two letters) the word holding it is split into
// syllable parts and the tone is weighed after the rest of the syllable, so
// that "an" < "àn" < "anh".
#ifndef VIET_COMPARE_H
#define VIET_COMPARE_H

#include <cstdint>

// Case-mode bits.  Any nonzero mode folds case.
inline constexpr unsigned CASE_FOLD = 1;      // compare in lower case
inline constexpr unsigned CASE_TIEBREAK = 2;  // break a tie with a case-sensitive comparison

// Depth of nested comparisons: 0 between top-level calls, at least 1 inside
// a comparison that another one makes (the tie-break and the syllable parts),
// where only the plain letter-by-letter order applies.  Not thread-safe: one
// comparison at a time.
extern std::uint8_t gDepth;

// Returns -1 when a sorts before b, 0 when they are equal and 1 when a sorts
// after b.  The strings are read up to their NUL; a proper prefix sorts
// first.  Any nonzero caseMode compares in lower case; with CASE_TIEBREAK a
// tie is then broken by a case-sensitive comparison, so 0 means the bytes
// are identical (for mode CASE_FOLD alone: identical after lower-casing).
// A nonzero compound sends every difference between two letters to the
// syllable level, so that initial clusters compare as whole strings ("ca"
// before "cha").  Swapping a and b always negates the result; the order is
// not transitive for every input ("hòan" < "hoà" < "hoan" < "hòan").
int VnCompare(const char* a, const char* b, unsigned caseMode, int compound);

#endif  // VIET_COMPARE_H
