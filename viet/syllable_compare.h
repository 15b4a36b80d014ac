// The syllable level of VnCompare, internal to the library.
//
// When the first difference of two strings lies between two letters that
// the comparison hands over, the syllables holding it are split into
// initial consonants, vowels and final consonants and compared part by part:
// the initial clusters as whole strings, then the vowel letter that carries
// the difference without its tone, then the rest of the vowel with the final
// consonants, and the tones last.  So "an" < "àn" < "anh", and with the
// compound flag "ca" < "cha".
#ifndef VIET_SYLLABLE_COMPARE_H
#define VIET_SYLLABLE_COMPARE_H

#include <cstddef>

#include "viet/syllable.h"

namespace viet_compare {

// The two split syllables of one comparison: the first string's and the
// second's.  Lives in the comparing call's frame.
struct SyllablePair {
  SyllableParts a;
  SyllableParts b;
};

// Splits a and b from wordStart into pair, lower-casing the letters when
// caseMode is nonzero, so that the parts hold the characters exactly as the
// scan compared them.  Returns true when both splits succeed; false when
// either string does not begin a syllable there (pair is then unspecified).
bool SplitSyllablePair(const char* a, const char* b, std::size_t wordStart, unsigned caseMode,
                       SyllablePair& pair);

// Returns -1 when the first syllable of pair sorts before the second, 1 when
// it sorts after, and 0 only when the two are the same.  pair must come
// from a successful SplitSyllablePair and gDepth must be at least 1, so that
// the part comparisons it makes take the plain path.
int CompareSyllables(const SyllablePair& pair);

}  // namespace viet_compare

#endif  // VIET_SYLLABLE_COMPARE_H
