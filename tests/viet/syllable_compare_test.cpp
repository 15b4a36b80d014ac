// The syllable level of the comparison: initial clusters as whole strings
// (with the compound flag), the vowel letter without its tone, then the
// tail, then the tones.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/compare_checks.h"
#include "tests/support/random.h"
#include "viet/chars.h"
#include "viet/compare.h"

namespace {

using Case = support::CompareCase;

// VISCII letters used below.
#define A_GRAVE "\xE0"      // à
#define A_BREVE "\xE5"      // ă
#define CAP_A_GRAVE "\xC0"  // À
#define O_GRAVE "\xF2"      // ò
#define O_CIRC "\xF4"       // ô
#define U_HORN "\xDF"       // ư
#define E_CIRC_ACUTE "\xAA" // ế
#define E_CIRC_GRAVE "\xAB" // ề
#define E_CIRC_DOT "\xAE"   // ệ

const Case kCases[] = {
    {"an", A_GRAVE "n", 0, 0, -1, "tails equal; a before à"},
    {A_GRAVE "n", "anh", 0, 0, -1, "tails n before nh, where letter order says à after a"},
    {"an", A_BREVE "n", 0, 0, -1, "a and ă differ as letters: the vowels decide"},
    {"ba", "b" A_GRAVE, 0, 0, -1, "tails empty; a before à"},
    {"b" A_GRAVE, "bac", 0, 0, -1, "empty tail before c"},
    {"b" A_GRAVE "n", "ban", 0, 0, 1, "tails equal; à after a"},
    {"b" A_GRAVE "n", "bang", 0, 0, -1, "tails n before ng"},
    {"bai", "b" A_GRAVE "n", 0, 0, -1, "k is 0; tails i before n"},
    {"b" A_GRAVE " con", "ba c" O_CIRC, 0, 0, 1, "decided in the first syllable alone"},
    {"xin ch" A_GRAVE "o", "xin chao", 0, 0, 1, "the word starts after the space"},
    {"hoa", "ho" A_GRAVE, 0, 0, -1, "k is 1; tails equal; oa before oà"},
    {"ho" A_GRAVE, "h" O_GRAVE "a", 0, 0, 1, "k is 0; tails à and a"},
    {"ho\xE1" "n", "hoanh", 0, 0, -1, "k is 1: the á goes by its base letter, tails n before nh"},
    {"chuy" E_CIRC_DOT "n", "chuy" E_CIRC_ACUTE "t", 0, 0, 1, "the tone of ệ is in the tail"},
    {"tuy" E_CIRC_GRAVE "n", "tuy" E_CIRC_ACUTE "t", 0, 0, 1, "ề after ế in the tail"},
    {"tuy" E_CIRC_ACUTE "n", "tuy" E_CIRC_DOT "t", 0, 0, -1, "ế before ệ in the tail"},
    {"ua", U_HORN "a", 0, 0, -1, "u and ư differ as letters"},
    {"B" A_GRAVE "n", "ban", 0, 0, -1, "B before b, plain"},
    {"B" A_GRAVE "n", "ban", 3, 0, 1, "folded: tails equal, à after a"},
    {"b" CAP_A_GRAVE, "ba", 0, 0, -1, "À and a differ as letters when case is not folded"},
    {"cha", "cua", 0, 1, 1, "ch after c"},
    {"cha", "cua", 0, 0, -1, "h before u, plain"},
    {"nghe", "ngo", 0, 1, 1, "ngh after ng"},
    {"nghe", "ngo", 0, 0, -1, "h before o, plain"},
    {"tu", "tha", 0, 1, -1, "t before th"},
    {"tu", "tha", 0, 0, 1, "u after h, plain"},
    {"kha", "ky", 0, 1, 1, "kh after k"},
    {"kha", "ky", 0, 0, -1, "h before y, plain"},
    {"nghe", "nhe", 0, 1, -1, "ngh before nh"},
    {"an", "ban", 0, 1, -1, "no initial: a against b"},
    {"um", "tam", 0, 1, 1, "no initial: u against t"},
    {"\xF4" "ng", "ch" O_CIRC "ng", 0, 1, 1, "no initial: ô against ch"},
    {"gia", "g" A_GRAVE, 0, 1, 1, "gi is no cluster: vowels ia and à, i after a"},
    {"a1", "a2", 0, 1, -1, "digits: plain"},
    {"abx", "ab c", 0, 1, 1, "a space on one side: plain"},
    {"bac", "ba{", 0, 1, -1, "a separator on one side: plain"},
    {"ba{", "bac", 0, 1, 1, "the same pair in the other order"},
    // A word that does not split gets the plain result (à after a), where
    // the syllable level would put n before nh.
    {"bcdfg" A_GRAVE "n", "bcdfganh", 0, 0, 1, "five initial consonants: plain"},
    {"t" A_GRAVE "nanh", "tanh", 0, 0, 1, "a vowel after the final: plain"},
    {"tanh", "t" A_GRAVE "naaaaa", 0, 0, -1, "the second word does not split: plain"},
    // The split lower-cases exactly when the scan folded.
    {"han", "h" CAP_A_GRAVE "nh", 3, 0, -1, "folded parts: n before nh"},
    {"han", "h" CAP_A_GRAVE "nh", 0, 0, 1, "case kept: a after À as letters"},
    {"b" A_GRAVE "n", "baNH", 3, 0, -1, "folded tails: n before nh"},
    {"HO" CAP_A_GRAVE, "hoa", 1, 0, 1, "folded: oà after oa"},
    // The word start follows any non-letter.
    {"1" A_GRAVE "n", "1anh", 0, 0, -1, "the word starts after a digit"},
    {"x\x01" A_GRAVE "n", "x\x01" "anh", 0, 0, -1, "the word starts after a control character"},
    {"ba-" A_GRAVE "n", "ba-anh", 0, 0, -1, "the word starts after a hyphen"},
    // The C0 capitals are vowels like any other.
    {"x\x02" "n", "x\xC5" "nh", 0, 0, -1, "Ẳ and Ă are both Ă as letters: tails n before nh"},
    {"\x14", "Y", 0, 0, 1, "Ỷ after Y"},
    {"t\x1E" "n", "tyn", 1, 0, 1, "folded ỵ after y"},
    {"nhanh", "nh" A_GRAVE "n", 0, 1, 1, "compound, same initial: tails nh after n"},
    {"ca", "cha", 0, 1, -1, "c before ch"},
    {"ngo", "nha", 0, 1, -1, "ng before nh"},
};

using support::Folded;

const char* const kInitials[] = {"",  "b",  "c",  "ch", "g",  "gh", "gi",  "k",  "kh", "ng",
                                 "ngh", "nh", "qu", "t",  "th", "tr", "\xF0", "\xD0", "B", "CH",
                                 "Ng", "bcdfg"};
const char* const kVowels[] = {
    "a",  "\xE0", "\xE1", "\xE5", "\xA1", "\xE2", "\xA5", "e",   "\xEA", "\xAE", "i",   "o",
    "\xF4", "\xBD", "\xB6", "u",  "\xDF", "\xE6", "y",  "\xDC", "oa",  "o\xE0", "\xF2" "a",
    "uy\xEA", "uy\xAE", "\xDF\xBD", "\xDF\xB6" "i", "A", "\xC0", "\x02", "\x1E", "OA", "aeiou"};
const char* const kFinals[] = {"", "c", "ch", "m", "n", "ng", "nh", "p", "t", "N", "NH", "nhng"};
const char* const kSeparators[] = {" ", "1", "-", ",", "\x01", "{", " a"};

using support::NextRandom;

std::string RandomSyllable(std::uint64_t& state) {
  auto pick = [&state](const auto& list) { return std::string(list[NextRandom(state) % std::size(list)]); };
  return pick(kInitials) + pick(kVowels) + pick(kFinals);
}

std::string RandomText(std::uint64_t& state) {
  std::string s = RandomSyllable(state);
  for (std::uint64_t n = 1 + NextRandom(state) % 3; n > 1; --n) {
    s += kSeparators[NextRandom(state) % std::size(kSeparators)];
    s += RandomSyllable(state);
  }
  return s;
}

// Pairs of syllable-shaped texts, often sharing their first words so that the
// difference falls inside a later word.
std::vector<std::pair<std::string, std::string>> GeneratedPairs() {
  std::uint64_t state = 5;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int n = 0; n < 4000; ++n) {
    std::string a = RandomText(state);
    std::string b = RandomText(state);
    if (n % 3 == 0) {
      const std::string prefix = RandomSyllable(state) + " ";
      a = prefix + a;
      b = prefix + b;
    }
    if (n % 7 == 0) b = Folded(a);
    pairs.emplace_back(a, b);
  }
  return pairs;
}

}  // namespace

TEST(SyllableCompare, EdgeCasesInBothOrders) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.why << " (mode " << c.mode << ", compound " << c.compound
                                    << ")");
    support::ExpectBothOrders(c.a, c.b, c.mode, c.compound, c.expected);
  }
}

// hòan < hoà < hoan < hòan: no strict weak order, and the sort must not
// rely on one.
TEST(SyllableCompare, NotTransitive) {
  const char* const cycle[] = {("h" O_GRAVE "an"), ("ho" A_GRAVE), "hoan"};
  for (int i = 0; i < 3; ++i) {
    const char* first = cycle[i];
    const char* second = cycle[(i + 1) % 3];
    SCOPED_TRACE(testing::Message() << "step " << i);
    EXPECT_EQ(VnCompare(first, second, 0, 0), -1);
    EXPECT_EQ(VnCompare(second, first, 0, 0), 1);
  }
  EXPECT_EQ(gDepth, 0);
}

TEST(SyllableCompare, PropertiesOverGeneratedTexts) { support::AssertComparisonProperties(GeneratedPairs()); }

// The syllable level changes only differences between two letters: where
// the texts first differ in a non-letter, every flag gives the same result.
// The pairs are made to share a beginning and then differ at a non-letter on
// one side or both, in the middle of a word as well as between words.
TEST(SyllableCompare, NonLetterDifferencesIgnoreTheCompoundFlag) {
  static constexpr char kNonLetters[] = {' ', '-', '1', '9', '{', '~', '\x01', '\x1F', '\x7F', '@'};
  std::uint64_t state = 11;
  int checked = 0;
  for (int n = 0; n < 2000; ++n) {
    const std::string a = RandomText(state) + RandomText(state);
    const std::size_t cut = NextRandom(state) % a.size();
    std::string b = a.substr(0, cut);
    b += kNonLetters[NextRandom(state) % std::size(kNonLetters)];
    b += RandomText(state);
    if (b[cut] == a[cut]) continue;
    for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
      SCOPED_TRACE(testing::Message() << x << " vs " << y);
      ASSERT_TRUE(VnCharClass(x[cut]) < CLASS_VOWEL || VnCharClass(y[cut]) < CLASS_VOWEL);
      for (int mode = 0; mode <= 3; ++mode) {
        const auto m = static_cast<unsigned>(mode);
        ASSERT_EQ(VnCompare(x.c_str(), y.c_str(), m, 1), VnCompare(x.c_str(), y.c_str(), m, 0));
      }
      const int folded = VnCompareChar(VnToLower(x[cut]), VnToLower(y[cut]));
      ASSERT_EQ(VnCompare(x.c_str(), y.c_str(), 0, 0), VnCompareChar(x[cut], y[cut]));
      ASSERT_EQ(VnCompare(x.c_str(), y.c_str(), 3, 1), folded);
      ++checked;
    }
  }
  EXPECT_GT(checked, 3000);
}
