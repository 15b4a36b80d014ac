// Keystroke tone placement: a mark key typed after the plain letters of a
// syllable lands on the letter that Vietnamese spelling puts it on.
#ifndef VIET_TONE_H
#define VIET_TONE_H

#include <cstdint>

// Returns the vowel code of the first (up to three) letters of text, one
// 5-bit field per letter, or -1 when text does not begin with a letter.
// With the low 8 bits of flag set, letters are taken without their marks.
std::int16_t VnVowelCode(const char* text, int flag);

// Applies the mark key to the syllable split into initial, vowel and final.
// Returns the position (from the start of initial) of the letter that took
// the mark and sets key to that new letter, or -1 leaving everything as it was.
// code is the vowel's VnVowelCode with the flag set, or 0 to compute it here.
int VnPlaceTone(char* initial, char* vowel, const char* final, char& key, int code);

// Applies one typed key to the syllable at the start of word.  Returns 1 when
// exactly one character of word was replaced, 0 when nothing applied (word is
// untouched).
int VnTypeKey(char* word, int key);

#endif  // VIET_TONE_H
