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

namespace viet_compare {

// What CompareSyllablesAt returns when either word is no syllable.
inline constexpr int SYLLABLE_NO_SPLIT = 2;

// Returns -1 when the syllable of a at wordStart sorts before that of b at
// wordStart, 1 when it sorts after and 0 only when the two are the same,
// comparing lower-cased letters when caseMode is nonzero; returns
// SYLLABLE_NO_SPLIT when either word does not split as VnSplitSyllable
// splits it (flags SPLIT_LOWER for a nonzero caseMode, else 0).  Every part
// comparison is the plain one, as VnCompare makes it with gDepth above 0.
int CompareSyllablesAt(const char* a, const char* b, std::size_t wordStart, unsigned caseMode);

}  // namespace viet_compare

#endif  // VIET_SYLLABLE_COMPARE_H
