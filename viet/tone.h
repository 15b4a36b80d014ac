// Keystroke tone placement: a mark key typed after the plain letters of a
// syllable lands on the letter that Vietnamese spelling puts it on.
//
// The writer types "hoa" and then the grave key; the grave goes on the o
// ("hòa"), because in a syllable without a final consonant the mark sits on
// the vowel before the last.  With a final consonant it sits on the last
// vowel ("hoàn"), and the clusters u-e and u-o keep it on their last letter
// ("huế", "thuở").  The mark keys are those of marks.h, read at every call.
//
// Two styles of spelling differ in one place: the open syllables whose vowel
// is o-a, o-e or u-y.  The old style puts their tone on the first vowel
// (hòa, khỏe, thúy), as keystrokes do by default; the new style puts it on
// the second (hoà, khoẻ, thuý).  After a q the u belongs to the initial, so
// quà, quý and quọ are spelt alike in both.  Every other syllable, and every
// syllable with a final consonant (hoàn, huýt), a modifier (thuở, việt) or
// three vowels (ngoài, khuỷu), is spelt alike too.
#ifndef VIET_TONE_H
#define VIET_TONE_H

#include <cstdint>

// Tone styles.
inline constexpr int TONE_STYLE_OLD = 0;  // hòa, khỏe, thúy
inline constexpr int TONE_STYLE_NEW = 1;  // hoà, khoẻ, thuý

// Returns the vowel code of the first (up to three) letters of text, letter i
// (its code minus 96) in bits 5i..5i+4, the fields OR-ed in 16 bits; -1 when
// text does not begin with a letter.  With the low 8 bits of flag set,
// letters are taken as bare ASCII letters, so u-e gives 181 and u-o 501.
std::int16_t VnVowelCode(const char* text, int flag);

// Returns the position (counted from the start of initial) of the letter
// that took the mark key, having replaced that letter in initial or vowel and
// set key to it: the stroke key goes on the first letter of initial (position
// 0), any other key on the vowel letter that spelling chooses.  Returns -1
// and changes nothing when no mark could be placed, an empty vowel included,
// or when style is neither TONE_STYLE_OLD nor TONE_STYLE_NEW.
// code is the vowel's VnVowelCode with the flag set, or 0 to compute it here.
// The styles differ only for a tone key on a syllable whose spelling they
// disagree on (see above), which the new style gives its second vowel; the
// letters decide that, not code.
int VnPlaceTone(char* initial, char* vowel, const char* final, char& key, int code,
                int style = TONE_STYLE_OLD);

// Returns 1 having applied one typed key (lower-cased first, so a typed D is
// the stroke key d) to the syllable at the start of word, the tone placed
// in style: exactly one character of word replaced, its length unchanged.
// Returns 0 and leaves word untouched when the key is no mark key, word does
// not begin with a syllable, the mark cannot be placed, or style is neither
// TONE_STYLE_OLD nor TONE_STYLE_NEW.
int VnTypeKey(char* word, int key, int style = TONE_STYLE_OLD);

// Returns 1 having moved the tone of the syllable text[0..length) to the
// vowel that style gives it: exactly two bytes changed, the toned vowel
// losing its tone and the other vowel of the pair taking it, each keeping its
// case ("hòa" becomes "hoà" in TONE_STYLE_NEW, "HOÀ" becomes "HÒA" in
// TONE_STYLE_OLD).  A negative length takes text up to its NUL.  Returns 0
// and leaves text untouched when the tone stands where style puts it
// already, when the styles spell the syllable alike (see above), when its
// pair of vowels holds no tone or a tone on each, when the span is not
// exactly one syllable (a non-letter in it, more letters than a syllable
// takes; the split counts qu and gi before a vowel as the initial), or when
// style is neither TONE_STYLE_OLD nor TONE_STYLE_NEW.  Reads no byte past
// the span, and looks for the NUL of a negative length in seven bytes at
// most: no syllable of more than six letters can change.  The mark keys
// play no part.
int VnRestyleTone(char* text, int length, int style);

#endif  // VIET_TONE_H
