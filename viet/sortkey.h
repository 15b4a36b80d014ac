// Sort keys: the order of VnCompare as a plain byte order, where it is one.
//
// VnCompare weighs a tone on the first or second vowel of a syllable after
// the rest of the syllable, and so it is not a byte order of its strings,
// nor even transitive for every set of them ("hòan" < "hoà" < "hoan" <
// "hòan").  Most text keeps clear of the words that make it so, and for such
// text a key can be built once per string: two keys compared byte by byte,
// the shorter first when one begins the other, give what VnCompare gives
// for the strings at the top level with the compound flag 0.  A sort can
// then order keys, or ranks made from them, instead of comparing strings.
//
// A text has a key when every word in it (a run of letters) that holds a
// vowel splits as a syllable and is followed by the end of the text or by
// a character that weighs less than every letter the comparison can meet
// there (below 'A', or below 'a' when case is folded), and no syllable
// carries a tone on its first vowel while it has more than two vowels, a
// final consonant, or a tone on its second vowel too.
#ifndef VIET_SORTKEY_H
#define VIET_SORTKEY_H

#include <cstddef>
#include <cstdint>

// What VnSortKey returns for a text that has no key.
inline constexpr std::size_t VN_NO_SORT_KEY = static_cast<std::size_t>(-1);

// Returns the number of bytes that VnSortKey may write for a text of length
// bytes under caseMode.
std::size_t VnSortKeyBound(std::size_t length, unsigned caseMode);

// Returns the length of the key of text (read up to its NUL) under
// caseMode, after writing it to key, which must have room for
// VnSortKeyBound(strlen(text), caseMode) bytes; or VN_NO_SORT_KEY, with key
// left in any state, when the text has no key, when caseMode is neither 0
// nor CASE_FOLD | CASE_TIEBREAK, or when the mark keys have been replaced
// (the comparison then weighs base letters by the live keys).  For texts a
// and b with keys ka and kb, the byte order of ka and kb (a proper prefix
// first) is VnCompare(a, b, caseMode, 0) made at the top level; equal keys
// mean a result of 0.
std::size_t VnSortKey(const char* text, unsigned caseMode, std::uint8_t* key);

#endif  // VIET_SORTKEY_H
