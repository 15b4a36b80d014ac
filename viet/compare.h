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

// Depth of nested comparisons: 0 between top-level calls.
extern std::uint8_t gDepth;

// Returns -1 when a sorts before b, 0 when they are equal and 1 when a sorts
// after b, under caseMode (CASE_ bits) and the compound-consonant flag.
// Swapping a and b always negates the result.
int VnCompare(const char* a, const char* b, unsigned caseMode, int compound);

#endif  // VIET_COMPARE_H
