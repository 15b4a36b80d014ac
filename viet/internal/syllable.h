// The longest parts of a syllable, for every reader of syllables in the
// library: the split itself, the syllable level of the comparison and the
// sort keys, which measure a syllable where it stands in the text, and the
// restyling of tones.  A syllable is up to MAX_INITIAL consonants, one to
// MAX_VOWEL vowels and up to MAX_FINAL consonants; the buffers of
// SyllableParts are sized for them, one byte more for the NUL, and the
// limits are read off them, so that the two cannot part.
//
// Internal to the library.
#ifndef VIET_INTERNAL_SYLLABLE_H
#define VIET_INTERNAL_SYLLABLE_H

#include "viet/syllable.h"

namespace viet_syllable {

inline constexpr int MAX_INITIAL = static_cast<int>(sizeof SyllableParts::initial) - 1;
inline constexpr int MAX_VOWEL = static_cast<int>(sizeof SyllableParts::vowel) - 1;
inline constexpr int MAX_FINAL = static_cast<int>(sizeof SyllableParts::final) - 1;

}  // namespace viet_syllable

#endif  // VIET_INTERNAL_SYLLABLE_H
