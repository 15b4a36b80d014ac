// Transliteration: the plain ASCII that stands for a character the output
// encoding cannot hold, for -t viscii//translit and -t viqr//translit.
//
// Real Vietnamese text is full of typography that VISCII has no room for:
// curly quotation marks, dashes, the ellipsis, no-break and other spaces,
// and the Latin letters of other languages (ç ñ ü).  Each of those gets the
// ASCII a typist would write instead: " for “ and ”, ... for …, -- for —,
// the base letter for a letter with marks Vietnamese does not use (ç is c,
// ǘ is u), a spelled-out form for a ligature (ß is ss, œ is oe).  Anything
// the table does not know still stops the conversion, so nothing is lost
// that the user was not told about.
//
// A stand-in is never asked for a character the output can write, so the
// table holds none that VISCII holds: no ASCII, no Vietnamese letter.  Its
// texts are printable ASCII, which both VISCII and VIQR can write; in VIQR
// each character of a stand-in still goes through the VIQR writer, which
// escapes a mark key after a vowel (o’ is o\' there, not ó).
//
// The combining marks U+0300..U+036F are dropped, so that a letter written
// with combining marks gives what the same letter precomposed gives:
// c U+0327 is c, as ç is.  That includes the eight marks of Vietnamese, so
// ask only once the marks are composed: a mark still standing then is one
// the letter before it cannot carry (the U+0303 of n U+0303, a decomposed
// ñ).  U+0340 and U+0341, the grave and acute under other numbers, are not
// dropped.
#ifndef RECODE_TRANSLIT_H
#define RECODE_TRANSLIT_H

#include <cstddef>
#include <optional>
#include <string_view>

namespace recode {

// The longest stand-in, "(TM)" for U+2122.
inline constexpr std::size_t TRANSLIT_MAX_LENGTH = 4;

// Returns the ASCII text that stands for cp: one to TRANSLIT_MAX_LENGTH
// printable ASCII characters ("..." for U+2026, "c" for U+00E7); an empty
// view when cp is dropped (a combining mark, a zero-width character, the
// soft hyphen); std::nullopt when nothing stands for cp, which includes
// every character VISCII holds and every character below U+0080.  The view
// points into static storage.
std::optional<std::string_view> Transliterate(char32_t cp);

}  // namespace recode

#endif  // RECODE_TRANSLIT_H
