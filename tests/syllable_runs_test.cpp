// The split without decomposition and without the qu/gi rule takes a path of
// its own, the one the comparison uses.  On texts with no q and no g the
// qu/gi rule cannot apply, so the general path (asked for with SPLIT_QU_GI)
// must give the same length and the same parts, with and without
// SPLIT_LOWER.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/compare_checks.h"
#include "viet/syllable.h"

namespace {

// Consonants and vowels of both cases (C0 capitals and đ among them), a
// space, a digit, a control character: every class a split meets.
const std::string kAlphabet =
    "bBnNhHtTaAoOuUyY 7\x01"
    "\xE0\xC0\xE1\xA1\x81\xC6\x02\xF4\xDF\xBF\x14\xF0\xD0";

void ExpectSameSplit(const std::string& text, int flags) {
  SyllableParts fast{};
  SyllableParts general{};
  std::memset(&fast, 0x55, sizeof fast);
  std::memset(&general, 0x55, sizeof general);
  const int n = VnSplitSyllable(text.c_str(), fast, flags);
  ASSERT_EQ(n, VnSplitSyllable(text.c_str(), general, flags | SPLIT_QU_GI))
      << '"' << text << "\" flags " << flags;
  if (n == 0) return;  // the parts of a rejected text are unspecified
  EXPECT_STREQ(fast.initial, general.initial) << text;
  EXPECT_STREQ(fast.vowel, general.vowel) << text;
  EXPECT_STREQ(fast.final, general.final) << text;
  EXPECT_STREQ(fast.marks, "") << text;
}

}  // namespace

TEST(SyllableRuns, AgreesWithTheGeneralSplitOnEveryShortText) {
  for (const std::string& text : support::AllStrings(3, kAlphabet))
    for (int flags : {0, SPLIT_LOWER}) ExpectSameSplit(text, flags);
}

TEST(SyllableRuns, AgreesWithTheGeneralSplitAtThePartLimits) {
  // Four initial consonants and five, four vowels and five, three finals and
  // four, each followed by the end, a space or another letter.
  const char* const kTexts[] = {
      "nnnna",  "nnnnna",  "baaaa",    "baaaaa",  "bannn", "bannnn",
      "nnnnaaaannn ", "nnnnaaaannnn", "BAaN", ("\x02" "n"), "\xF0\xE0n\x01", "ban7a",
      "bana",   "b",       "",         " ba",     "\xD0\xC0\xD0",
  };
  for (const char* text : kTexts)
    for (int flags : {0, SPLIT_LOWER}) ExpectSameSplit(text, flags);
}
