// Keystroke tone placement: where a typed mark key lands, the vowel codes
// that steer it, and replaced keys.
#include "viet/tone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/mark_keys.h"
#include "viet/marks.h"

namespace {

using support::MarkKeysTest;
using VnTypeKeyTest = MarkKeysTest;
using VnPlaceToneTest = MarkKeysTest;

constexpr char ACUTE = '\'', GRAVE = '`', HOOK = '?', DOT = '.';
constexpr char BREVE = '(', CIRCUMFLEX = '^', HORN = '+', STROKE = 'd';

struct Keystroke {
  char key;
  int result;
  const char* text;  // the word afterwards
};

struct TypingCase {
  const char* start;
  std::vector<Keystroke> keys;
  const char* why;
};

// VISCII: \xF2 ò, \xE0 à, \xEA ê, \xAA ế, \xBD ơ, \xB7 ở, \xDF ư, \xB6 ờ,
// \xFE ợ, \xD8 ử, \xEC ì, \xF4 ô, \xAF ố, \xAC ể, \xF0 đ, \xD0 Đ, \xD2 Ò,
// \xE1 á.
const TypingCase kTyping[] = {
    {"hoa", {{GRAVE, 1, "h\xF2" "a"}}, "open syllable, two vowels: the one before the last"},
    {"hoan", {{GRAVE, 1, "ho\xE0" "n"}}, "a final consonant: the last vowel"},
    {"hoai", {{GRAVE, 1, "ho\xE0" "i"}}, "three vowels, open: the middle one"},
    {"hue", {{CIRCUMFLEX, 1, "hu\xEA"}, {ACUTE, 1, "hu\xAA"}}, "u-e keeps it on the e"},
    {"thuo", {{HORN, 1, "thu\xBD"}, {HOOK, 1, "thu\xB7"}}, "u-o keeps it on the o"},
    {"nguoi",
     {{HORN, 1, "ngu\xBD" "i"}, {HORN, 1, "ng\xDF\xBD" "i"}, {GRAVE, 1, "ng\xDF\xB6" "i"}},
     "the second horn moves to the u"},
    {"muon",
     {{HORN, 1, "mu\xBD" "n"}, {HORN, 1, "m\xDF\xBD" "n"}, {DOT, 1, "m\xDF\xFE" "n"}},
     "the same with a final consonant"},
    {"nguoi",
     {{GRAVE, 1, "ngu\xF2" "i"}, {HORN, 1, "ngu\xB6" "i"}, {HORN, 1, "ng\xDF\xB6" "i"}},
     "a modifier goes under an existing tone"},
    {"mua", {{HORN, 1, "m\xDF" "a"}, {HOOK, 1, "m\xD8" "a"}}, "u-a is no exception"},
    {"gia", {{GRAVE, 1, "gi\xE0"}}, "gi before a vowel is the initial"},
    {"gi", {{GRAVE, 1, "g\xEC"}}, "gi alone: i is the vowel"},
    {"quoc", {{CIRCUMFLEX, 1, "qu\xF4" "c"}, {ACUTE, 1, "qu\xAF" "c"}}, "qu is the initial"},
    {"khuyen", {{CIRCUMFLEX, 1, "khuy\xEA" "n"}, {HOOK, 1, "khuy\xAC" "n"}},
     "three vowels and a final: the last"},
    {"di", {{STROKE, 1, "\xF0" "i"}}, "the stroke goes on the initial d"},
    {"Di", {{'D', 1, "\xD0" "i"}}, "the key is lower-cased, the letter keeps its case"},
    {"HOA", {{GRAVE, 1, "H\xD2" "A"}}, "capitals get capital forms"},
    {"a", {{ACUTE, 1, "\xE1"}, {ACUTE, 0, "\xE1"}}, "a tone is never replaced"},
    {"an", {{STROKE, 0, "an"}}, "no initial d"},
    {"hoa", {{BREVE, 0, "hoa"}}, "the chosen o takes no breve"},
    {"\xDF\xBD", {{HORN, 0, "\xDF\xBD"}}, "neither letter of ươ takes the horn"},
    {"qu", {{HOOK, 0, "qu"}}, "qu without a vowel is no syllable"},
    {"bb", {{ACUTE, 0, "bb"}}, "no vowel"},
    {"nhu", {{'x', 0, "nhu"}}, "not a mark key"},
    {"hoa", {{'\\', 0, "hoa"}}, "the escape key is no mark key"},
    {"hoa xanh", {{GRAVE, 1, "h\xF2" "a xanh"}}, "only the syllable at the start counts"},
    {"", {{ACUTE, 0, ""}}, "empty text"},
};

TEST_F(VnTypeKeyTest, PlacesEachKeyOnTheRightLetter) {
  for (const TypingCase& c : kTyping) {
    SCOPED_TRACE(c.why);
    char word[32] = {};
    std::strcpy(word, c.start);
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      const Keystroke& k = c.keys[i];
      SCOPED_TRACE(testing::Message() << "key " << i + 1 << " '" << k.key << "'");
      EXPECT_EQ(VnTypeKey(word, k.key), k.result);
      EXPECT_STREQ(word, k.text);
      EXPECT_EQ(std::strlen(word), std::strlen(c.start));  // never longer or shorter
    }
  }
}

TEST_F(VnTypeKeyTest, ReplacedKeysTakeEffectAtTheNextKeystroke) {
  char word[] = "hoa";
  VnSetMarkKey(1, 'f');  // grave
  EXPECT_EQ(VnTypeKey(word, GRAVE), 0);
  EXPECT_STREQ(word, "hoa");
  EXPECT_EQ(VnTypeKey(word, 'f'), 1);
  EXPECT_STREQ(word, "h\xF2" "a");
  EXPECT_EQ(VnTypeKey(word, 'F'), 0);  // lower-cased to f, but ò has its tone already

  char horn[] = "nguoi";
  VnSetMarkKey(7, 'w');  // the horn, which also moves left on u-o
  EXPECT_EQ(VnTypeKey(horn, HORN), 0);
  EXPECT_EQ(VnTypeKey(horn, 'w'), 1);
  EXPECT_EQ(VnTypeKey(horn, 'W'), 1);
  EXPECT_STREQ(horn, "ng\xDF\xBD" "i");

  char stroke[] = "di";
  VnSetMarkKey(8, 'z');
  EXPECT_EQ(VnTypeKey(stroke, 'd'), 0);
  EXPECT_EQ(VnTypeKey(stroke, 'Z'), 1);
  EXPECT_STREQ(stroke, "\xF0" "i");
}

TEST_F(VnTypeKeyTest, KeyEntryHoldingACapitalNeverMatches) {
  struct Case {
    int index;
    char entry;
    const char* start;
  };
  const Case cases[] = {{0, 'S', "ba"}, {5, 'W', "ba"}, {8, 'D', "di"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const int old = VnGetMarkKey(c.index);
    VnSetMarkKey(c.index, c.entry);
    for (char typed : {c.entry, static_cast<char>(c.entry + 0x20)}) {
      char word[8] = {};
      std::strcpy(word, c.start);
      EXPECT_EQ(VnTypeKey(word, typed), 0);
      EXPECT_STREQ(word, c.start);
    }
    VnSetMarkKey(c.index, old);
  }
}

// A key table whose mark key is NUL and whose escape key is a vowel: typing
// NUL would turn the escaped vowel into the typed key, a NUL, and cut the
// word short.  A NUL is no keystroke.
TEST_F(VnTypeKeyTest, NulKeyNeverShortensTheWord) {
  VnSetMarkKey(0, '\0');
  VnSetMarkKey(9, 'a');
  char word[] = "ba";
  EXPECT_EQ(VnTypeKey(word, '\0'), 0);
  EXPECT_STREQ(word, "ba");
  EXPECT_EQ(VnTypeKey(word, '`'), 1) << "the other keys still work";
  EXPECT_STREQ(word, "b`");
}

struct CodeCase {
  const char* text;
  int flag;
  int want;
};

// \xDF ư, \xBD ơ, \xF0 đ, \xE5 ă, \xBF Ư, \xB4 Ơ, \xFA ú.
const CodeCase kCodes[] = {
    {"ue", 1, 181},
    {"Ue", 1, 181},  // lower-cased first
    {"uo", 1, 501},
    {"\xBF\xB4", 1, 501},  // ƯƠ: capitals, marks dropped
    {"\xDF\xBD" "i", 1, 9717},
    {"aaaa", 1, 1057},  // only three letters count
    {"zzz", 1, 27482},
    {"\xF0" "a", 1, 36},  // đ is d
    {"\xFA", 1, 21},
    {"", 1, -1},
    {"1a", 1, -1},
    {" a", 1, -1},
    {"a1", 1, 1},
    {"ab c", 1, 65},
    {"abcd", 0, 3137},
    {"\xE5", 0, 133},  // ă taken as its own code
    {"\xE5", 0x100, 133},  // only the low 8 bits of the flag count
    {"\xE5", 1, 1},
    {"\xDF\xBD" "i", 0, 12287},  // fields overlap and are OR-ed, not added
};

TEST(VnVowelCode, PacksUpToThreeLetters) {
  for (const CodeCase& c : kCodes) {
    SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" flag " << c.flag);
    EXPECT_EQ(VnVowelCode(c.text, c.flag), c.want);
  }
}

struct PlaceCase {
  const char* initial;
  const char* vowel;
  const char* final;
  char key;
  int code;  // as passed in
  int result;
  const char* initialAfter;
  const char* vowelAfter;
  int keyAfter;  // as an unsigned byte
  const char* why;
};

const PlaceCase kPlacements[] = {
    {"ng", "uoi", "", GRAVE, 0, 3, "ng", "u\xF2" "i", 0xF2, "position counted from the initial"},
    {"ng", "uoi", "", GRAVE, 9717, 3, "ng", "u\xF2" "i", 0xF2, "the same with the code given"},
    {"h", "oa", "", GRAVE, 181, 2, "h", "o\xE0", 0xE0, "a given code is trusted: u-e keeps it last"},
    {"", "a", "", ACUTE, 0, 0, "", "\xE1", 0xE1, "no initial"},
    {"d", "i", "", STROKE, 0, 0, "\xF0", "i", 0xF0, "the stroke at position 0"},
    {"", "an", "", STROKE, 0, -1, "", "an", STROKE, "the stroke with no initial"},
    {"b", "a", "", STROKE, 0, -1, "b", "a", STROKE, "the stroke on b"},
    {"h", "", "", GRAVE, 0, -1, "h", "", GRAVE, "an empty vowel"},
    {"d", "", "", STROKE, 0, -1, "d", "", STROKE, "an empty vowel, even for the stroke"},
    {"m", "\xDF\xBD", "n", HORN, 0, -1, "m", "\xDF\xBD", HORN, "ươ takes no horn"},
    {"h", "oa", "", 'x', 0, -1, "h", "oa", 'x', "not a mark key"},
};

TEST_F(VnPlaceToneTest, PlacesOrChangesNothing) {
  for (const PlaceCase& c : kPlacements) {
    SCOPED_TRACE(c.why);
    char initial[10] = {}, vowel[10] = {}, final[10] = {};
    std::strcpy(initial, c.initial);
    std::strcpy(vowel, c.vowel);
    std::strcpy(final, c.final);
    char key = c.key;
    EXPECT_EQ(VnPlaceTone(initial, vowel, final, key, c.code), c.result);
    EXPECT_STREQ(initial, c.initialAfter);
    EXPECT_STREQ(vowel, c.vowelAfter);
    EXPECT_STREQ(final, c.final);
    EXPECT_EQ(static_cast<unsigned char>(key), c.keyAfter);
  }
}

// A caller may pass a u-o code with a vowel of one letter: the horn must not
// step to the byte before the vowel, here an o that would take it.
TEST_F(VnPlaceToneTest, HornNeverStepsLeftOfTheVowel) {
  char text[] = "o\xBD";  // the vowel is the \xBD (ơ) alone
  char initial[] = "m";
  char key = HORN;
  EXPECT_EQ(VnPlaceTone(initial, text + 1, "", key, 501), -1);
  EXPECT_STREQ(text, "o\xBD");
  EXPECT_EQ(key, HORN);
}

}  // namespace
