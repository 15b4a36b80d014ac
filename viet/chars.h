// The VISCII character model: which of the 256 codes are letters, vowels or
// consonants, how capitals and small letters pair up, and where each code
// stands in Vietnamese alphabetical order.
//
// VISCII fills 0x80-0xFF with 128 precomposed letters and puts six more
// capitals (Ẳ Ẵ Ẫ Ỷ Ỹ Ỵ) at 0x02, 0x05, 0x06, 0x14, 0x19 and 0x1E, among the
// C0 controls; those six are handled by short lists beside the tables.
//
// Every operation takes a character as an int of which only the low 8 bits
// count, so a byte read through a plain (signed) char may arrive negative.
#ifndef VIET_CHARS_H
#define VIET_CHARS_H

// Character classes.  Distinct bits in a meaningful order: a class of
// CLASS_VOWEL or more is a letter, anything below it a non-letter.
inline constexpr int CLASS_END = 0;        // NUL
inline constexpr int CLASS_SEPARATOR = 1;  // space, punctuation, digits, DEL
inline constexpr int CLASS_CONTROL = 2;    // C0 controls other than the six capitals
inline constexpr int CLASS_VOWEL = 4;
inline constexpr int CLASS_CONSONANT = 8;

// Returns the class of ch: one of the five CLASS_ values.
int VnCharClass(int ch);

// Returns the small letter of ch when ch is a capital, otherwise ch.
// The result is always 0..255.
int VnToLower(int ch);

// Returns the capital of ch when ch is a small letter, otherwise ch.
// The result is always 0..255.
int VnToUpper(int ch);

// Returns 0 when a and b are the same code, -1 when a sorts before b and 1
// when it sorts after, by collation weight.
int VnCompareChar(int a, int b);

#endif  // VIET_CHARS_H
