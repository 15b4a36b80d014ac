#include "viet/compare.h"

#include <cstddef>

#include "viet/chars.h"
#include "viet/codes.h"
#include "viet/syllable_compare.h"

std::uint8_t gDepth = 0;

int VnCompare(const char* a, const char* b, unsigned caseMode, int compound) {
  using viet_codes::Codes;
  const auto* ua = reinterpret_cast<const unsigned char*>(a);
  const auto* ub = reinterpret_cast<const unsigned char*>(b);

  // Scan to the first difference or the end of either string.  Positions are
  // size_t: a line of any length is compared whole.  The end stops the scan
  // unfolded: NUL weighs least of all, so the shorter string sorts first
  // whatever the other holds.
  std::size_t i = 0;
  unsigned ca = ua[0];
  unsigned cb = ub[0];
  if (caseMode == 0) {
    while (ca == cb && ca != 0) {
      ++i;
      ca = ua[i];
      cb = ub[i];
    }
  } else {
    while (ca != 0 && cb != 0) {
      const unsigned fa = Codes.lower[ca];
      const unsigned fb = Codes.lower[cb];
      if (fa != fb) {
        ca = fa;
        cb = fb;
        break;
      }
      ++i;
      ca = ua[i];
      cb = ub[i];
    }
  }
  const bool differ = ca != 0 && cb != 0;  // else the end of a string, or both

  // Hand-over decision: only a difference between two letters can go to the
  // syllable level; a separator or control character on either side always
  // gets the plain result.  Without the compound flag only a top-level
  // difference between two vowels goes there, so nested comparisons never
  // split again.  Everything before the difference is equal in both
  // strings, so the word holding it starts at the same place in both; a word
  // that does not split as a syllable falls back to the plain result.
  int result = viet_compare::SYLLABLE_NO_SPLIT;
  if (differ) {
    const int classA = Codes.charClass[ca];
    const int classB = Codes.charClass[cb];
    if (classA >= CLASS_VOWEL && classB >= CLASS_VOWEL &&
        (compound != 0 || (gDepth == 0 && classA == CLASS_VOWEL && classB == CLASS_VOWEL))) {
      // The word holding the difference starts after the last non-letter of
      // the first string before it (folding keeps every class), found only
      // now that it is needed.
      std::size_t wordStart = i;
      while (wordStart > 0 && Codes.charClass[ua[wordStart - 1]] >= CLASS_VOWEL) --wordStart;
      result = viet_compare::CompareSyllablesAt(a, b, wordStart, caseMode);
    }
  }

  ++gDepth;
  if (result == viet_compare::SYLLABLE_NO_SPLIT)
    result = viet_codes::CompareCodes(static_cast<unsigned char>(ca), static_cast<unsigned char>(cb));
  // A tie after folding is broken case-sensitively from the start.  gDepth is
  // at least 1 here, so this nested call takes the plain path.
  const int decided =
      result == 0 && (caseMode & CASE_TIEBREAK) != 0 ? VnCompare(a, b, 0, 0) : result;
  --gDepth;
  return decided;
}
