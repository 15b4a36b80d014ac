// Splitting syllables into initial, vowel and final, with every flag and
// every way a text is rejected.
#include "viet/syllable.h"

#include "viet/marks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/mark_keys.h"

namespace {

// One test replaces mark keys, so every test of the split runs with the keys
// saved and put back.  The suite keeps the function's name, which the
// fixture now takes: the function itself is called as ::VnSplitSyllable.
using VnSplitSyllable = support::MarkKeysTest;

struct SplitCase {
  const char* text;
  int flags;
  int length;  // 0: rejected, the parts are not looked at
  const char* initial;
  const char* vowel;
  const char* final;
  const char* marks;
  const char* why;
};

constexpr int QG = SPLIT_QU_GI;
constexpr int DE = SPLIT_DECOMPOSE;
constexpr int LO = SPLIT_LOWER;

// VISCII: \xDF ư, \xB6 ờ, \xD0 Đ, \xFD ý, \xE0 à, \xFA ú, \xEC ì, \xE6 ữ,
// \xBD ơ, \x81 Ắ, \xC6 ẳ, \x02 Ẳ, \x14 Ỷ, \xF0 đ, \xBE ớ, \xE1 á.
const SplitCase kSplits[] = {
    {"nghieng xyz", 0, 7, "ngh", "ie", "ng", "", "ends at the space"},
    {"xyz", 0, 3, "x", "y", "z", "", "y is a vowel"},
    {"a", 0, 1, "", "a", "", "", "a vowel alone"},
    {"aeio", 0, 4, "", "aeio", "", "", "four vowels"},
    {"aeiou", 0, 0, "", "", "", "", "a fifth vowel"},
    {"bcdga", 0, 5, "bcdg", "a", "", "", "four initial consonants"},
    {"bcdfga", 0, 0, "", "", "", "", "a fifth initial consonant"},
    {"anhg", 0, 4, "", "a", "nhg", "", "three final consonants"},
    {"anhng", 0, 0, "", "", "", "", "a fourth final consonant"},
    {"bana", 0, 0, "", "", "", "", "a vowel after the final consonant"},
    {"ngh", 0, 0, "", "", "", "", "no vowel"},
    {"ngh xa", 0, 0, "", "", "", "", "no vowel before the space"},
    {"", 0, 0, "", "", "", "", "empty text"},
    {" ba", 0, 0, "", "", "", "", "begins with a space"},
    {"1ba", 0, 0, "", "", "", "", "begins with a digit"},
    {"ba1", 0, 2, "b", "a", "", "", "a digit ends it"},
    {"ba-", 0, 2, "b", "a", "", "", "punctuation ends it"},
    {"ba\tc", 0, 2, "b", "a", "", "", "a control character ends it"},
    {"ba\x7F", 0, 2, "b", "a", "", "", "DEL ends it"},
    {"b\x14 x", 0, 2, "b", "\x14", "", "", "a C0 capital is a vowel"},
    {"\xDF\xBD" "i", 0, 3, "", "\xDF\xBD" "i", "", "", "marked vowels kept as they are"},
    {"HOA", 0, 3, "H", "OA", "", "", "capitals kept"},
    {"Hoa", LO, 3, "h", "oa", "", "", "lower-cased"},
    {"HOA", LO, 3, "h", "oa", "", "", "lower-cased"},
    {"\x02", LO, 1, "", "\xC6", "", "", "a C0 capital lower-cased"},
    {"qua", 0, 3, "q", "ua", "", "", "u is a vowel without the rule"},
    {"qua", QG, 3, "qu", "a", "", "", "qu before a vowel"},
    {"QUA", QG, 3, "QU", "A", "", "", "QU before a vowel"},
    {"Qua", QG, 3, "Qu", "a", "", "", "mixed case"},
    {"qu", QG, 0, "", "", "", "", "qu with no vowel after it"},
    {"qu1", QG, 0, "", "", "", "", "qu before a digit"},
    {"qu", 0, 2, "q", "u", "", "", "qu without the rule"},
    {"quy\xEA" "n", QG, 5, "qu", "y\xEA", "n", "", "qu before ye"},
    {"squa", QG, 4, "sq", "ua", "", "", "the rule needs q alone before the u"},
    {"gia", QG, 3, "gi", "a", "", "", "gi before a vowel"},
    {"gia", 0, 3, "g", "ia", "", "", "gi without the rule"},
    {"gin", QG, 3, "g", "i", "n", "", "gi before a consonant: i is the vowel"},
    {"gi", QG, 2, "g", "i", "", "", "gi alone"},
    {"g\xEC", QG, 2, "g", "\xEC", "", "", "gì: a toned i is no i for the rule"},
    {"gi\xE6", QG, 3, "gi", "\xE6", "", "", "giữ: the next byte is a marked vowel"},
    {"qu\xFD", QG, 3, "qu", "\xFD", "", "", "quý without decomposition"},
    {"q\xFA", QG, 2, "q", "\xFA", "", "", "qú: a toned u is no u for the rule"},
    {"q\xFA", QG | DE, 0, "", "", "", "", "qú decomposed: q, u and no vowel after it"},
    {"tr\xDF\xB6" "ng", DE, 6, "tr", "uo", "ng", "++`", "trường"},
    {"\xD0" "a", DE, 2, "D", "a", "", "d", "Đa: the stroke key"},
    {"qu\xFD", DE | QG, 3, "qu", "y", "", "'", "quý"},
    {"gi\xE0", DE | QG, 3, "gi", "a", "", "`", "già"},
    {"\x81", DE, 1, "", "A", "", "('", "Ắ: modifier before tone"},
    {"\x81", DE | LO, 1, "", "a", "", "('", "lower-cased, then decomposed"},
    {"\x02", DE, 1, "", "A", "", "(?", "a C0 capital decomposed"},
    {"\xF0\xF0\xF0\xF0\xBE\xBE\xBE\xBE\xF0\xF0\xF0 ", DE, 11, "dddd", "oooo", "ddd",
     "dddd+'+'+'+'ddd", "every part full, the most keys"},
    {"\xF0\xF0\xF0\xF0\xBE\xBE\xBE\xBE\xF0\xF0\xF0\xBE", DE, 0, "", "", "", "",
     "the most keys, then rejected by a twelfth letter"},
    {"\xF0\xF0\xF0\xF0\xBE\xBE\xBE\xBE\xBE", DE, 0, "", "", "", "", "a fifth marked vowel"},
};

TEST_F(VnSplitSyllable, SplitsOrRejectsEachText) {
  for (const SplitCase& c : kSplits) {
    SCOPED_TRACE(testing::Message() << c.why << " (flags " << c.flags << ")");
    SyllableParts parts;
    std::memset(&parts, '#', sizeof parts);  // stale bytes must not pass for terminators
    ASSERT_EQ(::VnSplitSyllable(c.text, parts, c.flags), c.length);
    if (c.length == 0) continue;
    EXPECT_STREQ(parts.initial, c.initial);
    EXPECT_STREQ(parts.vowel, c.vowel);
    EXPECT_STREQ(parts.final, c.final);
    EXPECT_STREQ(parts.marks, c.marks);
  }
}

// Without decomposition and lower-casing the parts are the text itself, so
// position p of the syllable is position p of the text.
TEST_F(VnSplitSyllable, PartsConcatenateToTheText) {
  for (const SplitCase& c : kSplits) {
    if (c.length == 0 || (c.flags & (DE | LO)) != 0) continue;
    SCOPED_TRACE(c.why);
    SyllableParts parts;
    ASSERT_EQ(::VnSplitSyllable(c.text, parts, c.flags), c.length);
    EXPECT_EQ(std::string(parts.initial) + parts.vowel + parts.final,
              std::string(c.text, static_cast<std::size_t>(c.length)));
  }
}

// The length is where the caller resumes: walk a phrase word by word.
TEST_F(VnSplitSyllable, LengthLeadsToTheNextWord) {
  const char* text = "ngh\xEA" "nh hoa \xF0\xF2" "ng";  // nghênh hoa đòng
  const char* wantVowels[] = {"\xEA", "oa", "\xF2"};
  int words = 0;
  for (const char* p = text; *p != '\0'; ++words) {
    ASSERT_LT(words, 3);
    SyllableParts parts;
    const int n = ::VnSplitSyllable(p, parts, 0);
    ASSERT_GT(n, 0);
    EXPECT_STREQ(parts.vowel, wantVowels[words]);
    p += n;
    if (*p == ' ') ++p;
  }
  EXPECT_EQ(words, 3);
}

// The keys collected are the current ones: a replaced key shows at once.
TEST_F(VnSplitSyllable, CollectsTheCurrentMarkKeys) {
  VnSetMarkKey(8, 'D');
  VnSetMarkKey(7, 'w');
  SyllableParts parts;
  ASSERT_EQ(::VnSplitSyllable("\xD0\xDF\xBD" "c", parts, SPLIT_DECOMPOSE), 4);  // Đươc
  EXPECT_STREQ(parts.initial, "D");
  EXPECT_STREQ(parts.vowel, "uo");
  EXPECT_STREQ(parts.marks, "Dww");
}

}  // namespace
