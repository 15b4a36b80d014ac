#include "viet/internal/syllable_compare.h"

#include "viet/chars.h"
#include "viet/internal/codes.h"
#include "viet/internal/syllable.h"
#include "viet/marks.h"

namespace viet_compare {

namespace {

// A part of a syllable as it stands in the text: no copy is made.  The
// parts follow one another in the text, so the rest of the vowel and the
// final consonants also form one run.
struct Part {
  const unsigned char* text;
  int length;
};

struct Syllable {
  Part initial;
  Part vowel;
  Part final;
};

// Returns the length of the run of class cls at text, or -1 when it is
// longer than limit.
int Run(const unsigned char* text, int cls, int limit) {
  int n = 0;
  while (viet_codes::Class(text[n]) == cls)
    if (++n > limit) return -1;
  return n;
}

// Splits the word at text as VnSplitSyllable does; vowel 0 when it rejects
// it.  Lower-casing keeps every class, so the parts do not depend on the
// case mode; only their comparison does.
SyllableShape Shape(const unsigned char* text) {
  constexpr SyllableShape kNone{0, 0, 0};
  const int initial = Run(text, CLASS_CONSONANT, viet_syllable::MAX_INITIAL);
  if (initial < 0) return kNone;
  const unsigned char* vowel = text + initial;
  const int vowels = Run(vowel, CLASS_VOWEL, viet_syllable::MAX_VOWEL);
  if (vowels <= 0) return kNone;  // no vowel before the first non-letter, or too many
  const unsigned char* final = vowel + vowels;
  const int finals = Run(final, CLASS_CONSONANT, viet_syllable::MAX_FINAL);
  if (finals < 0) return kNone;
  if (viet_codes::Class(final[finals]) == CLASS_VOWEL) return kNone;  // "bana"
  return SyllableShape{static_cast<std::uint8_t>(initial), static_cast<std::uint8_t>(vowels),
                       static_cast<std::uint8_t>(finals)};
}

Syllable PartsOf(const unsigned char* text, SyllableShape shape) {
  const unsigned char* vowel = text + shape.initial;
  return Syllable{{text, shape.initial}, {vowel, shape.vowel}, {vowel + shape.vowel, shape.final}};
}

template <bool Fold>
unsigned char At(const Part& p, int k) {
  return Fold ? viet_codes::Lower(p.text[k]) : p.text[k];
}

// The plain comparison of two parts, their letters folded when Fold is set,
// the end of a part weighing least of all: what VnCompare(x, y, 0, 0) gives
// for the parts copied out as lower-cased strings.
template <bool Fold>
[[gnu::always_inline]] inline int ComparePart(const Part& x, const Part& y) {
  const int n = x.length < y.length ? x.length : y.length;
  for (int k = 0; k < n; ++k) {
    const unsigned char cx = At<Fold>(x, k);
    const unsigned char cy = At<Fold>(y, k);
    if (cx != cy) return viet_codes::CompareCodes(cx, cy);
  }
  return x.length == y.length ? 0 : x.length < y.length ? -1 : 1;
}

template <bool Fold>
int CompareSplit(const Syllable& a, const Syllable& b, std::size_t same) {
  // Initial consonants of one length that lie within the beginning the two
  // words share are equal, and nothing is left to compare in them: the
  // usual case without the compound flag, where the difference lies in the
  // vowels.
  const bool sharedInitials =
      a.initial.length == b.initial.length && static_cast<std::size_t>(a.initial.length) <= same;
  if (!sharedInitials) {
    // One syllable without an initial consonant: its first vowel meets the
    // other's first consonant ("an" before "ban").
    const bool noInitialA = a.initial.length == 0;
    const bool noInitialB = b.initial.length == 0;
    if (noInitialA != noInitialB)
      return noInitialA ? ComparePart<Fold>(a.vowel, b.initial) : ComparePart<Fold>(a.initial, b.vowel);

    // Initial clusters as whole strings, so a cluster sorts after every
    // shorter cluster it begins with: "c" before "ch", "ng" before "ngh".
    if (const int r = ComparePart<Fold>(a.initial, b.initial); r != 0) return r;
  }

  // When both vowels begin with the same letter and go on, the second letter
  // carries the comparison ("hoa" against "hoà").
  const bool sameFirst =
      At<Fold>(a.vowel, 0) == At<Fold>(b.vowel, 0) && a.vowel.length > 1 && b.vowel.length > 1;
  const int k = sameFirst ? 1 : 0;

  // That letter without its tone, its modifier kept: a differs from ă, and
  // á does not.
  if (VnBaseLetter(At<Fold>(a.vowel, k), 1) != VnBaseLetter(At<Fold>(b.vowel, k), 1))
    return ComparePart<Fold>(a.vowel, b.vowel);

  // The rest of the syllable before the tones of the vowel letter: "àn"
  // before "anh" (n before nh).  Letters after position k belong to the
  // tail with their tones, so in "chuyện" against "chuyết" the ệ and ế
  // decide before n and t do.
  const Part tailA{a.vowel.text + k + 1, a.vowel.length - k - 1 + a.final.length};
  const Part tailB{b.vowel.text + k + 1, b.vowel.length - k - 1 + b.final.length};
  if (const int r = ComparePart<Fold>(tailA, tailB); r != 0) return r;

  // Tones last: "an" before "àn".
  return ComparePart<Fold>(a.vowel, b.vowel);
}

}  // namespace

SyllableShape ShapeOf(const char* text) { return Shape(reinterpret_cast<const unsigned char*>(text)); }

int CompareShapedSyllables(const char* a, SyllableShape shapeA, const char* b, SyllableShape shapeB,
                           std::size_t same, unsigned caseMode) {
  if (shapeA.vowel == 0 || shapeB.vowel == 0) return SYLLABLE_NO_SPLIT;
  const Syllable sa = PartsOf(reinterpret_cast<const unsigned char*>(a), shapeA);
  const Syllable sb = PartsOf(reinterpret_cast<const unsigned char*>(b), shapeB);
  return caseMode != 0 ? CompareSplit<true>(sa, sb, same) : CompareSplit<false>(sa, sb, same);
}

int CompareSyllablesAt(const char* a, const char* b, std::size_t wordStart, std::size_t same,
                       unsigned caseMode) {
  // qu and gi are not clusters here: q and g stand alone as initials, so
  // "gia" against "gà" weighs i against à.
  return CompareShapedSyllables(a + wordStart, ShapeOf(a + wordStart), b + wordStart,
                                ShapeOf(b + wordStart), same, caseMode);
}

}  // namespace viet_compare
