/*
 * Builds exhaustive sets of short strings and checks VnCompare over pairs of strings: its sign
 * when the arguments are swapped, when it reports equality, and the value it leaves in gDepth.
 */
#include "tests/support/compare_checks.h"

#include <gtest/gtest.h>

#include "viet/chars.h"
#include "viet/compare.h"

namespace support {

std::vector<std::string> AllStrings(std::size_t maxLength, const std::string& alphabet) {
  std::vector<std::string> out{""};
  std::size_t from = 0;
  for (std::size_t length = 1; length <= maxLength; ++length) {
    // Only strings of the previous length, from up to to, are extended; to is fixed first because
    // out grows meanwhile. Alphabet "ab" with maxLength 2 gives "", a, b, aa, ab, ba, bb.
    const std::size_t to = out.size();
    for (std::size_t k = from; k < to; ++k)
      for (char c : alphabet) out.push_back(out[k] + c);
    from = to;
  }
  return out;
}

std::string Folded(const std::string& s) {
  std::string out;
  for (char ch : s) out += static_cast<char>(VnToLower(ch));
  return out;
}

// The depth must come out the same in both directions, while the result changes sign.
void ExpectBothOrders(const char* a, const char* b, unsigned mode, int compound, int expected, int depth) {
  EXPECT_EQ(VnCompare(a, b, mode, compound), expected);
  EXPECT_EQ(gDepth, depth);
  EXPECT_EQ(VnCompare(b, a, mode, compound), -expected);
  EXPECT_EQ(gDepth, depth);
}

// Each pair goes through eight combinations of mode and compound; the first failed assertion ends
// the whole check.
void AssertComparisonProperties(const std::vector<std::pair<std::string, std::string>>& pairs) {
  for (const auto& [a, b] : pairs)
    for (unsigned mode = 0; mode < 4; ++mode)
      for (int compound = 0; compound < 2; ++compound) {
        SCOPED_TRACE(testing::Message() << '"' << a << "\" vs \"" << b << "\" mode " << mode
                                        << " compound " << compound);
        const int r = VnCompare(a.c_str(), b.c_str(), mode, compound);
        ASSERT_EQ(gDepth, 0);
        ASSERT_TRUE(r == -1 || r == 0 || r == 1);
        ASSERT_EQ(VnCompare(b.c_str(), a.c_str(), mode, compound), -r);
        ASSERT_EQ(gDepth, 0);
        // Equal exactly when the bytes are, or with folding alone (mode 1)
        // when the lower-cased bytes are.
        const bool equal = mode == 1 ? Folded(a) == Folded(b) : a == b;
        ASSERT_EQ(r == 0, equal);
      }
}

}  // namespace support
