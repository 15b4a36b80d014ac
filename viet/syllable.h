// Splitting a Vietnamese syllable into initial consonants, vowels and final
// consonants.  Which letters are vowels is decided by VnCharClass alone, and
// no list of permitted clusters is consulted: a syllable is up to four
// consonants, one to four vowels and up to three consonants, ended by the
// first non-letter.  "nghieng" is ngh / ie / ng, "xyz" is x / y / z.
#ifndef VIET_SYLLABLE_H
#define VIET_SYLLABLE_H

inline constexpr int SPLIT_LOWER = 1;      // lower-case each letter first
inline constexpr int SPLIT_DECOMPOSE = 2;  // reduce letters to base letters, collect mark keys
inline constexpr int SPLIT_QU_GI = 4;      // qu and gi before a vowel are initial consonants

// The parts of one syllable, each NUL-terminated.  The sizes hold the longest
// part a split can produce: 4 initial consonants, 4 vowels, 3 final
// consonants and 17 mark keys (a rejected syllable may leave two more keys
// than an accepted one), so no split can overflow them.
struct SyllableParts {
  char initial[5];
  char vowel[5];
  char final[4];
  char marks[18];  // with SPLIT_DECOMPOSE the keys taken off, modifier before tone
};

// Returns the length of the syllable at the start of text (the position of
// the non-letter that ends it, at least 1) and fills parts with its letters
// as examined (lower-cased and decomposed when flags ask for it); returns 0
// when text does not begin with a syllable, and parts are then unspecified.
// Under SPLIT_QU_GI, q + u is rejected unless the byte after the u, as it
// stands in text, is a vowel.
int VnSplitSyllable(const char* text, SyllableParts& parts, int flags);

#endif  // VIET_SYLLABLE_H
