// Keystroke tone placement: a mark key typed after the plain letters of a
// syllable lands on the letter that Vietnamese spelling puts it on.
//
// The writer types "hoa" and then the grave key; the grave goes on the o
// ("hòa"), because in a syllable without a final consonant the mark sits on
// the vowel before the last.  With a final consonant it sits on the last
// vowel ("hoàn"), and the clusters u-e and u-o keep it on their last letter
// ("huế", "thuở").  The mark keys are those of marks.h, read at every call.
#ifndef VIET_TONE_H
#define VIET_TONE_H

#include <cstdint>

// Returns the vowel code of the first (up to three) letters of text, letter i
// (its code minus 96) in bits 5i..5i+4, the fields OR-ed in 16 bits; -1 when
// text does not begin with a letter.  With the low 8 bits of flag set,
// letters are taken as bare ASCII letters, so u-e gives 181 and u-o 501.
std::int16_t VnVowelCode(const char* text, int flag);

// Returns the position (counted from the start of initial) of the letter
// that took the mark key, having replaced that letter in initial or vowel and
// set key to it: the stroke key goes on the first letter of initial (position
// 0), any other key on the vowel letter that spelling chooses.  Returns -1
// and changes nothing when no mark could be placed, an empty vowel included.
// code is the vowel's VnVowelCode with the flag set, or 0 to compute it here.
int VnPlaceTone(char* initial, char* vowel, const char* final, char& key, int code);

// Returns 1 having applied one typed key (lower-cased first, so a typed D is
// the stroke key d) to the syllable at the start of word: exactly one
// character of word replaced, its length unchanged.  Returns 0 and leaves
// word untouched when the key is no mark key, word does not begin with a
// syllable, or the mark cannot be placed.
int VnTypeKey(char* word, int key);

#endif  // VIET_TONE_H
