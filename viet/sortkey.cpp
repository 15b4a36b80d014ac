#include "viet/sortkey.h"

#include "viet/chars.h"
#include "viet/codes.h"
#include "viet/compare.h"
#include "viet/mark_state.h"

// How the key spells a text.  A character outside words is its rank, so
// two texts that differ there first compare by weight.  A word is the ranks
// of its letters, with the first two vowels standing without their tones,
// then a word end (0, below every letter, as the end of a tail is in the
// syllable level) and the two tones held back: the second vowel's, then the
// first's.  So a tone on the first or second vowel counts only after the
// rest of the word, as the syllable level weighs it; the tone of a third
// vowel stays in its letter, where the plain order weighs it.
//
// Why the conditions of the header make this exact.  Two texts agree up to
// their first difference, and so do their keys, as long as every word up to
// there is spelt the same way in both: it is, since the split of a word is
// decided by the classes of its letters, which agree up to the difference.
// At the difference:
// - outside a word, or between a letter and the end of its word in one
//   text, the plain result stands; the key compares the two ranks, or a
//   letter against a word end, which is right because the character after a
//   word weighs less than every letter;
// - at a third vowel or later, or at a consonant, both the comparison and
//   the key weigh the two letters;
// - at the first or second vowel with two base letters, both weigh those;
// - at the first or second vowel in two tones of one letter, the comparison
//   weighs the rest of the syllable, then that tone.  For the second vowel
//   the key does the same: the rest, the word end, the second tones.  For
//   the first vowel the comparison's rest begins with the second vowel,
//   tone and all, while the key puts that tone after the final consonants:
//   they agree because a syllable toned on its first vowel has at most one
//   more, toneless, and nothing after it.  So where the first vowels differ
//   in tone, either both second vowels are toneless, or one syllable is
//   toned on the first vowel and ends after a toneless second one, which
//   sorts first both ways.
// - With folded case the same holds for the folded texts; a tie is broken
//   by the plain order of the texts as stored, which the key appends.

namespace {

using viet_codes::Codes;

constexpr std::uint8_t kWordEnd = 0;
constexpr std::uint8_t kTieBreak = 0;  // between the folded key and the stored ranks

// The limits of a syllable, as VnSplitSyllable splits one.
constexpr int kMaxInitial = 4;
constexpr int kMaxVowel = 4;
constexpr int kMaxFinal = 3;

template <bool Fold>
inline unsigned At(const std::uint8_t* text) {
  return Fold ? Codes.lower[*text] : *text;
}

// Returns the length of the key of text, folded when Fold is set, or
// VN_NO_SORT_KEY.  Writes as it reads, one byte a character and three a
// word, so a text it rejects half-way has not overrun the bound either.
template <bool Fold>
std::size_t Build(const std::uint8_t* text, std::uint8_t* key) {
  // Letters weigh at least 'A', or 'a' once folded.
  constexpr unsigned kLowestLetter = Fold ? 'a' : 'A';
  std::uint8_t* k = key;
  const std::uint8_t* p = text;
  unsigned c = At<Fold>(p);
  for (;;) {
    if (c == 0) return static_cast<std::size_t>(k - key);
    unsigned cls = Codes.charClass[c];
    if (cls < CLASS_VOWEL) {
      *k++ = Codes.rank[c];
      c = At<Fold>(++p);
      continue;
    }
    auto next = [&] {
      c = At<Fold>(++p);
      cls = Codes.charClass[c];
    };
    const std::uint8_t* const word = p;
    while (cls == CLASS_CONSONANT) {
      *k++ = Codes.rank[c];
      next();
    }
    unsigned tone0 = 0;
    unsigned tone1 = 0;
    if (cls == CLASS_VOWEL) {
      const auto initial = p - word;
      const std::uint8_t* const vowel = p;
      tone0 = Codes.tone[c];
      *k++ = Codes.rank[Codes.toneless[c]];
      next();
      if (cls == CLASS_VOWEL) {
        tone1 = Codes.tone[c];
        *k++ = Codes.rank[Codes.toneless[c]];
        next();
        while (cls == CLASS_VOWEL) {
          *k++ = Codes.rank[c];
          next();
        }
      }
      const auto vowels = p - vowel;
      const std::uint8_t* const final = p;
      while (cls == CLASS_CONSONANT) {
        *k++ = Codes.rank[c];
        next();
      }
      const auto finals = p - final;
      if (cls == CLASS_VOWEL) return VN_NO_SORT_KEY;  // not one syllable
      if (initial > kMaxInitial || vowels > kMaxVowel || finals > kMaxFinal) return VN_NO_SORT_KEY;
      if (tone0 != 0 && vowels > 1 && (vowels > 2 || finals > 0 || tone1 != 0)) return VN_NO_SORT_KEY;
    }
    // c ends the word: the end of the text or a non-letter, which folding
    // leaves as it is.
    if (c != 0 && c >= kLowestLetter) return VN_NO_SORT_KEY;
    *k++ = kWordEnd;
    *k++ = static_cast<std::uint8_t>(tone1);
    *k++ = static_cast<std::uint8_t>(tone0);
  }
}

}  // namespace

std::size_t VnSortKeyBound(std::size_t length, unsigned caseMode) {
  // Words are separated, so there are at most (length + 1) / 2 of them,
  // each with three bytes after its letters.
  const std::size_t folded = length + 3 * ((length + 1) / 2);
  return caseMode == 0 ? folded : folded + 1 + length;
}

std::size_t VnSortKey(const char* text, unsigned caseMode, std::uint8_t* key) {
  if (!viet_marks::KeysAreInitial) return VN_NO_SORT_KEY;
  const auto* t = reinterpret_cast<const std::uint8_t*>(text);
  if (caseMode == 0) return Build<false>(t, key);
  if (caseMode != (CASE_FOLD | CASE_TIEBREAK)) return VN_NO_SORT_KEY;
  std::size_t n = Build<true>(t, key);
  if (n == VN_NO_SORT_KEY) return n;
  key[n++] = kTieBreak;
  for (; *t != 0; ++t) key[n++] = Codes.rank[*t];
  return n;
}
