// VISCII and Unicode: the code point of every VISCII code, and back.
//
// The 134 Vietnamese letters of VISCII are the precomposed letters of
// Unicode; everything else in VISCII is ASCII at its own place.  The six
// capitals that VISCII keeps among the C0 controls (Ẳ at 0x02 ...) mean that
// the control characters U+0002, U+0005, U+0006, U+0014, U+0019 and U+001E
// have no VISCII code at all.
#ifndef RECODE_UNICODE_H
#define RECODE_UNICODE_H

namespace recode {

// Returns the Unicode code point of the VISCII code ch (low 8 bits count):
// the precomposed letter for each of the 134 letter codes, ch itself for
// every other code below 0x80.
char32_t VisciiToUnicode(int ch);

// Returns the VISCII code (0..255) that holds the code point cp, or -1 when
// VISCII has none for it.
int UnicodeToViscii(char32_t cp);

}  // namespace recode

#endif  // RECODE_UNICODE_H
