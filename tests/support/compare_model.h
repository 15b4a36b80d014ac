// A plain model of VnCompare written over the library's smaller public
// operations: the scan one character at a time (folded, classified, its
// non-letters recorded), the hand-over to the syllable level on parts copied
// out by VnSplitSyllable, with the tails joined and every part compared by
// the model itself at a nested depth, and the tie-break.  The tests and the
// comparison fuzzer hold the fast comparison to it.  Header-only and free
// of any test framework, so that fuzz targets can use it too.
#ifndef TESTS_SUPPORT_COMPARE_MODEL_H
#define TESTS_SUPPORT_COMPARE_MODEL_H

#include <cstddef>
#include <cstring>
#include <string>

#include "viet/chars.h"
#include "viet/compare.h"
#include "viet/marks.h"
#include "viet/syllable.h"

namespace support {

// Returns what VnCompare(a, b, mode, compound) returns when called at the
// nesting depth depth (0 for a top-level call).  Sets *syllableTie, when
// given, once the syllable level has found two split syllables equal, which
// never happens for two strings that differ there.
inline int ModelCompare(const char* a, const char* b, unsigned mode, int compound, int depth = 0,
                        bool* syllableTie = nullptr);

// The syllable level on two split words: the initials, the vowel letter
// that carries the comparison, the tails, the whole vowels.
inline int ModelSyllables(const SyllableParts& x, const SyllableParts& y, int depth) {
  const auto nested = [depth](const char* p, const char* q) { return ModelCompare(p, q, 0, 0, depth); };
  const bool noInitialX = x.initial[0] == '\0';
  const bool noInitialY = y.initial[0] == '\0';
  if (noInitialX != noInitialY) return noInitialX ? nested(x.vowel, y.initial) : nested(x.initial, y.vowel);
  if (const int r = nested(x.initial, y.initial); r != 0) return r;
  const std::size_t k =
      x.vowel[0] == y.vowel[0] && std::strlen(x.vowel) >= 2 && std::strlen(y.vowel) >= 2 ? 1 : 0;
  if (VnBaseLetter(x.vowel[k], 1) != VnBaseLetter(y.vowel[k], 1)) return nested(x.vowel, y.vowel);
  const std::string tailX = std::string(x.vowel + k + 1) + x.final;
  const std::string tailY = std::string(y.vowel + k + 1) + y.final;
  if (const int r = nested(tailX.c_str(), tailY.c_str()); r != 0) return r;
  return nested(x.vowel, y.vowel);
}

inline int ModelCompare(const char* a, const char* b, unsigned mode, int compound, int depth,
                        bool* syllableTie) {
  std::size_t i = 0;
  long lastNonLetter = -1;
  int classA = CLASS_END;
  int ca = 0;
  int cb = 0;
  bool differ = false;
  for (;;) {
    ca = static_cast<unsigned char>(a[i]);
    cb = static_cast<unsigned char>(b[i]);
    if (ca == 0 || cb == 0) break;
    if (mode != 0) {
      ca = VnToLower(ca);
      cb = VnToLower(cb);
    }
    classA = VnCharClass(ca);
    if (classA < CLASS_VOWEL) lastNonLetter = static_cast<long>(i);
    ++i;
    if (ca != cb) {
      differ = true;
      break;
    }
  }
  int result = VnCompareChar(ca, cb);
  if (differ && classA >= CLASS_VOWEL) {
    const int classB = VnCharClass(cb);
    if (classB >= CLASS_VOWEL &&
        (compound != 0 || (depth == 0 && classA == CLASS_VOWEL && classB == CLASS_VOWEL))) {
      const auto start = static_cast<std::size_t>(lastNonLetter + 1);
      const int flags = mode != 0 ? SPLIT_LOWER : 0;
      SyllableParts x;
      SyllableParts y;
      if (VnSplitSyllable(a + start, x, flags) != 0 && VnSplitSyllable(b + start, y, flags) != 0) {
        result = ModelSyllables(x, y, depth + 1);
        if (result == 0 && syllableTie != nullptr) *syllableTie = true;
      }
    }
  }
  if (result == 0 && (mode & CASE_TIEBREAK) != 0) result = ModelCompare(a, b, 0, 0, depth + 1);
  return result;
}

}  // namespace support

#endif  // TESTS_SUPPORT_COMPARE_MODEL_H
