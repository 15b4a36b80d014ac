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
//
// Among the texts of one set, more of them can have keys: a word that is
// no syllable but has no tone on its first two vowels, or a word followed
// by a heavier character, is out of order only against a text that shares
// everything before it and then has that vowel in another tone, or goes
// on with a lighter letter.  VnSortKeyWithRisks writes the key of such a
// text with its risks, and VnRiskClear tells whether a risk comes true
// against another text.  A text whose risks are clear against every other
// text of the set orders by its key like a text without risks.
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

// A place where a key may be out of order against the key of another text.
inline constexpr std::uint8_t VN_RISK_TONE = 1;      // a vowel of a word that is no syllable
inline constexpr std::uint8_t VN_RISK_FOLLOWER = 2;  // a heavy character after a word
struct VnSortKeyRisk {
  std::uint32_t keyOffset;   // the place in the key: the vowel, or the word end
  std::uint32_t textOffset;  // the place in the text: the vowel, or the character after the word
  std::uint8_t kind;         // VN_RISK_TONE or VN_RISK_FOLLOWER
  std::uint8_t value;        // the vowel as compared, or the rank of the character after the word
};

// Returns what VnSortKey returns, for more texts: also for those whose
// words are out of order only against some other texts, with *count set
// to the number of risks written to risks (at most capacity; a text with
// more has no key).  *count is 0 for a text without a key.  Two texts with
// keys order by their keys, as VnSortKey's do, when every risk of each is
// clear against the other (VnRiskClear).
std::size_t VnSortKeyWithRisks(const char* text, unsigned caseMode, std::uint8_t* key, VnSortKeyRisk* risks,
                               std::size_t capacity, std::size_t* count);

// A place in a text just behind a character that is no letter, with the
// length of the key up to there and the number of risks in it: up to such
// a place a key depends on nothing behind it, so a text that begins with
// the same bytes has the same key and risks up to there.
struct VnSortKeyMark {
  std::size_t text;   // bytes of the text before the place
  std::size_t key;    // bytes of the key made of them (of its folded part under case folding)
  std::size_t risks;  // risks among them
};

// Returns what VnSortKeyWithRisks returns for text, with the key built from
// the place from on: key and risks must already hold the first from.key
// bytes and from.risks risks of the key of text (a mark of another text
// that begins with the same from.text bytes gives them, or the zero mark
// the start).  Sets *mark to the last mark at or before markAt bytes of the
// text that the key passed, so that the key of a next text sharing that
// many bytes can start there: from itself when it passed none and from lies
// within markAt, otherwise the zero mark.  The mark holds also when the text
// turns out to have no key: the key and risks up to it are written all the
// same.
std::size_t VnSortKeyFrom(const char* text, unsigned caseMode, std::uint8_t* key, VnSortKeyRisk* risks,
                          std::size_t capacity, std::size_t* count, VnSortKeyMark from, std::size_t markAt,
                          VnSortKeyMark* mark);

// How far VnSortKeyPart builds a key: to the first mark that lies behind
// at least text bytes of the text and key bytes of the key.
struct VnSortKeyReach {
  std::size_t text;
  std::size_t key;
};

// Returns what VnSortKeyFrom returns, with the key built only as far as
// reach when the text goes on past the mark there: then the length of that
// part of the key (of its folded part under case folding), with *end set
// to the mark and *count to the risks before it.  *end is the zero mark
// when the key is whole.  A part is built on by passing *end as from, its
// bytes and risks in place.
//
// A part orders as a key does against every key or part it parts from
// within both, one that differs from it at a byte before the end of each,
// when the risks of each are clear against the other.  The two texts then
// differ first within words that both keys have passed whole, with the
// characters after them, and the comparison is decided there: what lies
// behind, even a word that leaves a text without a key, changes nothing.
// The risks behind a part need no looking at: they concern only keys that
// share the whole part.  A part that begins another key or part, or that
// is the same as one, says nothing yet: it must be built on.
std::size_t VnSortKeyPart(const char* text, unsigned caseMode, std::uint8_t* key, VnSortKeyRisk* risks,
                          std::size_t capacity, std::size_t* count, VnSortKeyMark from, std::size_t markAt,
                          VnSortKeyMark* mark, VnSortKeyReach reach, VnSortKeyMark* end);

// Returns the length of the beginning of the key that another key must
// share for risk to concern it: the keys that part before are ordered
// there, so a sort need only look at the keys next to this one.
std::size_t VnRiskSpan(const VnSortKeyRisk& risk);

// Returns true when risk, a risk of the text whose key is key, does not
// come true against other, a text with key otherKey of otherLength bytes,
// both made by VnSortKeyWithRisks under caseMode: the keys part before the
// risk's span ends, or other holds the very same vowel there, or its word
// ends there too or goes on with a letter heavier than the character that
// follows this one.
bool VnRiskClear(const VnSortKeyRisk& risk, const std::uint8_t* key, const char* other,
                 const std::uint8_t* otherKey, std::size_t otherLength, unsigned caseMode);

// Returns what VnRiskClear returns for an other key that is known to share
// the first VnRiskSpan(risk) bytes of the key of the risk's text, without
// comparing them again: for a sort that knows what neighbouring keys share.
bool VnRiskClearShared(const VnSortKeyRisk& risk, const char* other, const std::uint8_t* otherKey,
                       std::size_t otherLength, unsigned caseMode);

#endif  // VIET_SORTKEY_H
