#include "viet/compare.h"

#include <cstddef>

#include "viet/chars.h"
#include "viet/syllable_compare.h"

std::uint8_t gDepth = 0;

int VnCompare(const char* a, const char* b, unsigned caseMode, int compound) {
  // Scan to the first difference.  Positions are size_t: a line of any
  // length is compared whole.
  std::size_t i = 0;
  std::ptrdiff_t lastNonLetter = -1;  // in the first string; the word start follows it
  int classA = CLASS_END;
  int ca = 0;
  int cb = 0;
  bool differ = false;
  for (;;) {
    ca = static_cast<unsigned char>(a[i]);
    cb = static_cast<unsigned char>(b[i]);
    // The end of either string stops the scan unfolded: NUL weighs least of
    // all, so the shorter string sorts first whatever the other holds.
    if (ca == 0 || cb == 0) break;
    if (caseMode != 0) {
      ca = VnToLower(ca);
      cb = VnToLower(cb);
    }
    classA = VnCharClass(ca);
    if (classA < CLASS_VOWEL) lastNonLetter = static_cast<std::ptrdiff_t>(i);
    ++i;
    if (ca != cb) {
      differ = true;
      break;
    }
  }

  // Hand-over decision: only a difference between two letters can go to the
  // syllable level; a separator or control character on either side always
  // gets the plain result.  Without the compound flag only a top-level
  // difference between two vowels goes there, so nested comparisons never
  // split again.  Everything before the difference is equal in both
  // strings, so the word holding it starts at the same place in both; a word
  // that does not split as a syllable falls back to the plain result.
  viet_compare::SyllablePair syllables;
  bool bySyllable = false;
  if (differ && classA >= CLASS_VOWEL) {
    const int classB = VnCharClass(cb);
    if (classB >= CLASS_VOWEL &&
        (compound != 0 || (gDepth == 0 && classA == CLASS_VOWEL && classB == CLASS_VOWEL))) {
      const auto wordStart = static_cast<std::size_t>(lastNonLetter + 1);
      bySyllable = viet_compare::SplitSyllablePair(a, b, wordStart, caseMode, syllables);
    }
  }

  ++gDepth;
  const int result = bySyllable ? viet_compare::CompareSyllables(syllables) : VnCompareChar(ca, cb);
  // A tie after folding is broken case-sensitively from the start.  gDepth is
  // at least 1 here, so this nested call takes the plain path.
  const int decided =
      result == 0 && (caseMode & CASE_TIEBREAK) != 0 ? VnCompare(a, b, 0, 0) : result;
  --gDepth;
  return decided;
}
