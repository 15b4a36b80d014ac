// The syllable level of VnCompare, internal to the library.
//
// When the first difference of two strings lies between two letters that
// the comparison hands over, the syllables holding it are split into
// initial consonants, vowels and final consonants and compared part by part:
// the initial clusters as whole strings, then the vowel letter that carries
// the difference without its tone, then the rest of the vowel with the final
// consonants, and the tones last.  So "an" < "àn" < "anh", and with the
// compound flag "ca" < "cha".
#ifndef VIET_INTERNAL_SYLLABLE_COMPARE_H
#define VIET_INTERNAL_SYLLABLE_COMPARE_H

#include <cstddef>
#include <cstdint>

namespace viet_compare {

// The lengths of the initial consonants, the vowels and the final
// consonants of the syllable at the start of a text; vowel 0 when the text
// does not begin with a syllable.
struct SyllableShape {
  std::uint8_t initial;
  std::uint8_t vowel;
  std::uint8_t final;
};

// Returns the shape of the syllable at the start of text, split as
// VnSplitSyllable splits it with flags 0 or SPLIT_LOWER (lower-casing keeps
// every class, so both give the same shape); vowel is 0 when it rejects it.
SyllableShape ShapeOf(const char* text);

// What CompareSyllablesAt returns when either word is no syllable.
inline constexpr int SYLLABLE_NO_SPLIT = 2;

// Returns -1 when the syllable of a at wordStart sorts before that of b at
// wordStart, 1 when it sorts after and 0 only when the two are the same,
// comparing lower-cased letters when caseMode is nonzero; returns
// SYLLABLE_NO_SPLIT when either word does not split as VnSplitSyllable
// splits it (flags SPLIT_LOWER for a nonzero caseMode, else 0).  Every part
// comparison is the plain one, as VnCompare makes it with gDepth above 0.
// The first same bytes of both words must be the same (the same after
// lower-casing when caseMode is nonzero); 0 is always right.
int CompareSyllablesAt(const char* a, const char* b, std::size_t wordStart, std::size_t same,
                       unsigned caseMode);

// Returns CompareSyllablesAt(a, b, 0, same, caseMode), given ShapeOf(a) and
// ShapeOf(b).
int CompareShapedSyllables(const char* a, SyllableShape shapeA, const char* b, SyllableShape shapeB,
                           std::size_t same, unsigned caseMode);

}  // namespace viet_compare

#endif  // VIET_INTERNAL_SYLLABLE_COMPARE_H
