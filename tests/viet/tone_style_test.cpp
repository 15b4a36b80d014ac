// The two tone styles: moving the tone of one syllable from one style to the
// other, which syllables the styles spell alike, keystrokes in the new style,
// and both on real text: the hunspell-vi word list and the Vietnamese man
// pages of manpages-vi.
#include "viet/tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/manpages.h"
#include "tests/support/mark_keys.h"
#include "tests/support/viscii.h"
#include "viet/chars.h"
#include "viet/marks.h"
#include "viet/syllable.h"

namespace {

using support::MarkKeysTest;
using VnRestyleToneKeysTest = MarkKeysTest;
using VnTypeKeyStyleTest = MarkKeysTest;

constexpr int OLD = TONE_STYLE_OLD;
constexpr int NEW = TONE_STYLE_NEW;
constexpr char ACUTE = '\'', GRAVE = '`', HOOK = '?', TILDE = '~', DOT = '.';
constexpr char BREVE = '(', HORN = '+', STROKE = 'd';

// Returns text after VnRestyleTone on all of it, and the result in *result.
std::string Restyled(const std::string& text, int style, int* result) {
  std::string out = text;
  *result = VnRestyleTone(out.data(), static_cast<int>(out.size()), style);
  return out;
}

struct StyledPair {
  const char* old;  // the tone on the first vowel of the pair
  const char* now;  // the same syllable in the new style
  const char* why;
};

// VISCII, small: \xF2 ò \xF3 ó \xF6 ỏ \xF5 õ \xF7 ọ, \xE0 à \xE1 á \xE4 ả
// \xE3 ã \xD5 ạ, \xE9 é \xEB ẻ \xA8 ẽ \xA9 ẹ, \xF9 ù \xFA ú \xFC ủ \xF8 ụ,
// \xCF ỳ \xFD ý \xDC ỵ, \xF0 đ.  Capitals: \xD2 Ò \x9A Ọ \xA0 Õ \x99 Ỏ,
// \xC0 À \x80 Ạ \xC3 Ã, \xCB Ẻ, \x9C Ủ \x9E Ụ, \x14 Ỷ \x1E Ỵ (two of the six
// capitals among the C0 controls).
const StyledPair kStyled[] = {
    {"h\xF2" "a", "ho\xE0", "o-a, grave"},
    {"kh\xF6" "e", "kho\xEB", "o-e, hook above, after a two-letter initial"},
    {"th\xFA" "y", "thu\xFD", "u-y, acute"},
    {"th\xF8" "y", "thu\xDC", "u-y, dot below"},
    {"t\xF9" "y", "tu\xCF", "u-y, grave"},
    {"ng\xF5" "a", "ngo\xE3", "o-a, tilde"},
    {"x\xF7" "e", "xo\xA9", "o-e, dot below"},
    {"t\xF5" "e", "to\xA8", "o-e, tilde"},
    {"\xF0\xF3" "a", "\xF0" "o\xE1", "after the initial đ"},
    {"\xF2" "a", "o\xE0", "no initial consonant"},
    {"\xFA" "y", "u\xFD", "u-y with no initial"},
    {"H\xD2" "A", "HO\xC0", "capitals"},
    {"H\xF2" "a", "Ho\xE0", "a capital initial"},
    {"h\xD2" "a", "hO\xE0", "a capital first vowel: each letter keeps its case"},
    {"h\xF2" "A", "ho\xC0", "a capital second vowel: the case stays with the letter"},
    {"T\x9A" "A", "TO\x80", "capital dot below"},
    {"L\xA0" "A", "LO\xC3", "capital tilde"},
    {"KH\x99" "E", "KHO\xCB", "capital hook above"},
    {"TH\x9C" "Y", "THU\x14", "the capital Ỷ lies among the C0 controls"},
    {"H\x9E" "Y", "HU\x1E", "and so does Ỵ"},
    {"ngh\xF2" "a", "ngho\xE0", "no list of initials: any but q"},
    {"gi\xF2" "a", "gio\xE0", "gi before a vowel is an initial like any other"},
};

TEST(VnRestyleTone, MovesTheToneToTheVowelTheStylePutsItOn) {
  for (const StyledPair& c : kStyled) {
    SCOPED_TRACE(c.why);
    int r = -1;
    EXPECT_EQ(Restyled(c.old, NEW, &r), c.now);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Restyled(c.now, OLD, &r), c.old);
    EXPECT_EQ(r, 1);
    // A syllable already in the style stays as it is: restyling twice is
    // restyling once.
    EXPECT_EQ(Restyled(c.old, OLD, &r), c.old);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Restyled(c.now, NEW, &r), c.now);
    EXPECT_EQ(r, 0);
  }
}

struct AlikeCase {
  const char* text;
  const char* why;
};

// \xE0 à \xFD ý \xF7 ọ \xDD Ý \xFA ú \xED í \xE1 á \xDF ư \xB6 ờ \xAE ệ
// \xB7 ở \xAA ế \xB0 ồ \xA5 ầ \xD6 ỷ \xF2 ò \xEC ì.
const AlikeCase kAlike[] = {
    {"qu\xE0", "qu is the initial: u-a is no pair"},
    {"qu\xFD", "quý: the vowel is y alone"},
    {"qu\xF7", "quọ"},
    {"QU\xDD", "QUÝ"},
    {"q\xFA" "y", "a toned u stays in the vowel, but after q it is still qu"},
    {"m\xED" "a", "i-a"},
    {"m\xFA" "a", "u-a"},
    {"gi\xE0", "gi and a"},
    {"ho\xE0" "n", "a final consonant"},
    {"h\xF2" "an", "a final consonant, the tone on the first vowel"},
    {"to\xE1" "n", "toán"},
    {"hu\xFD" "t", "huýt"},
    {"tr\xDF\xB6" "ng", "modifiers and a final"},
    {"vi\xAE" "t", "việt"},
    {"thu\xB7", "u-ơ: a modifier"},
    {"thu\xAA", "u-ê: a modifier"},
    {"h\xB0" "a", "ô-a: the first vowel has a modifier"},
    {"ho\xA5", "o-ầ: the second one has"},
    {"ngo\xE0" "i", "three vowels"},
    {"xo\xE1" "y", "three vowels ending in y"},
    {"khu\xD6" "u", "three vowels starting with u-y"},
    {"h\xF2" "ai", "three vowels, the tone on the first"},
    {"hoa", "no tone"},
    {"KHOE", "no tone, capitals"},
    {"h\xF2\xE1", "a tone on each vowel is neither style"},
    {"h\xE0", "one vowel"},
    {"g\xEC", "gì"},
    {"", "empty"},
    {"o", "one letter"},
};

TEST(VnRestyleTone, LeavesWhatBothStylesSpellAlike) {
  for (const AlikeCase& c : kAlike) {
    SCOPED_TRACE(c.why);
    for (int style : {OLD, NEW}) {
      int r = -1;
      EXPECT_EQ(Restyled(c.text, style, &r), c.text) << "style " << style;
      EXPECT_EQ(r, 0) << "style " << style;
    }
  }
}

struct SpanCase {
  const char* text;
  int offset;
  int length;
  int result;
  const char* after;
  const char* why;
};

// \xF2 ò, \xE0 à, \xF6 ỏ, \xEB ẻ.
const SpanCase kSpans[] = {
    {"h\xF2" "a b\xECnh", 0, 3, 1, "ho\xE0 b\xECnh", "a syllable followed by more text"},
    {"x h\xF2" "a", 2, 3, 1, "x ho\xE0", "a syllable inside the text"},
    {"h\xF2" "anh", 0, 3, 1, "ho\xE0" "nh", "the span is the syllable, whatever follows it"},
    {"h\xF2" "a b", 0, 4, 0, "h\xF2" "a b", "a space inside the span"},
    {"h\xF2" "a1", 0, 4, 0, "h\xF2" "a1", "a digit inside the span"},
    {"h\xF2" "a", 0, -1, 1, "ho\xE0", "a negative length: up to the NUL"},
    {"kh\xF6" "e", 0, -1, 1, "kho\xEB", "the same with a longer syllable"},
    {"h\xF2" "a b", 0, -1, 0, "h\xF2" "a b", "up to the NUL, a space and all"},
    {"h\xF2" "a", 0, 2, 0, "h\xF2" "a", "a span cut inside the syllable"},
    {"h\xF2" "a", 1, 2, 1, "ho\xE0", "no initial needed: the span starts at the vowel"},
    {"h\xF2" "a", 0, 0, 0, "h\xF2" "a", "an empty span"},
    {"ngh\xF2" "a", 0, 5, 1, "ngho\xE0", "five letters"},
    {"nghh\xF2" "a", 0, 6, 1, "nghho\xE0", "six letters: four initial consonants"},
    {"nghhh\xF2" "a", 0, 7, 0, "nghhh\xF2" "a", "seven letters: no syllable"},
    {"nghhh\xF2" "a", 0, -1, 0, "nghhh\xF2" "a", "seven letters up to the NUL"},
};

TEST(VnRestyleTone, TakesTheSpanItIsGivenAsOneSyllable) {
  for (const SpanCase& c : kSpans) {
    SCOPED_TRACE(c.why);
    std::string text = c.text;
    EXPECT_EQ(VnRestyleTone(text.data() + c.offset, c.length, NEW), c.result);
    EXPECT_EQ(text, c.after);
  }
}

// The span as the only bytes of a heap block, with no terminator after it:
// a read past the span shows under AddressSanitizer and valgrind.
TEST(VnRestyleTone, ReadsNothingPastTheSpan) {
  for (const StyledPair& c : kStyled) {
    SCOPED_TRACE(c.why);
    const std::size_t n = std::strlen(c.old);
    std::unique_ptr<char[]> span(new char[n]);
    std::memcpy(span.get(), c.old, n);
    EXPECT_EQ(VnRestyleTone(span.get(), static_cast<int>(n), NEW), 1);
    EXPECT_EQ(std::string(span.get(), n), c.now);
  }
}

// Moving a tone is no keystroke: keys replaced in every way that could
// mislead a composition by keys leave the result alone.
TEST_F(VnRestyleToneKeysTest, IgnoresTheMarkKeys) {
  struct Keys {
    int index;
    int key;
  };
  const std::vector<std::vector<Keys>> tables = {
      {{9, 'a'}},                  // the escape key a letter of the pair
      {{9, 'o'}},
      {{0, '`'}},                  // acute and grave on one key
      {{1, '\0'}, {3, '\0'}},      // tone keys that are no keys
      {{5, '\''}, {0, 'w'}},       // the breve on the old acute key
      {{0, 's'}, {1, 'f'}, {2, 'r'}, {3, 'x'}, {4, 'j'}},
  };
  for (std::size_t t = 0; t < tables.size(); ++t) {
    SCOPED_TRACE(testing::Message() << "key table " << t);
    for (const Keys& k : tables[t]) VnSetMarkKey(k.index, k.key);
    for (const StyledPair& c : kStyled) {
      SCOPED_TRACE(c.why);
      int r = -1;
      EXPECT_EQ(Restyled(c.old, NEW, &r), c.now);
      EXPECT_EQ(Restyled(c.now, OLD, &r), c.old);
    }
    for (const AlikeCase& c : kAlike) {
      int r = -1;
      EXPECT_EQ(Restyled(c.text, NEW, &r), c.text) << c.why;
    }
    for (int i = 0; i < 10; ++i) VnSetMarkKey(i, "'`?~.(^+d\\"[i]);
  }
}

TEST(ToneStyles, AnUnknownStyleChangesNothing) {
  for (int style : {-1, 2, 0x100}) {
    SCOPED_TRACE(style);
    char syllable[] = "h\xF2" "a";
    EXPECT_EQ(VnRestyleTone(syllable, 3, style), 0);
    EXPECT_STREQ(syllable, "h\xF2" "a");

    for (char key : {GRAVE, BREVE, STROKE}) {
      char word[] = "doa";
      EXPECT_EQ(VnTypeKey(word, key, style), 0);
      EXPECT_STREQ(word, "doa");
    }

    char initial[] = "d", vowel[] = "oa";
    char key = GRAVE;
    EXPECT_EQ(VnPlaceTone(initial, vowel, "", key, 0, style), -1);
    EXPECT_STREQ(initial, "d");
    EXPECT_STREQ(vowel, "oa");
    EXPECT_EQ(key, GRAVE);
  }
}

struct StyledTyping {
  const char* start;
  char key;
  int result;
  const char* now;  // the word after the key in the new style
  const char* why;
};

// \xE0 à \xEB ẻ \xFD ý \xC0 À \xE1 á \xFA ú \xED í \xCF ỳ \xD6 ỷ \xBD ơ
// \xB7 ở \xF0 đ \xDC ỵ \xF4 ô.
const StyledTyping kNewTyping[] = {
    {"hoa", GRAVE, 1, "ho\xE0", "o-a: the second vowel"},
    {"khoe", HOOK, 1, "kho\xEB", "o-e"},
    {"thuy", ACUTE, 1, "thu\xFD", "u-y"},
    {"HOA", GRAVE, 1, "HO\xC0", "capitals"},
    {"oa", GRAVE, 1, "o\xE0", "no initial"},
    {"thuy", DOT, 1, "thu\xDC", "u-y, dot below"},
    {"qua", GRAVE, 1, "qu\xE0", "qu: the vowel is a alone"},
    {"quy", ACUTE, 1, "qu\xFD", "quý in both styles"},
    {"mua", ACUTE, 1, "m\xFA" "a", "u-a is no pair"},
    {"mia", ACUTE, 1, "m\xED" "a", "i-a is no pair"},
    {"gia", GRAVE, 1, "gi\xE0", "gi and a"},
    {"hoan", GRAVE, 1, "ho\xE0" "n", "a final: the last vowel in both styles"},
    {"huyt", ACUTE, 1, "hu\xFD" "t", "huýt"},
    {"ngoai", GRAVE, 1, "ngo\xE0" "i", "three vowels: the middle one in both styles"},
    {"xoay", ACUTE, 1, "xo\xE1" "y", "xoáy"},
    {"khuyu", HOOK, 1, "khu\xD6" "u", "khuỷu"},
    {"thu\xBD", HOOK, 1, "thu\xB7", "u-ơ keeps its rule"},
    {"tuy", GRAVE, 1, "tu\xCF", "tuỳ"},
    {"doa", STROKE, 1, "\xF0" "oa", "the stroke still goes on the initial"},
    {"hoa", BREVE, 0, "hoa", "a modifier goes where it always goes: o takes no breve"},
    {"hoe", '^', 1, "h\xF4" "e", "and a circumflex on the first vowel as ever"},
    {"ho\xE0", ACUTE, 0, "ho\xE0", "a tone is never replaced"},
};

TEST_F(VnTypeKeyStyleTest, NewStylePutsTheToneOfOaOeUyOnTheSecondVowel) {
  for (const StyledTyping& c : kNewTyping) {
    SCOPED_TRACE(c.why);
    char word[16] = {};
    std::strcpy(word, c.start);
    EXPECT_EQ(VnTypeKey(word, c.key, NEW), c.result);
    EXPECT_STREQ(word, c.now);
  }
}

// A replaced tone key counts in the new style as it does in the old.
TEST_F(VnTypeKeyStyleTest, NewStyleFollowsReplacedKeys) {
  VnSetMarkKey(1, 'f');  // grave
  VnSetMarkKey(5, 'w');  // breve
  char word[] = "hoa";
  EXPECT_EQ(VnTypeKey(word, 'w', NEW), 0);  // a modifier: the o, which takes no breve
  EXPECT_EQ(VnTypeKey(word, 'F', NEW), 1);
  EXPECT_STREQ(word, "ho\xE0");
}

// Every syllable of a small grammar, typed toneless and then given each tone
// key: typing in the new style is typing in the old one and restyling, and
// the two keystrokes differ exactly where restyling changes something.
TEST_F(VnTypeKeyStyleTest, TypingInTheNewStyleIsTypingOldAndRestyling) {
  const char* initials[] = {"", "h", "kh", "ngh", "q", "qu", "gi", "\xF0", "TH"};
  const char* vowels[] = {"oa", "oe", "uy", "OA", "Uy", "ua", "ia", "ue", "uo", "ay", "o", "y", "oai", "uya", "\xF4" "a"};
  const char* finals[] = {"", "n", "nh", "t"};
  int differ = 0;
  for (const char* initial : initials)
    for (const char* vowel : vowels)
      for (const char* final : finals)
        for (char key : {ACUTE, GRAVE, HOOK, TILDE, DOT, HORN}) {
          const std::string start = std::string(initial) + vowel + final;
          SCOPED_TRACE(testing::Message() << start << " + " << key);
          std::string old = start, now = start;
          const int rOld = VnTypeKey(old.data(), key, OLD);
          EXPECT_EQ(VnTypeKey(now.data(), key, NEW), rOld);
          int r = -1;
          EXPECT_EQ(Restyled(old, NEW, &r), now);
          EXPECT_EQ(r, old != now ? 1 : 0);
          EXPECT_EQ(Restyled(now, OLD, &r), old);
          differ += old != now;
        }
  // No initial, h, kh, ngh, gi, đ and TH before oa, oe, uy, OA and Uy with
  // no final, by five tone keys.
  EXPECT_EQ(differ, 7 * 5 * 5);
}

TEST_F(VnTypeKeyStyleTest, PlaceToneCountsTheNewPositionFromTheInitial) {
  struct Case {
    const char* initial;
    const char* vowel;
    char key;
    int code;
    int result;
    const char* vowelAfter;
  };
  const Case cases[] = {
      {"h", "oa", GRAVE, 0, 2, "o\xE0"},
      {"ngh", "oe", ACUTE, 0, 4, "o\xE9"},
      {"", "uy", ACUTE, 0, 1, "u\xFD"},
      {"h", "oa", GRAVE, 181, 2, "o\xE0"},  // the letters decide, not a code passed in
      {"qu", "y", ACUTE, 0, 2, "\xFD"},
      {"q", "uy", ACUTE, 0, 1, "\xFA" "y"},  // after a q the old placement stands
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.initial << "|" << c.vowel);
    char initial[8] = {}, vowel[8] = {};
    std::strcpy(initial, c.initial);
    std::strcpy(vowel, c.vowel);
    char key = c.key;
    EXPECT_EQ(VnPlaceTone(initial, vowel, "", key, c.code, NEW), c.result);
    EXPECT_STREQ(vowel, c.vowelAfter);
    EXPECT_STREQ(initial, c.initial);
  }
}

// ---------------------------------------------------------------------------
// Real text.

// Whether the tests on installed word lists and man pages must run: under
// CI (CI=true), where .ci/run installs them, a missing file is a failure.
bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// Returns word with its tones taken off and the tone key it had in *key
// (NUL for none; the last one for a word with several).
std::string Toneless(const std::string& word, char* key) {
  std::string plain = word;
  *key = '\0';
  for (char& ch : plain) {
    char base = '\0', mark1 = '\0', mark2 = '\0';
    VnDecompose(ch, base, mark1, mark2);
    for (int i = 0; i < 5; ++i)
      if (mark1 == MarkKeys[i] || mark2 == MarkKeys[i]) {
        *key = MarkKeys[i];
        ch = static_cast<char>(VnBaseLetter(ch, 1));  // which would drop the stroke of đ too
      }
  }
  return plain;
}

constexpr const char* kWordList = "/usr/share/hunspell/vi_VN.dic";

// Each word of hunspell-vi is retyped from its letters without the tone in
// both styles.  Whatever style the list is written in, every word is one of
// those two spellings, restyling gives the other, and old to new to old
// gives back the word in the old style.
TEST(ToneStylesOnHunspell, EveryWordComesBackFromTheOtherStyle) {
  if (!std::filesystem::exists(kWordList)) {
    if (UnderCi()) FAIL() << kWordList << " is missing: install hunspell-vi";
    GTEST_SKIP() << kWordList << " is missing (hunspell-vi)";
  }
  std::string viscii;
  ASSERT_TRUE(support::Iconv("UTF-8", "VISCII", support::ReadFile(kWordList), viscii));
  std::vector<std::string> words = support::SplitLines(viscii);
  ASSERT_GT(words.size(), 1000u);
  words.erase(words.begin());  // the number of words
  int restyled = 0;
  for (const std::string& word : words) {
    SCOPED_TRACE(word);
    char key = '\0';
    std::string old = Toneless(word, &key), now = old;
    if (key != '\0') {
      VnTypeKey(old.data(), key, OLD);
      VnTypeKey(now.data(), key, NEW);
    }
    EXPECT_TRUE(word == old || word == now) << "a word in neither style";
    int r = -1;
    EXPECT_EQ(Restyled(word, OLD, &r), old);
    EXPECT_EQ(Restyled(word, NEW, &r), now);
    const std::string there = Restyled(old, NEW, &r);
    EXPECT_EQ(there, now);
    EXPECT_EQ(Restyled(there, OLD, &r), old);
    restyled += old != now;
  }
  // The list spells 69 words with a tone on o-a, o-e or u-y (hoà, khoẻ,
  // thuý), beside five with qu.  A few dozen at least, whatever the version.
  EXPECT_GT(restyled, 30);
  std::cout << "hunspell-vi: " << words.size() << " words, " << restyled
            << " spelt differently in the two styles\n";
}

constexpr const char* kManPages = support::kManPageDir;

// Returns the Vietnamese man pages as one VISCII text: each page unpacked in
// name order, converted by vnrecode, characters VISCII lacks dropped.
std::string ManPagesText() {
  std::string utf8;
  for (const std::string& page : support::UnpackedManPages()) utf8 += page;
  support::ChildSpec recode;
  recode.program = VNRECODE_BINARY;
  recode.args = {"-c", "-f", "utf-8", "-t", "viscii"};
  recode.input = support::Input::BYTES;
  recode.bytes = utf8;
  const support::ChildResult converted = support::RunChild(recode);
  EXPECT_EQ(converted.exitStatus, 0) << converted.err;
  return converted.out;
}

// Restyles every run of letters of text, as a converter does, and returns
// the number of syllables changed.
int RestyleRuns(std::string& text, int style) {
  int changed = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (VnCharClass(text[i]) < CLASS_VOWEL) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && VnCharClass(text[end]) >= CLASS_VOWEL) ++end;
    changed += VnRestyleTone(&text[i], static_cast<int>(end - i), style);
    i = end;
  }
  return changed;
}

// The man pages mix the styles.  Each style changes the syllables written in
// the other, so that the text in either style changes as many syllables as
// both together did, and each style of the other style's text is that style
// of the text itself.
TEST(ToneStylesOnManPages, EachStyleTakesTheSyllablesOfTheOther) {
  if (!std::filesystem::is_directory(kManPages)) {
    if (UnderCi()) FAIL() << kManPages << " is missing: install manpages-vi";
    GTEST_SKIP() << kManPages << " is missing (manpages-vi)";
  }
  const std::string text = ManPagesText();
  ASSERT_GT(text.size(), 100000u);
  std::string old = text, now = text;
  const int toOld = RestyleRuns(old, OLD);
  const int toNew = RestyleRuns(now, NEW);
  EXPECT_GT(toOld + toNew, 0);
  EXPECT_EQ(old == text, toOld == 0);

  std::string oldOfNew = now, newOfOld = old;
  EXPECT_EQ(RestyleRuns(oldOfNew, OLD), toOld + toNew);
  EXPECT_EQ(RestyleRuns(newOfOld, NEW), toOld + toNew);
  EXPECT_EQ(oldOfNew, old);
  EXPECT_EQ(newOfOld, now);
  EXPECT_EQ(RestyleRuns(old, OLD), 0);
  EXPECT_EQ(RestyleRuns(now, NEW), 0);

  std::cout << "manpages-vi: " << text.size() << " bytes; the old style changes " << toOld
            << " syllables, the new style " << toNew << "\n";
  testing::Test::RecordProperty("changed_to_old", toOld);
  testing::Test::RecordProperty("changed_to_new", toNew);
}

}  // namespace
