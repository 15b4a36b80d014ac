// The comparison splits the words it hands to the syllable level on a path
// of its own, which only measures the three runs (ShapeOf).  It must accept
// and reject exactly the texts VnSplitSyllable accepts and rejects with flags
// 0 and SPLIT_LOWER, with parts of the same lengths; and on texts with no q
// and no g the qu/gi rule cannot apply, so SPLIT_QU_GI changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/compare_checks.h"
#include "viet/internal/syllable_compare.h"
#include "viet/syllable.h"

namespace {

// Consonants and vowels of both cases (C0 capitals and đ among them), a
// space, a digit, a control character: every class a split meets.
const std::string kAlphabet =
    "bBnNhHtTaAoOuUyY 7\x01"
    "\xE0\xC0\xE1\xA1\x81\xC6\x02\xF4\xDF\xBF\x14\xF0\xD0";

void ExpectSameSplit(const std::string& text, int flags) {
  SyllableParts plain{};
  SyllableParts general{};
  std::memset(&plain, 0x55, sizeof plain);
  std::memset(&general, 0x55, sizeof general);
  const int n = VnSplitSyllable(text.c_str(), plain, flags);
  ASSERT_EQ(n, VnSplitSyllable(text.c_str(), general, flags | SPLIT_QU_GI))
      << '"' << text << "\" flags " << flags;
  const viet_compare::SyllableShape shape = viet_compare::ShapeOf(text.c_str());
  ASSERT_EQ(shape.vowel != 0, n != 0) << '"' << text << "\" flags " << flags;
  if (n == 0) return;  // the parts of a rejected text are unspecified
  EXPECT_STREQ(plain.initial, general.initial) << text;
  EXPECT_STREQ(plain.vowel, general.vowel) << text;
  EXPECT_STREQ(plain.final, general.final) << text;
  EXPECT_STREQ(plain.marks, "") << text;
  EXPECT_EQ(shape.initial, std::strlen(plain.initial)) << text;
  EXPECT_EQ(shape.vowel, std::strlen(plain.vowel)) << text;
  EXPECT_EQ(shape.final, std::strlen(plain.final)) << text;
  EXPECT_EQ(static_cast<int>(shape.initial + shape.vowel + shape.final), n) << text;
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
