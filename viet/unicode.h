// VISCII and Unicode: the code point of every VISCII code and back, and the
// composition of a letter with a Unicode combining mark.
//
// The 134 Vietnamese letters of VISCII are the precomposed letters of
// Unicode; everything else in VISCII is ASCII at its own place.  The six
// capitals that VISCII keeps among the C0 controls (Ẳ at 0x02 ...) mean that
// the control characters U+0002, U+0005, U+0006, U+0014, U+0019 and U+001E
// have no VISCII code at all.
//
// Decomposed text (NFD) writes a letter as its base letter followed by
// combining marks: ế is e, U+0302 (circumflex), U+0301 (acute).  Eight marks
// make every Vietnamese letter: the tones U+0301 acute, U+0300 grave, U+0309
// hook above, U+0303 tilde and U+0323 dot below, and the modifiers U+0306
// breve, U+0302 circumflex and U+031B horn.  Joined one at a time, in any
// order, they give the letter whatever normal form, or mix of forms, the
// text is in.  The tables are derived from the letter grid at compile time.
#ifndef VIET_UNICODE_H
#define VIET_UNICODE_H

// Returns the Unicode code point of the VISCII code ch (low 8 bits count):
// the precomposed letter for each of the 134 letter codes, ch itself for
// every other code below 0x80.
char32_t VnVisciiToUnicode(int ch);

// Returns the VISCII code (0..255) that holds the code point cp, or -1 when
// VISCII has none for it.
int VnUnicodeToViscii(char32_t cp);

// Returns the VISCII code of the letter letter (low 8 bits count) with the
// combining mark mark joined to it: a tone on a vowel that has none (a and
// U+0300 give à, ê and U+0301 give ế), a modifier on an a, e, o or u that
// has none, toned or not (á and U+0306 give ắ).  Returns -1 when mark is
// none of the eight marks above or does not go on letter: a second tone or
// modifier, a breve on e, any mark on a consonant or on a code that is no
// letter.  The same as VnApplyMark with the initial mark keys, whatever
// keys are in force.
int VnJoinMark(int letter, char32_t mark);

#endif  // VIET_UNICODE_H
