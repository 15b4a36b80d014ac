#include "viet/compare.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "viet/chars.h"
#include "viet/internal/codes.h"
#include "viet/internal/compare.h"
#include "viet/internal/mark_state.h"
#include "viet/internal/syllable_compare.h"

std::uint8_t gDepth = 0;

namespace {

// Returns the first position below n at which a and b differ, or n when
// their first n bytes are the same.  Compares eight bytes at a time; the
// last block overlaps the one before when n is not a multiple of eight, and
// n below eight is left to the caller's byte-by-byte scan (0).
std::size_t SharedBeginning(const unsigned char* a, const unsigned char* b, std::size_t n) {
  if (n < 8) return 0;
  auto firstDifference = [&](std::size_t at) -> std::size_t {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + at, 8);
    std::memcpy(&y, b + at, 8);
    if (x == y) return 8;
    const std::uint64_t diff = x ^ y;
    // The first differing byte in memory order.
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                               : std::countl_zero(diff);
    return static_cast<std::size_t>(bit / 8);
  };
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (const std::size_t k = firstDifference(i); k < 8) return i + k;
  if (i == n) return n;
  // The bytes from n - 8 up to i are the same already.
  const std::size_t k = firstDifference(n - 8);
  return k < 8 ? n - 8 + k : n;
}

int TieBreak(const char* a, const char* b, std::size_t start);

// Returns false when the syllable level, reached without the compound flag
// at a difference between the vowels ca and cb at position i of a, is
// bound to give the plain result.  The initial consonants lie before the
// difference, so they are the same, and the letter at the vowel position
// that carries the comparison (the first, or the second when the first is
// the same in both) is either the differing letter or a shared one.  A
// shared one sends the comparison to the tails, which differ first at i
// as the strings do; a differing one with two base letters sends it to the
// vowels, which differ first at i too.  Only one letter in two tones at the
// first or second vowel position is weighed otherwise: the rest of the
// syllable before the tone.
inline bool MayDeferTone(const unsigned char* a, std::size_t i, unsigned ca, unsigned cb) {
  using viet_codes::Codes;
  if (i >= 2 && Codes.charClass[a[i - 1]] == CLASS_VOWEL && Codes.charClass[a[i - 2]] == CLASS_VOWEL)
    return false;  // the third vowel or later
  // The base letters are the grid's while the mark keys are the initial
  // ones; replaced keys leave the test to the syllable level.
  return !viet_marks::KeysAreInitial || Codes.toneless[ca] == Codes.toneless[cb];
}

// The comparison, given that the first start bytes of a and b are the same
// and none of them is NUL; readyA and readyB, when not null, are a and b
// made ready by PrepareText.  Inlined into both entry points; the
// tie-break, which calls it again, is not.
[[gnu::always_inline]] inline int CompareFrom(const char* a, const char* b, std::size_t start,
                                               unsigned caseMode, int compound,
                                               const viet_compare::PreparedText* readyA = nullptr,
                                               const viet_compare::PreparedText* readyB = nullptr) {
  using viet_codes::Codes;
  const auto* ua = reinterpret_cast<const unsigned char*>(a);
  const auto* ub = reinterpret_cast<const unsigned char*>(b);

  // Scan to the first difference or the end of either string.  Positions are
  // size_t: a line of any length is compared whole.  The end stops the scan
  // unfolded: NUL weighs least of all, so the shorter string sorts first
  // whatever the other holds.  Bytes that are the same are the same folded.
  std::size_t i = start;
  unsigned ca = ua[i];
  unsigned cb = ub[i];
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
        (compound != 0 ||
         (gDepth == 0 && classA == CLASS_VOWEL && classB == CLASS_VOWEL && MayDeferTone(ua, i, ca, cb)))) {
      // The word holding the difference starts after the last non-letter of
      // the first string before it (folding keeps every class), found only
      // now that it is needed.
      std::size_t wordStart = i;
      while (wordStart > 0 && Codes.charClass[ua[wordStart - 1]] >= CLASS_VOWEL) --wordStart;
      // Both words agree up to the difference.
      const std::size_t same = i - wordStart;
      result = wordStart == 0 && readyA != nullptr
                   ? viet_compare::CompareShapedSyllables(a, readyA->shape, b, readyB->shape, same, caseMode)
                   : viet_compare::CompareSyllablesAt(a, b, wordStart, same, caseMode);
    }
  }

  ++gDepth;
  if (result == viet_compare::SYLLABLE_NO_SPLIT)
    result = viet_codes::CompareCodes(static_cast<unsigned char>(ca), static_cast<unsigned char>(cb));
  // A tie after folding is broken case-sensitively from the start.  gDepth is
  // at least 1 here, so this nested call takes the plain path.
  const int decided =
      result == 0 && (caseMode & CASE_TIEBREAK) != 0 ? TieBreak(a, b, start) : result;
  --gDepth;
  return decided;
}

// The case-sensitive comparison that breaks a tie after folding, nested
// (gDepth is at least 1), so it takes the plain path.
[[gnu::noinline]] int TieBreak(const char* a, const char* b, std::size_t start) {
  return CompareFrom(a, b, start, 0, 0);
}

}  // namespace

int VnCompare(const char* a, const char* b, unsigned caseMode, int compound) {
  return CompareFrom(a, b, 0, caseMode, compound);
}

viet_compare::PreparedText viet_compare::PrepareText(const char* text) {
  return PreparedText{text, std::strlen(text), ShapeOf(text)};
}

int viet_compare::ComparePrepared(const PreparedText& a, const PreparedText& b, unsigned caseMode, int compound) {
  const std::size_t n = a.length < b.length ? a.length : b.length;
  const std::size_t start = SharedBeginning(reinterpret_cast<const unsigned char*>(a.text),
                                            reinterpret_cast<const unsigned char*>(b.text), n);
  return CompareFrom(a.text, b.text, start, caseMode, compound, &a, &b);
}
