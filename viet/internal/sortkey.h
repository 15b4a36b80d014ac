// Sort keys for a sort of many texts: keys for more of them than VnSortKey
// gives one, and keys built in steps, each text's from where another's
// left off.
//
// Among the texts of one set, more of them can have keys: a word that is
// no syllable but has no tone on its first two vowels, or a word followed
// by a heavier character, is out of order only against a text that shares
// everything before it and then has that vowel in another tone, or goes
// on with a lighter letter.  BuildSortKey writes the key of such a text
// with its risks, and RiskClear tells whether a risk comes true against
// another text.  A text whose risks are clear against every other text of
// the set orders by its key like a text without risks.
//
// The words of this header:
//   key    a sort key: bytes built for a text whose byte order is the
//          comparison's order; in the sort, the text is a line's key text,
//          the line from its key start on.
//   risk   a place where a key may be out of order against the key of
//          another text: a vowel of a word that is no syllable, or the
//          character after a word when it weighs more than a letter.
//   span   the beginning of the key that another key must share for a risk
//          to concern it; keys that part before the span's end are ordered
//          there.
//   cut    a place in a text just behind a character that is no letter,
//          with the length of the key up to there and the number of risks
//          in it.  Up to a cut a key depends on nothing behind it, so a
//          text that begins with the same bytes has the same key and risks
//          up to there, and its key can be built from that cut on.  The
//          zero cut is the start of every text.
//   part   a key built only as far as the first cut past a reach, while
//          the text goes on; it is built on from that cut.
//   reach  how far a part is built: at least reach.text bytes of the text
//          and reach.key bytes of the key.
//
// Internal to the library and the sort.
#ifndef VIET_INTERNAL_SORTKEY_H
#define VIET_INTERNAL_SORTKEY_H

#include <cstddef>
#include <cstdint>

#include "viet/sortkey.h"

namespace viet_sortkey {

inline constexpr std::uint8_t RISK_TONE = 1;      // a vowel of a word that is no syllable
inline constexpr std::uint8_t RISK_FOLLOWER = 2;  // a heavy character after a word
inline constexpr std::uint8_t RISK_INITIAL = 3;   // a consonant of a word without a vowel, in the compound order
inline constexpr std::uint8_t RISK_INITIAL_END = 4;  // the mark behind the initial of a word that is no syllable
struct Risk {
  std::uint32_t keyOffset;   // the place in the key: the vowel, or the word end
  std::uint32_t textOffset;  // the place in the text: the vowel, or the character after the word
  std::uint8_t kind;         // RISK_TONE or RISK_FOLLOWER
  std::uint8_t value;        // the vowel as compared, or the rank of the character after the word
};

struct Cut {
  std::size_t text;   // bytes of the text before the cut
  std::size_t key;    // bytes of the key made of them (of its folded part under case folding)
  std::size_t risks;  // risks among them
};

struct Reach {
  std::size_t text;
  std::size_t key;
};
// A reach that no cut passes: a part built to it is the whole key.
inline constexpr Reach WHOLE_KEY{SIZE_MAX, SIZE_MAX};

// What BuildSortKey and BuildSortKeyPart are to build: the key of text
// under caseMode, from the cut from on.
struct Request {
  const char* text;  // read up to its NUL
  unsigned caseMode;
  // Room for KeyBound(strlen(text), caseMode, compound) bytes, the first
  // from.key of them already the key of text up to from.
  std::uint8_t* key;
  // Room for riskRoom risks, the first from.risks of them already the
  // risks of text up to from.
  Risk* risks;
  std::size_t riskRoom;
  // The zero cut, or a cut of a text that begins with the same from.text
  // bytes, whose key and risks up to the cut key and risks already hold.
  Cut from{0, 0, 0};
  // How many bytes of the text the next text to be keyed shares with it:
  // Result::passed is the last cut within them.
  std::size_t cutWithin = 0;
  // The key of the compound order, VnCompare's with the compound flag
  // (below), in place of VnSortKey's.
  bool compound = false;
};

// The key of the compound order.  The comparison with the compound flag
// weighs the initial consonants of two syllables as whole strings (c
// before ch whatever follows), and every other difference as the
// comparison without it does.  Its key is VnSortKey's with a mark behind
// a syllable's initial consonants that weighs more than every character
// that is no letter and less than every letter, so each letter and each
// heavier character is spelt one above its rank; a syllable without
// initial consonants has no mark.  A word that is no syllable is compared
// letter by letter against every other: a word without a vowel is spelt
// by its letters, with a risk (RISK_INITIAL) at each of its first four
// letters but the first, and at a heavy character behind it, where a
// syllable's initial consonants could end (the comparison then weighs the
// syllable's first vowel against that letter); a word with a vowel is
// spelt as VnSortKey spells it, with its initial consonants marked too,
// the same risks within them, and one at the mark (RISK_INITIAL_END),
// where another word's initial may go on with a consonant that its first
// vowel outweighs.  Texts that it cannot order so have no key: those of
// VnSortKey, a word with more initial consonants than a syllable has, and
// the character 0x7F, whose rank is the last.

// Returns the number of bytes BuildSortKey may write for a text of length
// bytes under caseMode, with compound for the key of the compound order.
std::size_t KeyBound(std::size_t length, unsigned caseMode, bool compound);

// What BuildSortKey or BuildSortKeyPart built.
struct Result {
  // The length of the key, or of the part (of its folded part under case
  // folding); VN_NO_SORT_KEY when the text has no key.
  std::size_t length;
  // The risks written to Request::risks, 0 for a text without a key.
  std::size_t risks;
  // The last cut at or before cutWithin bytes of the text that the key
  // passed, so that the key of a next text sharing that many bytes can
  // start there: from itself when it passed none and from lies within
  // cutWithin, otherwise the zero cut.  It holds also when the text turns
  // out to have no key: the key and risks up to it are written all the
  // same.
  Cut passed;
  // Where the part ends; the zero cut when the key is whole.
  Cut end;
};

// Returns the key of request.text, having written it to request.key and
// its risks to request.risks.  The length is what VnSortKey returns, for
// more texts: also for those whose words are out of order only against
// some other texts, with their risks written (at most riskRoom; a text
// with more has no key), and VN_NO_SORT_KEY when from.risks is above
// riskRoom.  Two texts with keys order by their keys, as VnSortKey's do,
// when every risk of each is clear against the other (RiskClear).
Result BuildSortKey(const Request& request);

// Returns what BuildSortKey returns, with the key built only as far as the
// first cut past reach when the text goes on there: a part, with end set
// to that cut.  A part is built on by a request from end, its bytes and
// risks in place.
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
Result BuildSortKeyPart(const Request& request, Reach reach);

// Returns the length of the span of risk.
std::size_t RiskSpan(const Risk& risk);

// A text with its key, as a risk is checked against it.
struct KeyedText {
  const char* text;
  const std::uint8_t* key;
  std::size_t length;  // of the key
};

// Returns true when risk, a risk of the text whose key is key, does not
// come true against other, both keys built by BuildSortKey under caseMode:
// the keys part before the risk's span ends, or other holds the very same
// vowel there, or its word ends there too or goes on with a letter heavier
// than the character that follows this one, or (RISK_INITIAL) its word
// holds no syllable's initial consonants ending there whose first vowel
// outweighs this text's character, or (RISK_INITIAL_END) its word's
// initial does not go on there with a consonant lighter than this word's
// first vowel.
bool RiskClear(const Risk& risk, const std::uint8_t* key, const KeyedText& other, unsigned caseMode);

// Returns what RiskClear returns for an other key that is known to share
// the span of risk, without comparing it again: for a sort that knows what
// neighbouring keys share.
bool RiskClearShared(const Risk& risk, const KeyedText& other, unsigned caseMode);

}  // namespace viet_sortkey

#endif  // VIET_INTERNAL_SORTKEY_H
