// Collation keys.  memcmp makes any set of keys a total order, so these
// tests hold the keys to what can fail: that they are the sort keys where
// sort keys exist, and order as VnCompare does there (measured on the
// hunspell-vi words and the manpages-vi lines, and printed); that a word
// keys the same in VISCII, NFC, NFD and mixed UTF-8; where the characters
// beyond VISCII and the bytes that are no UTF-8 go; the rules for the
// texts VnCompare orders in a circle; that different texts get different
// keys; and that a key never outgrows its bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/compare_checks.h"
#include "tests/support/files.h"
#include "tests/support/manpages.h"
#include "tests/support/normalize.h"
#include "tests/support/random.h"
#include "tests/support/viscii.h"
#include "tests/support/words.h"
#include "viet/chars.h"
#include "viet/collate.h"
#include "viet/compare.h"
#include "viet/internal/codes.h"
#include "viet/letters.h"
#include "viet/marks.h"
#include "viet/sortkey.h"
#include "viet/tone.h"
#include "viet/unicode.h"
#include "viet/utf8.h"

namespace {

using support::AllStrings;
using support::NextRandom;
using Key = std::string;  // compared as std::string compares: memcmp, a proper prefix first

constexpr unsigned kAllFlags[] = {0, VN_COLLATE_FOLD, VN_COLLATE_COMPOUND, VN_COLLATE_FOLD | VN_COLLATE_COMPOUND};

// The key of text, built into a buffer of exactly the bound with guard
// bytes behind it, from an exact-size copy of the text: a failure when the
// key outgrows the bound or a byte behind the buffer changes.
Key KeyOf(const std::string& text, VnTextEncoding encoding, unsigned flags) {
  const std::size_t bound = VnCollationKeyBound(text.size());
  std::vector<std::uint8_t> buffer(bound + 8, 0xA5);
  const std::vector<char> copy(text.begin(), text.end());
  const std::size_t n = VnCollationKey(copy.data(), copy.size(), encoding, flags, buffer.data());
  EXPECT_LE(n, bound) << '"' << text << '"';
  for (std::size_t i = bound; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xA5) << "written past the bound";
  return Key(reinterpret_cast<const char*>(buffer.data()), std::min(n, bound));
}

Key Viscii(const std::string& text, unsigned flags) { return KeyOf(text, VN_TEXT_VISCII, flags); }
Key Utf8(const std::string& text, unsigned flags) { return KeyOf(text, VN_TEXT_UTF8, flags); }

unsigned CaseMode(unsigned flags) { return (flags & VN_COLLATE_FOLD) != 0 ? CASE_FOLD | CASE_TIEBREAK : 0; }
int Compound(unsigned flags) { return (flags & VN_COLLATE_COMPOUND) != 0 ? 1 : 0; }

// The sort key of text with the rank 0xFF written 0xFF 0x00, as the
// collation key writes it; false when VnSortKey gives none.
bool SortKeyOf(const std::string& text, unsigned flags, Key& key) {
  std::vector<std::uint8_t> raw(VnSortKeyBound(text.size(), CaseMode(flags)) + 1);
  const std::size_t n = VnSortKey(text.c_str(), CaseMode(flags), raw.data());
  if (n == VN_NO_SORT_KEY) return false;
  key.clear();
  for (std::size_t i = 0; i < n; ++i) {
    key += static_cast<char>(raw[i]);
    if (raw[i] == 0xFF) key += '\0';
  }
  return true;
}

int Sign(const Key& a, const Key& b) { return a < b ? -1 : b < a ? 1 : 0; }

std::string Utf8Of(char32_t cp) {
  char bytes[4];
  return std::string(bytes, VnEncodeUtf8(cp, bytes));
}

// VISCII text as UTF-8, each character as its code point (NFC).
std::string Nfc(const std::string& viscii) {
  std::string out;
  for (const char c : viscii) out += Utf8Of(VnVisciiToUnicode(c));
  return out;
}

// The combining marks, by tone (1..5) and by modifier.
constexpr char32_t kToneMarks[] = {0, 0x0301, 0x0300, 0x0309, 0x0303, 0x0323};
char32_t ModifierMark(LetterModifier m) {
  return m == MOD_BREVE ? 0x0306 : m == MOD_CIRCUMFLEX ? 0x0302 : m == MOD_HORN ? 0x031B : 0;
}

// VISCII text as UTF-8 with every toned letter written as its toneless
// letter, precomposed, followed by the combining tone: NFC and NFD mixed.
std::string ToneApart(const std::string& viscii) {
  std::string out;
  for (const char c : viscii) {
    const LetterParts parts = VnLetterParts(c);
    if (parts.tone == 0) {
      out += Utf8Of(VnVisciiToUnicode(c));
      continue;
    }
    out += Utf8Of(VnVisciiToUnicode(VnBaseLetter(c, 1))) + Utf8Of(kToneMarks[parts.tone]);
  }
  return out;
}

// VISCII text as UTF-8 with every letter fully decomposed, the tone before
// the modifier: an order no normal form has, read as the same letter.
std::string TonesFirst(const std::string& viscii) {
  std::string out;
  for (const char c : viscii) {
    const LetterParts parts = VnLetterParts(c);
    if ((parts.tone == 0 && parts.modifier == MOD_NONE) || parts.modifier == MOD_STROKE) {
      out += Utf8Of(VnVisciiToUnicode(c));
      continue;
    }
    out += parts.base;
    if (parts.tone != 0) out += Utf8Of(kToneMarks[parts.tone]);
    if (parts.modifier != MOD_NONE) out += Utf8Of(ModifierMark(parts.modifier));
  }
  return out;
}

bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

bool UnderMemcheck() { return std::getenv("TALVEK_MEMCHECK") != nullptr; }

// A text of the real corpora, in UTF-8 as it came and in VISCII.
struct Text {
  std::string utf8;
  std::string viscii;
};

constexpr const char* kWordList = "/usr/share/hunspell/vi_VN.dic";
constexpr const char* kManPages = support::kManPageDir;

// Returns the lines of utf8 that VISCII can hold, with their conversions.
std::vector<Text> Convertible(const std::vector<std::string>& lines) {
  std::vector<Text> texts;
  for (const std::string& line : lines) {
    std::string viscii;
    if (support::Iconv("UTF-8", "VISCII", line, viscii)) texts.push_back({line, viscii});
  }
  return texts;
}

// The words of hunspell-vi (the count on the first line left out); empty,
// with a skip or, under CI, a failure, when the list is missing.
std::vector<Text> HunspellWords() {
  if (!std::filesystem::exists(kWordList)) return {};
  std::vector<std::string> words = support::SplitLines(support::ReadFile(kWordList));
  if (!words.empty()) words.erase(words.begin());
  return Convertible(words);
}

// The lines of every Vietnamese man page, in name order.
std::vector<Text> ManPageLines() {
  std::vector<std::string> lines;
  for (const std::string& page : support::UnpackedManPages())
    for (std::string& line : support::SplitLines(page)) lines.push_back(std::move(line));
  return Convertible(lines);
}

#define REQUIRE_CORPUS(texts, what, package)                                  \
  do {                                                                        \
    if ((texts).empty()) {                                                    \
      if (UnderCi()) FAIL() << what << " is missing: install " << package;    \
      GTEST_SKIP() << what << " is missing (" << package << ")";              \
    }                                                                         \
  } while (0)

}  // namespace

// ---------------------------------------------------------------------------
// The sort key where there is one.

namespace {

// Returns the number of texts that have sort keys; fails at each whose
// collation key is not its sort key with 0xFF written 0xFF 0x00.
std::size_t ExpectSortKeys(const std::vector<std::string>& texts, unsigned flags) {
  std::size_t keyed = 0;
  for (const std::string& text : texts) {
    Key want;
    if (text.find('\0') != std::string::npos || !SortKeyOf(text, flags, want)) continue;
    ++keyed;
    EXPECT_EQ(Viscii(text, flags), want) << '"' << text << "\" flags " << flags;
  }
  return keyed;
}

std::vector<std::string> VisciiOf(const std::vector<Text>& texts) {
  std::vector<std::string> out;
  for (const Text& t : texts) out.push_back(t.viscii);
  return out;
}

}  // namespace

TEST(CollationKey, IsTheSortKeyWhereThereIsOne) {
  const struct {
    const char* alphabet;
    std::size_t length;
  } kAlphabets[] = {
      {"bnhao \xF2\xE0\xE1\xE5\x41\xC0{[\x7F", 3},  // tones, modifiers, capitals, heavy characters, DEL
      {"hoan\xF2\xE0", 4},                          // the cycle hòan, hoà, hoan
      {"uo\xF9\xF3\xF4\xB0ng", 4},                  // tones on a second vowel against finals
      {"\x01\x02\x1E z", 4},                        // a control, the C0 capitals, a consonant
  };
  for (const unsigned flags : {0u, VN_COLLATE_FOLD}) {
    for (const auto& a : kAlphabets) {
      SCOPED_TRACE(testing::Message() << '"' << a.alphabet << "\" flags " << flags);
      const std::vector<std::string> texts = AllStrings(a.length, a.alphabet);
      EXPECT_GT(ExpectSortKeys(texts, flags), texts.size() / 4);
    }
  }
}

TEST(CollationKey, IsTheSortKeyOfEveryHunspellWordAndManPageLineThatHasOne) {
  const std::vector<Text> words = HunspellWords();
  REQUIRE_CORPUS(words, kWordList, "hunspell-vi");
  const std::vector<Text> lines = ManPageLines();
  REQUIRE_CORPUS(lines, kManPages, "manpages-vi");
  for (const unsigned flags : {0u, VN_COLLATE_FOLD}) {
    const std::size_t keyedWords = ExpectSortKeys(VisciiOf(words), flags);
    const std::size_t keyedLines = ExpectSortKeys(VisciiOf(lines), flags);
    std::cout << "flags " << flags << ": the sort key of " << keyedWords << " of " << words.size()
              << " hunspell-vi words and " << keyedLines << " of " << lines.size() << " manpages-vi lines\n";
    EXPECT_GT(keyedWords * 10, words.size() * 9);
    EXPECT_GT(keyedLines * 10, lines.size() * 6);
  }
}

// ---------------------------------------------------------------------------
// Agreement with VnCompare.

namespace {

// Pairs counted by what the two texts have: sort keys (the pairs where the
// key must agree without the compound flag) and, of those, only words with
// vowels (the pairs where it must agree with the compound flag too).
struct Shares {
  std::size_t pairs = 0, agree = 0;
  std::size_t keyed = 0, keyedAgree = 0;
  std::size_t syllabic = 0, syllabicAgree = 0;
};

struct Measured {
  std::string viscii;
  Key key;
  bool keyed;     // VnSortKey gives a key (without the compound flag)
  bool syllabic;  // keyed, and every word has a vowel
};

std::vector<Measured> Measure(const std::vector<std::string>& texts, unsigned flags) {
  std::vector<Measured> out;
  for (const std::string& t : texts) {
    Key sortKey;
    const bool keyed = SortKeyOf(t, flags & VN_COLLATE_FOLD, sortKey);
    out.push_back({t, Viscii(t, flags), keyed, keyed && support::EveryWordHasAVowel(t)});
  }
  return out;
}

void Count(Shares& s, const Measured& a, const Measured& b, unsigned flags) {
  const bool same = Sign(a.key, b.key) == VnCompare(a.viscii.c_str(), b.viscii.c_str(), CaseMode(flags), Compound(flags));
  ++s.pairs;
  s.agree += same;
  if (a.keyed && b.keyed) {
    ++s.keyed;
    s.keyedAgree += same;
    EXPECT_TRUE(same || Compound(flags)) << '"' << a.viscii << "\" vs \"" << b.viscii << "\" flags " << flags;
  }
  if (a.syllabic && b.syllabic) {
    ++s.syllabic;
    s.syllabicAgree += same;
    EXPECT_TRUE(same) << '"' << a.viscii << "\" vs \"" << b.viscii << "\" flags " << flags;
  }
}

std::string Percent(std::size_t part, std::size_t whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f%%", whole == 0 ? 100.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

void Report(const char* corpus, const char* pairs, unsigned flags, const Shares& s) {
  std::cout << corpus << ", " << pairs << ", flags " << flags << ": " << s.pairs << " pairs, " << Percent(s.agree, s.pairs)
            << " agree; both with sort keys " << s.keyed << ", " << Percent(s.keyedAgree, s.keyed)
            << "; of those with vowels in every word " << s.syllabic << ", " << Percent(s.syllabicAgree, s.syllabic)
            << "\n";
}

// Every pair of a sample of the texts, and every two neighbours once all
// are sorted by key: the pairs a sort compares last.
void ExpectAgreement(const char* corpus, const std::vector<std::string>& texts, std::size_t sample) {
  for (const unsigned flags : kAllFlags) {
    std::vector<Measured> all = Measure(texts, flags);
    Shares sampled;
    const std::size_t step = std::max<std::size_t>(1, all.size() / sample);
    std::vector<const Measured*> picked;
    for (std::size_t i = 0; i < all.size(); i += step) picked.push_back(&all[i]);
    for (std::size_t i = 0; i < picked.size(); ++i)
      for (std::size_t j = i + 1; j < picked.size(); ++j) Count(sampled, *picked[i], *picked[j], flags);
    Report(corpus, "sampled pairs", flags, sampled);
    std::sort(all.begin(), all.end(), [](const Measured& a, const Measured& b) { return a.key < b.key; });
    Shares neighbours;
    for (std::size_t i = 0; i + 1 < all.size(); ++i) Count(neighbours, all[i], all[i + 1], flags);
    Report(corpus, "neighbours", flags, neighbours);
    EXPECT_EQ(sampled.syllabicAgree, sampled.syllabic);
    EXPECT_GT(sampled.keyed, sampled.pairs / 3);
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace

TEST(CollationKey, OrdersHunspellWordsAsTheComparison) {
  const std::vector<Text> words = HunspellWords();
  REQUIRE_CORPUS(words, kWordList, "hunspell-vi");
  ExpectAgreement("hunspell-vi", VisciiOf(words), UnderMemcheck() ? 200 : 2000);
}

TEST(CollationKey, OrdersManPageLinesAsTheComparison) {
  const std::vector<Text> lines = ManPageLines();
  REQUIRE_CORPUS(lines, kManPages, "manpages-vi");
  ExpectAgreement("manpages-vi", VisciiOf(lines), UnderMemcheck() ? 200 : 2000);
}

TEST(CollationKey, OrdersShortStringsAsTheComparisonWhereSortKeysDo) {
  // Every string of a few letters: syllables with clusters (c, ch, n, ng,
  // nh), tones on either vowel, a space and a heavy character after words.
  const struct {
    const char* alphabet;
    std::size_t length;
  } kAlphabets[] = {
      {"cnhgao\xE0 ", 4},
      {"tr\xF2" "a\xE1u{", 4},
      {"bB\xE0\x41 ", 4},
  };
  for (const auto& a : kAlphabets) {
    // Every pair: some twenty million comparisons a flag set, a few under
    // valgrind.
    const std::vector<std::string> texts = AllStrings(UnderMemcheck() ? a.length - 1 : a.length, a.alphabet);
    for (const unsigned flags : kAllFlags) {
      SCOPED_TRACE(testing::Message() << '"' << a.alphabet << "\" flags " << flags);
      const std::vector<Measured> all = Measure(texts, flags);
      Shares s;
      for (const Measured& x : all)
        for (const Measured& y : all) Count(s, x, y, flags);
      EXPECT_GT(s.syllabic, s.pairs / 20);
      if (testing::Test::HasFailure()) return;
    }
  }
}

// ---------------------------------------------------------------------------
// Unicode text.

namespace {

// Expects every form of text to key as its VISCII form, under every flag.
void ExpectFormsAgree(const Text& t) {
  const std::string forms[] = {
      t.utf8, Nfc(t.viscii), ToneApart(t.viscii), TonesFirst(t.viscii),
#if TALVEK_HAVE_ICU
      support::Normalize(t.utf8, false),
#endif
  };
  for (const unsigned flags : kAllFlags) {
    const Key want = Viscii(t.viscii, flags);
    for (const std::string& form : forms) {
      EXPECT_EQ(Utf8(form, flags), want) << '"' << form << "\" flags " << flags;
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace

TEST(CollationKey, KeysEveryFormOfAWordAsItsVisciiLetters) {
  const Text kCases[] = {
      {"Vi\xE1\xBB\x87t", "Vi\xAEt"},
      {"ng\xC6\xB0\xE1\xBB\x9Di", "ng\xDF\xB6i"},
      {"\xE1\xBA\xB2 \xE1\xBB\xB4", "\x02 \x1E"},  // C0 capitals
      {"\xC4\x90\xE1\xBB\x93ng", "\xD0\xB0ng"},    // Đ, which no mark makes
      {"h\xC3\xB2" "an", "h\xF2" "an"},              // a tone where spelling puts none
      {"a\x7F" "b", "a\x7F" "b"},
      {"", ""},
  };
  for (const Text& t : kCases) ExpectFormsAgree(t);
}

TEST(CollationKey, KeysEveryHunspellWordAndManPageLineAlikeInEveryForm) {
  const std::vector<Text> words = HunspellWords();
  REQUIRE_CORPUS(words, kWordList, "hunspell-vi");
  const std::vector<Text> lines = ManPageLines();
  REQUIRE_CORPUS(lines, kManPages, "manpages-vi");
  for (const Text& t : words) ExpectFormsAgree(t);
  const std::size_t step = UnderMemcheck() ? 20 : 1;
  for (std::size_t i = 0; i < lines.size(); i += step) ExpectFormsAgree(lines[i]);
}

TEST(CollationKey, PutsWhatVisciiLacksAfterEveryVisciiCodeAndBadBytesLast) {
  // Each text alone, in ascending order: a letter, DEL, the characters
  // VISCII lacks by code point (NUL first), the bytes that are no UTF-8
  // by byte.
  const char* const kAscending[] = {
      "z",
      "\x7F",
      std::string_view("\0", 1).data(),
      "\x02",               // U+0002: VISCII's 0x02 is a letter
      "\x1E",
      "\xC3\xA4",           // ä
      "\xCC\x81",           // a combining mark with no letter before it
      "\xE2\x82\xAC",       // €
      "\xF0\x9F\x98\x80",   // U+1F600
      "\xF4\x8F\xBF\xBF",   // U+10FFFF
      "\x80",               // a stray continuation byte
      "\xC0",               // the lead of an overlong form, cut short
      "\xED",               // the lead of a surrogate, cut short
      "\xF8",
      "\xFF",
  };
  const std::size_t kLengths[] = {1, 1, 1, 1, 1, 2, 2, 3, 4, 4, 1, 1, 1, 1, 1};
  static_assert(std::size(kLengths) == std::size(kAscending));
  for (const unsigned flags : kAllFlags) {
    for (std::size_t i = 0; i + 1 < std::size(kAscending); ++i) {
      const std::string a(kAscending[i], kLengths[i]), b(kAscending[i + 1], kLengths[i + 1]);
      SCOPED_TRACE(testing::Message() << "item " << i << " flags " << flags);
      EXPECT_LT(Utf8(a, flags), Utf8(b, flags));
      // After a consonant, which no mark joins, and with a letter after
      // them, they order the same.
      if (i > 0) {
        EXPECT_LT(Utf8("b" + a + "c", flags), Utf8("b" + b + "c", flags));
      }
    }
  }
  // In VISCII the same: a letter, DEL, NUL.
  EXPECT_LT(Viscii("z", 0), Viscii("\x7F", 0));
  EXPECT_LT(Viscii("\x7F", 0), Viscii(std::string(1, '\0'), 0));
}

TEST(CollationKey, SplitsBadSequencesIntoBytes) {
  const struct {
    std::string bytes;
    std::string same;  // what keys alike: each bad byte by itself
    const char* why;
  } kCases[] = {
      {"\xC0\x80", "\xC0\x80", "an overlong NUL is two bad bytes, not a NUL"},
      {"\xED\xA0\x80" "a", "\xED\xA0\x80" "a", "a surrogate: three bad bytes, then the letter"},
      {"\xE1\xBB" "a", "\xE1\xBB" "a", "cut short by a letter, which still counts"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    const Key key = Utf8(c.bytes, 0);
    // Each bad byte is 0xFF 0xF6 and the byte.
    std::string want;
    for (const char b : c.bytes) {
      if (static_cast<unsigned char>(b) < 0x80) continue;
      want += "\xFF\xF6";
      want += b;
    }
    EXPECT_EQ(key.substr(0, want.size()), want);
    EXPECT_LT(Utf8(std::string(1, '\0'), 0), key) << "bad bytes weigh more than NUL";
  }
  EXPECT_NE(Utf8(std::string("\xC0\x80", 2), 0), Utf8(std::string(1, '\0'), 0));
}

// ---------------------------------------------------------------------------
// The rules for the texts that have no sort key.

TEST(CollationKey, OrdersTheTextsVnCompareTakesInACircleByItsRules) {
  struct Case {
    const char* a;
    const char* b;
    unsigned flags;
    const char* why;
  };
  // Each pair in ascending order; the texts are VISCII.
  constexpr Case kCases[] = {
      {"hoa", "ho\xE0", 0, "hoa < hoà: the tone last"},
      {"h\xF2" "a", "ho\xE0", 0, "hòa < hoà: tones of the second vowel first"},
      {"ho\xE0", "hoan", 0, "hoà < hoan"},
      {"hoan", "ho\xE0n", 0, "hoan < hoàn"},
      {"ho\xE0n", "h\xF2" "an", 0, "hòan is keyed as hoàn, right after it..."},
      {"h\xF2" "an", "ho\xE0n ", 0, "...and before all that goes on from hoàn"},
      {"h\xF2" "an", "ho\xE0nh", 0, "...its longer forms too"},
      {"ho\xE1n", "h\xF2" "an", 0, "hoán < hòan: its tone is a grave"},
      {"h\xF2" "an", "ho\xE3n", 0, "hòan < hoãn"},
      {"ho\xE0n h\xF2" "an", "h\xF2" "an ho\xE0n", 0, "two moved words: the texts as stored decide"},
      {"ng\xDF\xB6i", "ng\xDF\xE6i", 0, "người < ngưỡi: a tone on the middle one of three vowels"},
      {"ngo\xE0i", "ng\xF2" "ai", 0, "ngòai is keyed as ngoài, after it"},
      {"gi\xF9p", "g\xEC" "up", 0, "gìup as giùp"},
      {"HO\xC0N", "H\xD2" "AN", VN_COLLATE_FOLD, "HÒAN after HOÀN, folded"},
      {"H\xD2" "AN", "ho\xE0n", VN_COLLATE_FOLD, "capitals first"},
      {"ba", "ba{", 0, "a word before its longer forms..."},
      {"ba{", "bac", 0, "...whatever follows it: VnCompare puts bac first"},
      {"BA", "BA[", 0, "'[' weighs more than capitals"},
      {"BA[", "BAC", 0, "and the word still ends first"},
      {"ban", "b\xE0n", 0, "ban < bàn"},
      {"b\xE0n", "bana", 0, "bana is no syllable: spelt letter by letter"},
      {"bana", "banh", 0, "bana < banh"},
      {"bao", "b\xE0na", 0, "bàna: à in place, after every ba..."},
      {"b\xE0na", "b\xE5", 0, "...and before ă"},
      {"Copyright", "Copyright{", 0, "a word that is no syllable ends as the plain order says"},
      {"Copyrights", "Copyright{", 0, "s < {"},
      {"h\xF2\xE0", "ho\xE1" "c", 0, "hòà keeps both tones held: after hòa..."},
      {"ho\xE0", "h\xF2\xE0", 0, "...and after hoà"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Key a = Viscii(c.a, c.flags), b = Viscii(c.b, c.flags);
    EXPECT_LT(a, b) << '"' << c.a << "\" < \"" << c.b << '"';
  }
}

TEST(CollationKey, MovesAToneToTheVowelKeystrokesPutItOn) {
  // Syllables with a tone on the first vowel where spelling puts none: the
  // key is the key of the syllable typed from its toneless letters and the
  // tone key, then the tie-break.  Keystrokes are an independent spelling
  // of where the tone goes.
  const char* const kInitials[] = {"", "h", "ng", "gi", "qu", "Ch"};
  const char* const kVowels[] = {"oa", "oai", "uye", "ie", "uo", "\xDF\xBD" "i", "OA", "ua", "uy"};
  const char* const kFinals[] = {"", "n", "ng", "t"};
  std::size_t moved = 0;
  for (const char* initial : kInitials)
    for (const char* vowel : kVowels)
      for (const char* final : kFinals) {
        const std::string plain = std::string(initial) + vowel + final;
        for (int tone = 0; tone < 5; ++tone) {
          std::string typed = plain;
          if (VnTypeKey(typed.data(), MarkKeys[MARK_KEY_TONES + tone], TONE_STYLE_OLD) == 0) continue;
          // The same tone on the first vowel of the split.
          std::string first = plain;
          const std::size_t v = std::strlen(initial) - (std::string(initial) == "qu" || std::string(initial) == "gi");
          char toned = first[v];
          if (VnApplyMark(toned, MarkKeys[MARK_KEY_TONES + tone]) == 0) continue;
          first[v] = toned;
          if (first == typed) continue;
          SCOPED_TRACE('"' + first + "\" typed \"" + typed + '"');
          for (const unsigned flags : {0u, VN_COLLATE_COMPOUND}) {
            const Key want = Viscii(typed, flags);
            const Key got = Viscii(first, flags);
            if (got.compare(0, want.size(), want) != 0) {
              // Spelling may keep the tone on the first of two vowels
              // (hùo: u-o takes it on the o, but there is no final): then
              // it stays where it is, and the text has a sort key.
              Key sortKey;
              EXPECT_TRUE(SortKeyOf(first, 0, sortKey)) << "flags " << flags;
              continue;
            }
            ++moved;
            // Then a 0 and the text as stored, which the folded key ends with.
            ASSERT_EQ(got.size(), want.size() + 1 + first.size());
            EXPECT_EQ(got[want.size()], '\0');
            const Key folded = Viscii(first, VN_COLLATE_FOLD);
            EXPECT_EQ(folded.substr(folded.size() - first.size() - 1), got.substr(want.size()));
          }
        }
      }
  EXPECT_GT(moved, 200u);
}

TEST(CollationKey, ComparesInitialClustersAsWholesUnderTheCompoundFlag) {
  // Each row ascending under the compound flag; the plain order differs.
  const char* const kRows[][6] = {
      {"ca", "cu", "ch", "cha", "chu", nullptr},
      {"nu", "nga", "ngh", "nghe", "nha", nullptr},
      {"t\xFA", "tha", "th\xE0", "tra", "tr\xE0", nullptr},
      {"an", "\xE0n", "ban", "b\xE0n", "bl\xE0", nullptr},  // no initial: the vowel meets the consonant
  };
  for (const auto& row : kRows)
    for (int i = 0; row[i + 1] != nullptr; ++i)
      for (const unsigned flags : {VN_COLLATE_COMPOUND, VN_COLLATE_COMPOUND | VN_COLLATE_FOLD}) {
        SCOPED_TRACE(testing::Message() << '"' << row[i] << "\" < \"" << row[i + 1] << "\" flags " << flags);
        EXPECT_LT(Viscii(row[i], flags), Viscii(row[i + 1], flags));
      }
  EXPECT_GT(Viscii("cu", 0), Viscii("cha", 0)) << "letter by letter, h < u";
}

TEST(CollationKey, BreaksAFoldedTieByCaseCapitalsFirst) {
  const char* const kAscending[] = {"BA", "Ba", "bA", "ba", "ba ", "B\xC0", "b\xC0", "b\xE0"};
  for (std::size_t i = 0; i + 1 < std::size(kAscending); ++i)
    for (const unsigned flags : {VN_COLLATE_FOLD, VN_COLLATE_FOLD | VN_COLLATE_COMPOUND}) {
      SCOPED_TRACE(testing::Message() << '"' << kAscending[i] << "\" < \"" << kAscending[i + 1] << '"');
      EXPECT_LT(Viscii(kAscending[i], flags), Viscii(kAscending[i + 1], flags));
    }
  EXPECT_LT(Viscii("Zz", 0), Viscii("a", 0)) << "unfolded, every capital comes first";
  EXPECT_EQ(Viscii("", VN_COLLATE_FOLD), std::string(1, '\0'));
  EXPECT_EQ(Viscii("", 0), "");
}

TEST(CollationKey, TakesNulAsACharacterOfTheText) {
  const std::string nul(1, '\0');
  for (const unsigned flags : kAllFlags) {
    SCOPED_TRACE(testing::Message() << "flags " << flags);
    EXPECT_LT(Viscii("ab", flags), Viscii("ab" + nul, flags)) << "a proper prefix first";
    EXPECT_LT(Viscii("ab" + nul, flags), Viscii("ab" + nul + "c", flags));
    EXPECT_LT(Viscii("ab\x7F", flags), Viscii("ab" + nul, flags)) << "NUL after DEL";
    EXPECT_EQ(Viscii("ab" + nul + "c", flags), Utf8("ab" + nul + "c", flags));
    EXPECT_NE(Viscii("ab" + nul + "c", flags), Viscii("ab" + nul + "d", flags)) << "read past the NUL";
  }
}

TEST(CollationKey, GivesDifferentTextsDifferentKeys) {
  // Every VISCII string of up to four characters over codes that reach
  // each rule: a syllable, a moved tone (hòan), two tones, a word that is
  // no syllable, a cluster, DEL, NUL, a control and a capital.
  const std::string kAlphabet = std::string("hoan\xF2\xE0" "A\x7F\x01", 9) + std::string(1, '\0');
  const std::vector<std::string> texts = AllStrings(4, kAlphabet);
  for (const unsigned flags : kAllFlags) {
    std::unordered_map<Key, std::string> seen;
    for (const std::string& t : texts) {
      const auto [at, fresh] = seen.emplace(Viscii(t, flags), t);
      ASSERT_TRUE(fresh) << '"' << t << "\" and \"" << at->second << "\" flags " << flags;
    }
  }
  // UTF-8 without combining marks reads back one way only: code points
  // beyond VISCII, bad bytes, and the letters they come between.
  const std::string kPieces[] = {"a", "\xC3\xA0", "n", "\x80", "\xE2\x82\xAC", "\xC0", "\xF0\x9F\x98\x80",
                                 "\xF0\x9F", std::string(1, '\0'), "\x02", " "};
  std::uint64_t state = 20261107;
  for (const unsigned flags : kAllFlags) {
    std::unordered_map<Key, std::string> seen;
    for (int round = 0; round < 20000; ++round) {
      std::string t;
      for (int n = static_cast<int>(NextRandom(state) % 6); n > 0; --n) t += kPieces[NextRandom(state) % std::size(kPieces)];
      const auto [at, fresh] = seen.emplace(Utf8(t, flags), t);
      ASSERT_TRUE(fresh || at->second == t) << "two texts share a key, flags " << flags;
    }
  }
}

TEST(CollationKey, StaysWithinItsBoundOnTheCostliestTexts) {
  // Bad bytes cost three key bytes each, a short word four more, a moved
  // tone or folding the text again.
  const struct {
    std::string text;
    VnTextEncoding encoding;
  } kCases[] = {
      {"", VN_TEXT_UTF8},
      {"a", VN_TEXT_UTF8},
      {"b\x80" "b\x80" "b\x80" "b", VN_TEXT_UTF8},
      {"h\xC3\xB2" "an\x80" "a\x80" "a\x80" "a", VN_TEXT_UTF8},
      {"\x80\x80\x80\x80", VN_TEXT_UTF8},
      {"\xF4\x90\x80\x80", VN_TEXT_UTF8},
      {"b\x7F" "b\x7F" "b" + std::string(1, '\0') + "b", VN_TEXT_VISCII},
      {"h\xF2" "an\x7F" "a\x7F", VN_TEXT_VISCII},
  };
  for (const auto& c : kCases)
    for (const unsigned flags : kAllFlags) KeyOf(c.text, c.encoding, flags);
  // Random bytes of every kind, in both encodings.
  std::uint64_t state = 1456;
  for (int round = 0; round < 3000; ++round) {
    std::string t;
    for (int n = static_cast<int>(NextRandom(state) % 24); n > 0; --n) t += static_cast<char>(NextRandom(state));
    for (const unsigned flags : kAllFlags) {
      KeyOf(t, VN_TEXT_UTF8, flags);
      KeyOf(t, VN_TEXT_VISCII, flags);
    }
    if (testing::Test::HasFailure()) return;
  }
}

namespace {

// Texts that reach every piece of a key: syllables, a moved tone, a word
// longer than any syllable (with and without a vowel), clusters, NUL, DEL,
// code points beyond VISCII, bad bytes, combining marks and case.
std::string RandomPieces(std::uint64_t& state) {
  static const std::string kPieces[] = {
      "a", "\xC3\xA0", "n", "h", "o", "nh", "hoa", "h\xC3\xB2" "an", "Hoa", "ch", "tr", " ", "-", "{",
      "\x7F", std::string(1, '\0'), "\x80", "\xE2\x80\x9C", "a\xCC\x81", "\xCC\x82", "bcdfghklm",
      "nghieeng", "aeiouaeiou", "\xC4\x91", "Q", "qu", "gi", "\xF0\x9F",
      // hoàn and hòan, in UTF-8 and in VISCII: one key but for the tie-break.
      "ho\xC3\xA0n", "h\xC3\xB2" "an", "ho\xE0n", "h\xF2" "an"};
  std::string t;
  for (int n = static_cast<int>(NextRandom(state) % 7); n > 0; --n) t += kPieces[NextRandom(state) % std::size(kPieces)];
  return t;
}

}  // namespace

TEST(CollationCompare, GivesTheOrderOfTheKeysWithoutBuildingThem) {
  std::uint64_t state = 2027;
  for (int round = 0; round < 40000; ++round) {
    const std::string a = RandomPieces(state);
    // Pairs that share a beginning, the case a comparison must read past.
    const std::string b = NextRandom(state) % 2 ? a.substr(0, NextRandom(state) % (a.size() + 1)) + RandomPieces(state)
                                                : RandomPieces(state);
    for (const VnTextEncoding encoding : {VN_TEXT_VISCII, VN_TEXT_UTF8})
      for (const unsigned flags : kAllFlags) {
        const int want = Sign(KeyOf(a, encoding, flags), KeyOf(b, encoding, flags));
        ASSERT_EQ(VnCollationCompare(a.data(), a.size(), b.data(), b.size(), encoding, flags), want)
            << testing::PrintToString(a) << " " << testing::PrintToString(b) << " flags " << flags
            << " encoding " << encoding;
        ASSERT_EQ(VnCollationCompare(b.data(), b.size(), a.data(), a.size(), encoding, flags), -want);
      }
  }
}

TEST(CollationCompare, OrdersHunspellWordsAsTheirKeys) {
  std::vector<std::string> words;
  std::string list;
  if (!support::TryReadFile("/usr/share/hunspell/vi_VN.dic", list)) {
    if (std::getenv("CI") != nullptr) FAIL() << "the hunspell-vi word list is missing";
    GTEST_SKIP() << "no hunspell-vi word list";
  }
  for (const std::string& line : support::SplitLines(list)) words.push_back(line.substr(0, line.find('/')));
  std::uint64_t state = 6631;
  for (int round = 0; round < 20000; ++round) {
    const std::string& a = words[NextRandom(state) % words.size()];
    const std::string& b = words[NextRandom(state) % words.size()];
    for (const unsigned flags : kAllFlags)
      ASSERT_EQ(VnCollationCompare(a.data(), a.size(), b.data(), b.size(), VN_TEXT_UTF8, flags),
                Sign(Utf8(a, flags), Utf8(b, flags)))
          << a << " " << b << " flags " << flags;
  }
}

// Pairs where a comparison that stops at the first difference could part
// from the keys: a word that ends in one text and goes on in the other (a
// syllable's word end against a letter or a '{'), letters that differ only
// in their tones after the same letters, a tone on a shared first vowel, a
// vowel after a final consonant, a moved tone, the same letter in NFC and
// NFD, capitals under folding, the 0 after initial consonants under the
// compound flag, words longer than any syllable, code points beyond VISCII
// and bad bytes, at the text's start and after a shared word.
TEST(CollationCompare, DecidesAtTheFirstDifferenceAsTheKeysDo) {
  struct Case {
    const char* a;
    const char* b;
  };
  static const Case kCases[] = {
      {"ba{", "bac"},        {"ba", "bac"},          {"ba-", "bac"},          {"b{", "bc"},
      {"D\xE1\xBA\xADm", "D\xC3\xA2n"},              {"ng\xC6\xB0\xE1\xBB\x9Di", "nguy\xE1\xBB\x85n"},
      {"h\xC3\xB2" "a", "h\xC3\xB2" "an"},           {"h\xC3\xB2" "an", "ho\xC3\xA0n"},
      {"h\xC3\xB2" "an", "ho\xC3\xA0" "b"},          {"bana", "bang"},        {"banb", "banab"},
      {"ho\xC3\xA0", "hoa\xCC\x80"},                 {"ho\xC3\xA0 x", "hoa\xCC\x80 y"},
      {"Nguy\xE1\xBB\x85n", "nguy\xE1\xBB\x85n"},    {"NG", "ng"},            {"Ba", "bA"},
      {"an", "ban"},         {"ch", "cu"},           {"cha", "chx"},          {"nga", "ngh"},
      {"bcdfghklmnpqr", "bcdfghklmnpqs"},            {"aeiouaeiouae", "aeiouaeiouaf"},
      {"x \xE2\x80\x9C", "x \xE2\x80\x9D"},          {"x \xE2\x80\x9C", "x a"},  {"\xFF", "\xFE"},
      {"a\x80", "a\x81"},    {"t\xC3\xB4i \xC4\x91i", "t\xC3\xB4i \xC4\x91\xC3\xAA"},
      {"t\xC3\xB4i", "t\xC3\xB4i "}, {"", "a"},      {"a b", "a-b"},          {"a", "A"},
      {"nghi\xC3\xAAng", "nghi\xE1\xBB\x81n"},       {"qu\xC3\xA0", "qua\xCC\x80n"},
      // A tone on a shared second vowel: spelt in place in the word that is
      // no syllable, held back in the one that is (UTF-8, then VISCII).
      {"o\xC3\xA0ma", "o\xC3\xA0n"},                 {"o\xE0ma", "o\xE0n"},
      {"\xC3\xB2" "ama", "\xC3\xB2" "an"},           {"\xF2" "ama", "\xF2" "an"},
  };
  for (const Case& c : kCases)
    for (const unsigned flags : kAllFlags)
      for (const VnTextEncoding encoding : {VN_TEXT_VISCII, VN_TEXT_UTF8}) {
        const std::string a = c.a, b = c.b;
        const int want = Sign(KeyOf(a, encoding, flags), KeyOf(b, encoding, flags));
        EXPECT_EQ(VnCollationCompare(a.data(), a.size(), b.data(), b.size(), encoding, flags), want)
            << testing::PrintToString(a) << " " << testing::PrintToString(b) << " flags " << flags << " encoding "
            << encoding;
        EXPECT_EQ(VnCollationCompare(b.data(), b.size(), a.data(), a.size(), encoding, flags), -want);
        // After a shared word the same holds.
        const std::string pa = "chung " + a, pb = "chung " + b;
        EXPECT_EQ(VnCollationCompare(pa.data(), pa.size(), pb.data(), pb.size(), encoding, flags), want)
            << testing::PrintToString(pa) << " " << testing::PrintToString(pb) << " flags " << flags;
      }
}

// What the comparison relies on to decide at the first letters that
// differ: a letter's rank and its rank without its tone never have another
// code's rank between them, letter or not, so two codes that differ
// without their tones order alike whether either is weighed with its tone
// or without.
TEST(CollationCompare, ALettersRanksWithAndWithoutItsToneLieTogether) {
  using viet_codes::Codes;
  auto plain = [](int c) { return VnCharClass(c) >= CLASS_VOWEL ? Codes.rank[Codes.toneless[c]] : Codes.rank[c]; };
  for (int x = 1; x < 256; ++x)
    for (int y = 1; y < 256; ++y) {
      if (plain(x) == plain(y)) continue;
      const bool before = plain(x) < plain(y);
      for (const int rx : {static_cast<int>(plain(x)), static_cast<int>(Codes.rank[x])})
        for (const int ry : {static_cast<int>(plain(y)), static_cast<int>(Codes.rank[y])})
          ASSERT_EQ(rx < ry, before) << std::hex << x << " " << y;
    }
}
