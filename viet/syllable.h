// Splitting a Vietnamese syllable into initial consonants, vowels and final
// consonants.  Which letters are vowels is decided by VnCharClass alone.
#ifndef VIET_SYLLABLE_H
#define VIET_SYLLABLE_H

inline constexpr int SPLIT_LOWER = 1;      // lower-case each letter first
inline constexpr int SPLIT_DECOMPOSE = 2;  // reduce letters to base letters, collect mark keys
inline constexpr int SPLIT_QU_GI = 4;      // qu and gi before a vowel are initial consonants

// The parts of one syllable, each NUL-terminated.  The sizes hold the longest
// part a split can produce: 4 initial consonants, 4 vowels, 3 final
// consonants and 17 mark keys.
struct SyllableParts {
  char initial[5];
  char vowel[5];
  char final[4];
  char marks[18];
};

// Returns the length of the syllable at the start of text (the position of
// the non-letter that ends it) and fills parts, or 0 when text does not begin
// with a syllable (parts are then unspecified).
int VnSplitSyllable(const char* text, SyllableParts& parts, int flags);

#endif  // VIET_SYLLABLE_H
