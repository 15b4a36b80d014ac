// Line comparison: the scan, case folding, the tie-break and gDepth.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/compare_checks.h"
#include "tests/support/random.h"
#include "viet/chars.h"
#include "viet/compare.h"

namespace {

using Case = support::CompareCase;

using support::Folded;
using support::NextRandom;

void ExpectBothOrders(const Case& c) {
  SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << "\" mode " << c.mode
                                  << " compound " << c.compound);
  support::ExpectBothOrders(c.a, c.b, c.mode, c.compound, c.expected);
}

// Characters for generated strings: plain and marked vowels of both cases
// (the C0 capitals among them), consonants, đ, space, digits, punctuation
// and a control character.
const std::string kAlphabet =
    "aAeEiIoOuUyYbBcChHnNgGtT "
    "019-,{\x01"
    "\xE0\xC0\xE1\xC1\xE5\xC5\xA1\x81\xC6\x02\xE2\xC2\xE7\x06\xEA\xCA\xF4\xD4"
    "\xBD\xB4\xDF\xBF\xD6\x14\xDC\x1E\xD5\x80\xE6\xFF\xF0\xD0";

std::string RandomString(std::uint64_t& state, std::size_t maxLen) {
  std::string s;
  for (std::size_t n = NextRandom(state) % (maxLen + 1); n > 0; --n)
    s += kAlphabet[NextRandom(state) % kAlphabet.size()];
  return s;
}

// Pairs that share a prefix, so that differences fall in every kind of place.
std::vector<std::pair<std::string, std::string>> GeneratedPairs() {
  std::uint64_t state = 20261222;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int n = 0; n < 3000; ++n) {
    std::string prefix = RandomString(state, 6);
    std::string a = prefix + RandomString(state, 4);
    std::string b = prefix + RandomString(state, 4);
    if (n % 5 == 0) b = Folded(a);  // equal but for case
    pairs.emplace_back(a, b);
  }
  return pairs;
}

}  // namespace

TEST(Compare, EdgeCases) {
  const Case cases[] = {
      {"", "", 0, 0, 0},
      {"", "a", 0, 0, -1},
      {"", "a", 3, 1, -1},
      {"an", "anh", 0, 0, -1},
      {"an", "anh", 3, 1, -1},
      {"ab", "AC", 0, 0, 1},
      {"ab", "AC", 1, 0, -1},
      {"ab", "AC", 2, 0, -1},
      {"ab", "AC", 3, 0, -1},
      {"Ba", "bA", 0, 0, -1},
      {"Ba", "bA", 1, 0, 0},
      {"Ba", "bA", 2, 0, -1},
      {"Ba", "bA", 3, 0, -1},
      {"ab", "aB", 1, 0, 0},
      {"ab", "aB", 3, 0, 1},
      // At the end of a string the other's character is not folded; NUL
      // still weighs least.
      {"", "A", 1, 0, -1},
      {"a", "AB", 1, 0, -1},
      {"\x80", "", 1, 0, 1},
      // A separator or a control character on either side: plain, even
      // with the compound flag.
      {"bac", "ba{", 0, 0, -1},
      {"bac", "ba{", 0, 1, -1},
      {"abx", "ab c", 0, 1, 1},
      {"a1", "a2", 0, 1, -1},
      {"a\x01", "a\x1F", 0, 1, -1},
      {"ab", "a\x01", 3, 1, 1},
      // Consonant differences without the compound flag: plain.
      {"da", "\xF0" "a", 0, 0, -1},
      {"Da", "\xD0" "a", 3, 0, -1},
      {"ba", "ca", 0, 0, -1},
      {"tu", "tha", 0, 0, 1},
      {"BA", "ba", 0, 0, -1},
      // A C0 capital folds to its small letter in the upper half.
      {"\x02", "\xC6", 1, 0, 0},
      {"\x02", "\xC6", 3, 0, -1},
      {"x\x1E" "n", "x\xDC" "n", 1, 0, 0},
  };
  for (const Case& c : cases) ExpectBothOrders(c);
}

TEST(Compare, IdenticalStringsAreEqualInEveryMode) {
  const char* texts[] = {"", "a", "Ti\xAA" "ng Vi\xAE" "t", "\x02\x05\x06\x14\x19\x1E", "12 ,;{}",
                         "\x01\x1F\x7F", "\xFF\xE6\xD0\xF0"};
  for (const char* t : texts)
    for (unsigned mode = 0; mode < 4; ++mode)
      for (int compound = 0; compound < 2; ++compound) {
        SCOPED_TRACE(testing::Message() << t << " mode " << mode << " compound " << compound);
        const std::string copy = t;  // a different buffer with the same bytes
        EXPECT_EQ(VnCompare(t, copy.c_str(), mode, compound), 0);
        EXPECT_EQ(gDepth, 0);
      }
}

// Inside another comparison (gDepth 1) a difference between two vowels
// gets the plain result: à weighs more than a, so àn sorts after anh.
TEST(Compare, NestedComparisonTakesThePlainPath) {
  const Case cases[] = {
      {"\xE0" "n", "anh", 0, 0, 1},
      {"ho\xE0", "h\xF2" "a", 0, 0, -1},
      {"\xC0" "n", "anh", 3, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
    gDepth = 1;
    support::ExpectBothOrders(c.a, c.b, c.mode, c.compound, c.expected, 1);
    gDepth = 0;
  }
}

TEST(Compare, ModeTwoFoldsLikeModeThree) {
  for (const auto& [a, b] : GeneratedPairs()) {
    for (int compound = 0; compound < 2; ++compound)
      ASSERT_EQ(VnCompare(a.c_str(), b.c_str(), 2, compound),
                VnCompare(a.c_str(), b.c_str(), 3, compound))
          << a << " vs " << b;
  }
}

TEST(Compare, PropertiesOverGeneratedStrings) { support::AssertComparisonProperties(GeneratedPairs()); }

TEST(Compare, ProperPrefixSortsFirst) {
  std::uint64_t state = 7;
  for (int n = 0; n < 2000; ++n) {
    const std::string a = RandomString(state, 8);
    std::string tail = RandomString(state, 4);
    if (tail.empty()) tail = "x";
    const std::string b = a + tail;
    for (unsigned mode = 0; mode < 4; ++mode)
      for (int compound = 0; compound < 2; ++compound) {
        ASSERT_EQ(VnCompare(a.c_str(), b.c_str(), mode, compound), -1) << a << " | " << b;
        ASSERT_EQ(VnCompare(b.c_str(), a.c_str(), mode, compound), 1) << a << " | " << b;
      }
  }
  EXPECT_EQ(gDepth, 0);
}
