// The comparison's scan reads the character tables directly and looks for
// the word start only when it hands over to the syllable level, and the
// syllable level compares the parts where they stand in the text.  These
// tests hold both to a plain reading of the rule, written over the public
// operations: every examined position folded, classified and its
// non-letters recorded, every result from VnCompareChar, and at the
// syllable level the parts copied out by VnSplitSyllable, the tails joined
// and every part compared at a nested depth (tests/support/compare_model.h).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/compare_checks.h"
#include "tests/support/compare_model.h"
#include "tests/support/random.h"
#include "viet/chars.h"
#include "viet/compare.h"
#include "viet/internal/compare.h"

namespace {

using support::AllStrings;
using support::NextRandom;

// Letters of both cases (the C0 capitals among them), marked vowels,
// consonants that make clusters, đ, a space, a digit, punctuation and a
// control character: every class and every way through the hand-over.
const std::string kAlphabet =
    "aAoOuUnNgGhHcC 1{\x01"
    "\xE0\xC0\xE1\xC1\xA1\x81\xC6\x02\xF4\xD4\xDF\xBF\xD6\x14\xF0\xD0";

void ExpectAgreement(const std::string& a, const std::string& b) {
  for (unsigned mode = 0; mode < 4; ++mode)
    for (int compound = 0; compound < 2; ++compound) {
      const int want = support::ModelCompare(a.c_str(), b.c_str(), mode, compound);
      ASSERT_EQ(VnCompare(a.c_str(), b.c_str(), mode, compound), want)
          << '"' << a << "\" vs \"" << b << "\" mode " << mode << " compound " << compound;
      ASSERT_EQ(gDepth, 0);
      // Texts made ready: the length up to the first NUL (a string may
      // hold bytes behind it) and the first syllable split in advance.
      ASSERT_EQ(viet_compare::ComparePrepared(viet_compare::PrepareText(a.c_str()),
                                              viet_compare::PrepareText(b.c_str()), mode, compound),
                want)
          << '"' << a << "\" vs \"" << b << "\" mode " << mode << " compound " << compound
          << ", keys made ready";
      ASSERT_EQ(gDepth, 0);
    }
}

}  // namespace

TEST(CompareScan, AgreesWithTheRuleOnEveryShortPair) {
  // Every pair of strings of up to two characters over a smaller alphabet,
  // and every string of three against its neighbours in the list.
  const std::string small = "aAnhg \xE0\xC0\x02\xC6\xF0\x01";
  const std::vector<std::string> shorter = AllStrings(2, small);
  for (const std::string& a : shorter)
    for (const std::string& b : shorter) ExpectAgreement(a, b);
  const std::vector<std::string> three = AllStrings(3, small);
  for (std::size_t k = 1; k < three.size(); ++k) ExpectAgreement(three[k - 1], three[k]);
}

TEST(CompareScan, AgreesWithTheRuleAfterLongSharedPrefixes) {
  // Words and separators up to the difference, so that the word start lies
  // anywhere: at 0, after a space, after a digit, deep inside a long line.
  std::uint64_t state = 11;
  auto pick = [&](std::size_t maxLength) {
    std::string s;
    for (std::size_t n = NextRandom(state) % (maxLength + 1); n > 0; --n)
      s += kAlphabet[NextRandom(state) % kAlphabet.size()];
    return s;
  };
  for (int n = 0; n < 20000; ++n) {
    const std::string prefix = pick(n % 10 == 0 ? 300 : 12);
    ExpectAgreement(prefix + pick(5), prefix + pick(5));
  }
}

TEST(CompareScan, AgreesWithTheRuleAtThePartLimits) {
  // Each pair differs in its vowel, where the plain result and the syllable
  // level disagree, in a word with the most letters a part may hold and in
  // one with a letter more, which splits no more and falls back to the
  // plain result.
  const std::pair<const char*, const char*> kPairs[] = {
      {"b\xE0" "bbb", "bac"},    {"b\xE0" "bbbb", "bac"},    // three finals, four
      {"nnnn\xE0" "b", "nnnnac"}, {"nnnnn\xE0" "b", "nnnnnac"},  // four initials, five
      {"bo\xE0" "aab", "boaaac"}, {"bo\xE0" "aaab", "boaaaac"},  // four vowels, five
      {"x B\xC0" "BBB", "x BAC"}, {"x B\xC0" "BBBB", "x BAC"},  // capitals, after a space
      {"b\xE0" "bbba", "bac"},   {"b\xE0" "b1", "bac"},        // a vowel after the finals; a digit
  };
  for (const auto& [a, b] : kPairs) {
    ExpectAgreement(a, b);
    ExpectAgreement(b, a);
  }
}

TEST(CompareScan, PreparedKeysAgreeAtEveryBlockOffset) {
  // A difference, or the end of one string, at each offset around the
  // eight-byte blocks, with a case difference or a vowel difference there,
  // the same bytes again behind it, and bytes behind a NUL that must not
  // count.
  const std::string base = "nguoi ta noi ba ban bang chuyen tuyet hoa xin chao ";
  for (std::size_t at = 0; at < 40; ++at) {
    const std::string prefix = base.substr(0, at);
    const std::pair<std::string, std::string> kPairs[] = {
        {prefix + "ba", prefix + "b\xE0"},
        {prefix + "ba con ch\xE1u", prefix + "b\xE0 con ch\xE1u"},  // the same bytes behind it
        {prefix + "Ba", prefix + "ba"},
        {prefix + "an", prefix + "\xE0n"},
        {prefix, prefix + "a"},
        {prefix + "x", prefix + "y"},
        {prefix + std::string("a\0z", 3), prefix + std::string("a\0b", 3)},
    };
    for (const auto& [a, b] : kPairs) {
      ExpectAgreement(a, b);
      ExpectAgreement(b, a);
    }
  }
}
