#include "viet/syllable_compare.h"

#include "viet/codes.h"
#include "viet/marks.h"

namespace viet_compare {

namespace {

// Every part comparison is plain and case-sensitive: the parts already hold
// the characters as the scan compared them, and gDepth keeps it from
// splitting again, so it is VnCompare(x, y, 0, 0) without the call.
int ComparePart(const char* x, const char* y) { return viet_codes::ComparePlain(x, y); }

// Writes the letters of vowel after position k, then final, into tail.
// A tail holds at most 3 vowel letters and 3 final consonants.
void JoinTail(const char* vowel, int k, const char* final, char (&tail)[8]) {
  std::size_t n = 0;
  for (const char* p = vowel + k + 1; *p != '\0' && n < sizeof tail - 1; ++p) tail[n++] = *p;
  for (const char* p = final; *p != '\0' && n < sizeof tail - 1; ++p) tail[n++] = *p;
  tail[n] = '\0';
}

}  // namespace

bool SplitSyllablePair(const char* a, const char* b, std::size_t wordStart, unsigned caseMode,
                       SyllablePair& pair) {
  // qu and gi are not clusters here: q and g stand alone as initials, so
  // "gia" against "gà" weighs i against à.
  const int flags = caseMode != 0 ? SPLIT_LOWER : 0;
  return VnSplitSyllable(a + wordStart, pair.a, flags) != 0 &&
         VnSplitSyllable(b + wordStart, pair.b, flags) != 0;
}

int CompareSyllables(const SyllablePair& pair) {
  const SyllableParts& a = pair.a;
  const SyllableParts& b = pair.b;

  // One syllable without an initial consonant: its first vowel meets the
  // other's first consonant ("an" before "ban").
  const bool noInitialA = a.initial[0] == '\0';
  const bool noInitialB = b.initial[0] == '\0';
  if (noInitialA != noInitialB)
    return noInitialA ? ComparePart(a.vowel, b.initial) : ComparePart(a.initial, b.vowel);

  // Initial clusters as whole strings, so a cluster sorts after every
  // shorter cluster it begins with: "c" before "ch", "ng" before "ngh".
  if (const int r = ComparePart(a.initial, b.initial); r != 0) return r;

  // When both vowels begin with the same letter and go on, the second letter
  // carries the comparison ("hoa" against "hoà").
  const bool sameFirst = a.vowel[0] == b.vowel[0] && a.vowel[1] != '\0' && b.vowel[1] != '\0';
  const int k = sameFirst ? 1 : 0;

  // That letter without its tone, its modifier kept: a differs from ă, and
  // á does not.
  if (VnBaseLetter(a.vowel[k], 1) != VnBaseLetter(b.vowel[k], 1))
    return ComparePart(a.vowel, b.vowel);

  // The rest of the syllable before the tones of the vowel letter: "àn"
  // before "anh" (n before nh).  Letters after position k belong to the
  // tail with their tones, so in "chuyện" against "chuyết" the ệ and ế
  // decide before n and t do.
  char tailA[8];
  char tailB[8];
  JoinTail(a.vowel, k, a.final, tailA);
  JoinTail(b.vowel, k, b.final, tailB);
  if (const int r = ComparePart(tailA, tailB); r != 0) return r;

  // Tones last: "an" before "àn".
  return ComparePart(a.vowel, b.vowel);
}

}  // namespace viet_compare
