// Characters, letters and blanks of a line, in either encoding.
//
// In VISCII a character is a byte.  In UTF-8 it is a code point read
// strictly (RFC 3629: no overlong forms, no surrogates, nothing beyond
// U+10FFFF), or a single byte that begins no such code point, together
// with the combining marks U+0300..U+036F that follow it: a Vietnamese
// letter typed decomposed, a + U+0306 + U+0301 for ắ, is one character,
// as it is one letter on the screen.
//
// A letter is what talvek's words are made of: a VISCII letter (VnCharClass
// of CLASS_VOWEL or more), or in UTF-8 a character whose first code point
// is one of those letters: the ASCII letters and the 134 precomposed
// Vietnamese letters.
//
// The decoding and the letters are the library's (viet/utf8.h,
// viet/unicode.h), the same that the collation key reads with.
#ifndef VNSORT_CHARACTERS_H
#define VNSORT_CHARACTERS_H

#include <cstddef>

#include "vnsort/key_maker.h"

namespace vnsort {

// Returns the length (1 to 4) of the strict UTF-8 form of one code point
// at p (p < end) with the code point in cp, or 0 (cp untouched) when the
// bytes at p begin none.
int DecodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& cp);

// Returns true when cp is an ASCII letter or one of the 134 Vietnamese
// letters that VISCII holds, precomposed.
bool IsVietnameseLetter(char32_t cp);

// Returns the number of bytes of the character at p (p < end), at least 1,
// and sets letter to whether it is a letter.
std::size_t CharacterAt(const char* p, const char* end, Encoding encoding, bool& letter);

// Returns p moved on by n characters, or end when the text has fewer.
const char* SkipCharacters(const char* p, const char* end, std::size_t n, Encoding encoding);

// Returns true for the blanks of fields, -b and -n: space, tab, and the
// newline that only lines ended by NUL (-z) can hold, as a Unix sort has them.
inline bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; }

}  // namespace vnsort

#endif  // VNSORT_CHARACTERS_H
