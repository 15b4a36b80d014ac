#include "viet/sortkey.h"

#include <cstring>

#include "viet/chars.h"
#include "viet/compare.h"
#include "viet/internal/codes.h"
#include "viet/internal/mark_state.h"
#include "viet/internal/sortkey.h"
#include "viet/internal/syllable.h"

// How the key spells a text.  A character outside words is its rank, so
// two texts that differ there first compare by weight.  A word is the ranks
// of its letters, with the first two vowels standing without their tones,
// then a word end (0, below every letter, as the end of a tail is in the
// syllable level) and the two tones held back: the second vowel's, then the
// first's.  So a tone on the first or second vowel counts only after the
// rest of the word, as the syllable level weighs it; the tone of a third
// vowel stays in its letter, where the plain order weighs it.  A word
// without a vowel has no tone to hold back and is the ranks of its letters
// alone.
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
// - between a letter and the end of a word without a vowel in one text,
//   the plain result stands too, and the key weighs the character after
//   that word (or the end) against the letter, a vowel by its toneless
//   rank: in the same order, since no character that is no letter weighs
//   between a vowel and the vowel without its tone;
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
//
// The key of the compound order (viet/internal/sortkey.h).  With the
// compound flag every difference between two letters goes to the syllable
// level, where it gives what the plain order or the level without the flag
// gives, but in the initial consonants: there the shorter cluster comes
// first, whatever letter follows it.  Two syllables that share their first
// initial consonants and part where one has its first vowel and the other
// another consonant meet the mark behind the first one's initial, below
// every letter; with no initial consonants, the vowel and the other's
// consonant are weighed as letters, as the level weighs them.  Everywhere
// else the two keys meet as VnSortKey's do, each byte one above its rank
// or kept below it.  A word that holds a vowel and is no syllable is
// compared letter by letter, where a syllable's mark would stand against a
// letter; a word without a vowel is too, and it is out of order only
// against a syllable whose initial consonants end within it, or right
// behind it before a heavy character: a risk at each place.

namespace {

using viet_codes::Codes;
using viet_sortkey::Cut;
using viet_sortkey::Reach;
using viet_sortkey::Request;
using viet_sortkey::Result;
using viet_sortkey::Risk;
using viet_sortkey::RISK_FOLLOWER;
using viet_sortkey::RISK_INITIAL;
using viet_sortkey::RISK_INITIAL_END;
using viet_sortkey::RISK_TONE;
using viet_sortkey::WHOLE_KEY;

constexpr std::uint8_t kWordEnd = 0;
constexpr std::uint8_t kTieBreak = 0;  // between the folded key and the stored ranks

template <bool Fold>
inline unsigned At(const std::uint8_t* text) {
  return Fold ? Codes.lower[*text] : *text;
}

// Returns the end of the tie-break of a folded key written at k: the
// ranks of the length codes of text as stored, behind a byte below them.
// A part is of the folded key only, and has none.
inline std::uint8_t* TieBreak(const std::uint8_t* text, std::size_t length, std::uint8_t* k) {
  *k++ = kTieBreak;
  std::size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    k[i] = Codes.rank[text[i]];
    k[i + 1] = Codes.rank[text[i + 1]];
    k[i + 2] = Codes.rank[text[i + 2]];
    k[i + 3] = Codes.rank[text[i + 3]];
  }
  for (; i < length; ++i) k[i] = Codes.rank[text[i]];
  return k + length;
}

// Where Build notes the risks of a text.
struct RiskSink {
  Risk* risks;
  std::size_t capacity;
  std::size_t count;

  // Returns false when there is no room left for the risk.
  bool Add(std::size_t keyOffset, std::size_t textOffset, std::uint8_t kind, unsigned value) {
    if (count == capacity || keyOffset > UINT32_MAX || textOffset > UINT32_MAX) return false;
    risks[count++] = Risk{static_cast<std::uint32_t>(keyOffset), static_cast<std::uint32_t>(textOffset), kind,
                          static_cast<std::uint8_t>(value)};
    return true;
  }
};

// Returns the length of the key of text, folded when Fold is set, with
// the tie-break behind a whole folded key, or VN_NO_SORT_KEY.  Writes as
// it reads, one byte a character and three a word, so a text it rejects
// half-way has not overrun the bound either.
//
// Builds from the cut from on, with the key and the risks before it in
// place, and notes in *passed the last cut it passes at or before
// cutWithin.
//
// A part (Partial) stops at the first cut past reach when the text goes
// on there, with *end set to it.
template <bool Fold, bool Partial, bool Compound>
std::size_t Build(const std::uint8_t* text, std::uint8_t* key, RiskSink& sink, const Cut& from,
                  std::size_t cutWithin, Cut* passed, const Reach& reach, Cut* end) {
  // Letters weigh at least 'A', or 'a' once folded.
  constexpr unsigned kLowestLetter = Fold ? 'a' : 'A';
  // Each code as this key spells it, looked up by the code as stored.
  const viet_codes::KeyCode* const codes = viet_codes::KeyCodes.spelling[Fold][Compound];
  // In the compound order a code from the lowest letter's rank on is spelt
  // one above its rank, and the rank itself marks the end of a syllable's
  // initial consonants.
  const unsigned initialEnd = Codes.rank[kLowestLetter];
  auto spell = [initialEnd](unsigned code) -> unsigned {
    const unsigned rank = Codes.rank[code];
    return Compound && rank >= initialEnd ? rank + 1 : rank;
  };
  // Where a part may end: at a key of reach.key bytes or more, behind
  // reach.text bytes of the text or more.  The key's as an address, so
  // that each character that is no letter compares the place it has got
  // to; held here, as the key is written byte by byte and a byte may be
  // anything.
  const auto keyAt = reinterpret_cast<std::uintptr_t>(key);
  const std::uintptr_t keyReach = reach.key > UINTPTR_MAX - keyAt ? UINTPTR_MAX : keyAt + reach.key;
  const std::size_t reachText = reach.text;
  std::uint8_t* k = key + from.key;
  const std::uint8_t* p = text + from.text;
  const std::uint8_t* const last = text + cutWithin;
  // The cuts before from are not known here: when from lies beyond
  // cutWithin, the only cut to give is the start.
  *passed = from.text <= cutWithin ? from : Cut{0, 0, 0};
  // The code at p as stored, and its class as spelt.
  std::size_t c = *p;
  unsigned cls = codes[c].charClass;
  auto next = [&] {
    c = *++p;
    cls = codes[c].charClass;
  };
  for (;;) {
    // The characters up to the next word.
    while (cls < CLASS_VOWEL) {
      if (cls == CLASS_END)
        return static_cast<std::size_t>((Fold ? TieBreak(text, static_cast<std::size_t>(p - text), k) : k) - key);
      if (Compound && cls == viet_codes::KEY_UNSPELT) return VN_NO_SORT_KEY;
      *k++ = codes[c].rank;
      next();
      // Behind a character that is no letter, what follows cannot change
      // the key so far: a cut.
      if (p <= last) [[unlikely]]
        *passed = Cut{static_cast<std::size_t>(p - text), static_cast<std::size_t>(k - key), sink.count};
      if (Partial && reinterpret_cast<std::uintptr_t>(k) >= keyReach && cls != CLASS_END &&
          static_cast<std::size_t>(p - text) >= reachText) [[unlikely]] {
        *end = Cut{static_cast<std::size_t>(p - text), static_cast<std::size_t>(k - key), sink.count};
        return static_cast<std::size_t>(k - key);
      }
    }
    const std::uint8_t* const word = p;
    while (cls == CLASS_CONSONANT) {
      *k++ = codes[c].rank;
      next();
    }
    // A word without a vowel holds no tone to hold back, and whatever
    // follows it the comparison weighs as the plain order does: it is
    // spelt by its letters alone, and the character after it, or the end,
    // is weighed against the other text's letter there.
    if (cls != CLASS_VOWEL) {
      if (Compound) {
        // Where a syllable's initial consonants could end, its mark meets
        // a letter of this word, or a heavy character behind it.
        const auto letters = p - word;
        const auto most = letters < viet_syllable::MAX_INITIAL ? letters : viet_syllable::MAX_INITIAL;
        for (auto j = decltype(letters){1}; j <= most; ++j) {
          const unsigned at = At<Fold>(word + j);
          if (j == letters && (at == 0 || at < kLowestLetter)) break;  // weighs less than the mark
          if (Codes.rank[at] == 255) return VN_NO_SORT_KEY;
          if (!sink.Add(static_cast<std::size_t>(k - key) - static_cast<std::size_t>(letters - j),
                        static_cast<std::size_t>(word + j - text), RISK_INITIAL, spell(at)))
            return VN_NO_SORT_KEY;
        }
      }
      continue;
    }
    const auto initial = p - word;
    if (Compound && initial > 0) *k++ = static_cast<std::uint8_t>(initialEnd);
    const std::uint8_t* const vowel = p;
    // The first vowel's tone, held from here; the second's is read back
    // where it is needed.
    const unsigned firstTone = codes[c].tone;
    *k++ = codes[c].toneless;
    next();
    if (cls == CLASS_VOWEL) {
      *k++ = codes[c].toneless;
      next();
      while (cls == CLASS_VOWEL) {
        *k++ = codes[c].rank;
        next();
      }
    }
    const auto vowels = p - vowel;
    const std::uint8_t* const final = p;
    while (cls == CLASS_CONSONANT) {
      *k++ = codes[c].rank;
      next();
    }
    const auto finals = p - final;
    // The tones of the first two vowels; the character after a lone vowel
    // is no vowel, and has none.
    auto tone0 = [firstTone] { return static_cast<std::uint8_t>(firstTone); };
    auto tone1 = [codes, vowel] { return codes[vowel[1]].tone; };
    const bool syllable =
        cls != CLASS_VOWEL && initial <= viet_syllable::MAX_INITIAL && vowels <= viet_syllable::MAX_VOWEL &&
        finals <= viet_syllable::MAX_FINAL;
    if (syllable) {
      if (tone0() != 0 && vowels > 1 && (vowels > 2 || finals > 0 || tone1() != 0)) return VN_NO_SORT_KEY;
    } else {
      // Letter by letter, as the comparison weighs a word that is no
      // syllable; its first two vowels, toneless, are spelt as a
      // syllable's would be.  Another text's syllable toned there would
      // be weighed by its tone at once, not after its rest: a risk.
      if (tone0() != 0 || tone1() != 0) return VN_NO_SORT_KEY;
      // From the first vowel on, one byte a character.
      std::uint8_t* const held = k - (p - vowel);
      if (Compound) {
        // Against a syllable the word is weighed letter by letter all the
        // same: where a shorter syllable's initial consonants end within
        // its own, that syllable's mark meets one of its letters; where a
        // longer one's go on behind them, its own mark meets their next
        // consonant.  More initial consonants than a syllable's are no
        // initial at all.
        if (initial > viet_syllable::MAX_INITIAL) return VN_NO_SORT_KEY;
        const std::size_t start =
            static_cast<std::size_t>(held - key) - (initial > 0 ? 1 : 0) - static_cast<std::size_t>(initial);
        for (auto j = decltype(initial){1}; j < initial; ++j)
          if (!sink.Add(start + static_cast<std::size_t>(j), static_cast<std::size_t>(word + j - text), RISK_INITIAL,
                        spell(At<Fold>(word + j))))
            return VN_NO_SORT_KEY;
        if (initial > 0 && !sink.Add(static_cast<std::size_t>(held - key) - 1, static_cast<std::size_t>(vowel - text),
                                     RISK_INITIAL_END, codes[vowel[0]].toneless))
          return VN_NO_SORT_KEY;
      }
      if (!sink.Add(static_cast<std::size_t>(held - key), static_cast<std::size_t>(vowel - text), RISK_TONE,
                    At<Fold>(vowel)))
        return VN_NO_SORT_KEY;
      if (vowels > 1 && !sink.Add(static_cast<std::size_t>(held - key) + 1, static_cast<std::size_t>(vowel - text) + 1,
                                  RISK_TONE, At<Fold>(vowel + 1)))
        return VN_NO_SORT_KEY;
      while (cls >= CLASS_VOWEL) {
        *k++ = codes[c].rank;
        next();
      }
    }
    // c ends the word: the end of the text or a non-letter, which folding
    // leaves as it is.  One that outweighs a letter is out of order against
    // a text whose word goes on with that letter: a risk.
    if (c >= kLowestLetter &&
        !sink.Add(static_cast<std::size_t>(k - key), static_cast<std::size_t>(p - text), RISK_FOLLOWER, codes[c].rank))
      return VN_NO_SORT_KEY;
    *k++ = kWordEnd;
    *k++ = tone1();
    *k++ = tone0();
  }
}

}  // namespace

std::size_t VnSortKeyBound(std::size_t length, unsigned caseMode) {
  // Words are separated, so there are at most (length + 1) / 2 of them,
  // each with three bytes after its letters.
  const std::size_t folded = length + 3 * ((length + 1) / 2);
  return caseMode == 0 ? folded : folded + 1 + length;
}

std::size_t viet_sortkey::KeyBound(std::size_t length, unsigned caseMode, bool compound) {
  // The compound order's mark is one byte more a word.
  return VnSortKeyBound(length, caseMode) + (compound ? (length + 1) / 2 : 0);
}

namespace {

// Returns the length of the key of text under caseMode, or VN_NO_SORT_KEY,
// having written the risks' count to *count, the last cut passed within
// cutWithin to *passed and, for a part, its end to *end.
//
// Out-pointers, in this file only: the builder is inlined into the comb
// sort's busiest loop, and writing the cut it passes into a variable of
// its own, as here, leaves that loop as tight as it was, while a Result
// filled in place cost it instructions on every character (bench/README.md).
template <bool Partial, bool Compound>
std::size_t BuildKey(const char* text, unsigned caseMode, std::uint8_t* key, Risk* risks, std::size_t riskRoom,
                     std::size_t* count, Cut from, std::size_t cutWithin, Cut* passed, const Reach& reach,
                     Cut* end) {
  *count = 0;
  *passed = Cut{0, 0, 0};
  *end = Cut{0, 0, 0};
  if (!viet_marks::KeysAreInitial) return VN_NO_SORT_KEY;
  if (from.risks > riskRoom) return VN_NO_SORT_KEY;
  const auto* t = reinterpret_cast<const std::uint8_t*>(text);
  RiskSink sink{risks, riskRoom, from.risks};
  std::size_t n;
  if (caseMode == 0) {
    n = Build<false, Partial, Compound>(t, key, sink, from, cutWithin, passed, reach, end);
  } else {
    if (caseMode != (CASE_FOLD | CASE_TIEBREAK)) return VN_NO_SORT_KEY;
    n = Build<true, Partial, Compound>(t, key, sink, from, cutWithin, passed, reach, end);
  }
  if (n != VN_NO_SORT_KEY) *count = sink.count;
  return n;
}

}  // namespace

namespace {

// The key of the request, whole or a part as far as reach.
template <bool Partial>
Result BuildFor(const Request& r, Reach reach) {
  std::size_t risks;
  Cut passed;
  Cut end;
  const std::size_t n =
      r.compound ? BuildKey<Partial, true>(r.text, r.caseMode, r.key, r.risks, r.riskRoom, &risks, r.from, r.cutWithin,
                                           &passed, reach, &end)
                 : BuildKey<Partial, false>(r.text, r.caseMode, r.key, r.risks, r.riskRoom, &risks, r.from,
                                            r.cutWithin, &passed, reach, &end);
  return Result{n, risks, passed, end};
}

}  // namespace

Result viet_sortkey::BuildSortKey(const Request& r) { return BuildFor<false>(r, WHOLE_KEY); }

Result viet_sortkey::BuildSortKeyPart(const Request& r, Reach reach) { return BuildFor<true>(r, reach); }

std::size_t VnSortKey(const char* text, unsigned caseMode, std::uint8_t* key) {
  const Request request{.text = text, .caseMode = caseMode, .key = key, .risks = nullptr, .riskRoom = 0};
  return viet_sortkey::BuildSortKey(request).length;
}

std::size_t viet_sortkey::RiskSpan(const Risk& risk) {
  return risk.kind == RISK_TONE ? std::size_t{risk.keyOffset} + 1 : risk.keyOffset;
}

bool viet_sortkey::RiskClear(const Risk& risk, const std::uint8_t* key, const KeyedText& other, unsigned caseMode) {
  // Keys that part before the risk's place are ordered there.
  const std::size_t span = RiskSpan(risk);
  if (other.length < span || std::memcmp(key, other.key, span) != 0) return true;
  return RiskClearShared(risk, other, caseMode);
}

bool viet_sortkey::RiskClearShared(const Risk& risk, const KeyedText& other, unsigned caseMode) {
  if (risk.kind == RISK_INITIAL) {
    // Sharing the letters before it, the other word is a syllable whose
    // initial consonants end here when the mark stands here; the mark
    // orders it first, right only when its first vowel, the byte behind
    // the mark, weighs less than this text's character.
    const std::size_t at = risk.keyOffset;
    if (other.length <= at + 1 || other.key[at] != Codes.rank[caseMode != 0 ? 0x61u : 0x41u]) return true;
    return other.key[at + 1] < risk.value;
  }
  if (risk.kind == RISK_INITIAL_END) {
    // Sharing the initial consonants before it, the other word ends there
    // or has its first vowel there too, or goes on with a consonant, which
    // the mark orders behind this word; right only when this word's first
    // vowel weighs less than that consonant.
    const std::size_t at = risk.keyOffset;
    return other.length <= at || other.key[at] <= Codes.rank[caseMode != 0 ? 0x61u : 0x41u] ||
           other.key[at] > risk.value;
  }
  if (risk.kind == RISK_TONE) {
    // Sharing the span, the other text holds a letter of the same base
    // there; it must be the very same letter, not another tone of it.
    const auto c = static_cast<unsigned char>(other.text[risk.textOffset]);
    return (caseMode != 0 ? Codes.lower[c] : c) == risk.value;
  }
  // The other word ends here too, or goes on with a letter that outweighs
  // the character after this one.
  if (other.length == risk.keyOffset) return true;
  const std::uint8_t next = other.key[risk.keyOffset];
  return next == kWordEnd || next > risk.value;
}
