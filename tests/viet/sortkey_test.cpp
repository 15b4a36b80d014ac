// Sort keys stand in for the comparison only where their byte order is the
// comparison's order.  These tests hold the keys to VnCompare itself: on
// every short string over alphabets that reach each rule (the tone held back
// on the first or second vowel, a word end against a letter, the character
// after a word, capitals, folding and the tie-break), on edited pairs of
// syllable-shaped text, and on real Vietnamese lines; and they check that
// the texts which would break the byte order get no key.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/compare_checks.h"
#include "tests/support/mark_keys.h"
#include "tests/support/random.h"
#include "viet/chars.h"
#include "viet/compare.h"
#include "viet/internal/sortkey.h"
#include "viet/marks.h"
#include "viet/sortkey.h"

namespace {

using support::AllStrings;
using support::NextRandom;
using viet_sortkey::BuildSortKey;
using viet_sortkey::BuildSortKeyPart;
using viet_sortkey::Cut;
using viet_sortkey::Reach;
using viet_sortkey::Risk;

constexpr unsigned kModes[] = {0, CASE_FOLD | CASE_TIEBREAK};

struct Keyed {
  std::string text;
  std::vector<std::uint8_t> key;
  bool has = false;
};

Keyed KeyOf(const std::string& text, unsigned mode) {
  Keyed k{text, std::vector<std::uint8_t>(VnSortKeyBound(text.size(), mode) + 1, 0xEE), false};
  const std::size_t n = VnSortKey(text.c_str(), mode, k.key.data());
  if (n != VN_NO_SORT_KEY) {
    // The bound holds: nothing was written behind it.
    EXPECT_LE(n, VnSortKeyBound(text.size(), mode)) << '"' << text << '"';
    EXPECT_EQ(k.key.back(), 0xEE) << '"' << text << '"';
    k.key.resize(n);
    k.has = true;
  }
  return k;
}

int KeyOrder(const Keyed& a, const Keyed& b) {
  if (a.key < b.key) return -1;
  return b.key < a.key ? 1 : 0;
}

// Returns the number of pairs that had keys on both sides; fails at the
// first pair whose keys disagree with the comparison.
std::size_t ExpectKeysAgree(const std::vector<Keyed>& texts, unsigned mode) {
  std::size_t checked = 0;
  for (const Keyed& a : texts) {
    if (!a.has) continue;
    for (const Keyed& b : texts) {
      if (!b.has) continue;
      const int want = VnCompare(a.text.c_str(), b.text.c_str(), mode, 0);
      EXPECT_EQ(KeyOrder(a, b), want) << '"' << a.text << "\" vs \"" << b.text << "\" mode " << mode;
      if (KeyOrder(a, b) != want) return checked;
      ++checked;
    }
  }
  return checked;
}

std::vector<Keyed> KeysOf(const std::vector<std::string>& texts, unsigned mode) {
  std::vector<Keyed> keyed;
  keyed.reserve(texts.size());
  for (const std::string& t : texts) keyed.push_back(KeyOf(t, mode));
  return keyed;
}

// The strings of one length over an alphabet, every one of them.
struct Alphabet {
  const char* alphabet;
  std::size_t length;
};

}  // namespace

TEST(SortKey, AgreesWithTheComparisonOnEveryShortString) {
  // ò, à, á, ă, À: tones and modifiers of a and o; b, n, h: consonants that
  // start and end syllables; a space below every letter, '{' above them all
  // and '[' between the capitals and the small letters.
  const Alphabet kCases[] = {
      {"bnhao \xF2\xE0\xE1\xE5\x41\xC0{[", 3},
      {"hoan\xF2\xE0", 4},        // hòan < hoà < hoan < hòan: one of them has no key
      {"ba\xE0\xE1n{ ", 4},       // ba{ < bà{ < bac-like cycles through the character after a word
      {"uo\xF9\xF3\xF4\xB0ng", 4},  // tones on a second vowel against the final consonants
  };
  for (const auto& c : kCases) {
    const std::vector<std::string> texts = AllStrings(c.length, c.alphabet);
    for (unsigned mode : kModes) {
      SCOPED_TRACE(testing::Message() << "alphabet \"" << c.alphabet << "\" mode " << mode);
      const std::vector<Keyed> keyed = KeysOf(texts, mode);
      const std::size_t checked = ExpectKeysAgree(keyed, mode);
      // Most short strings have keys; the test would prove nothing otherwise.
      EXPECT_GT(checked, texts.size() * texts.size() / 10);
    }
  }
}

TEST(SortKey, AgreesWithTheComparisonOnEveryCodeInEachPlaceOfAWord) {
  // Each code alone (outside a word, a consonant, a first vowel), before a
  // vowel (an initial consonant), after one (a second vowel, a final
  // consonant, the character after a word) and after two (a third vowel,
  // weighed with its tone): every code spelt in every way a key spells it.
  std::vector<std::string> texts;
  for (int code = 1; code < 256; ++code) {
    const std::string c(1, static_cast<char>(code));
    for (const std::string& text : {c, c + "a", "a" + c, "oa" + c}) texts.push_back(text);
  }
  for (unsigned mode : kModes) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    const std::size_t checked = ExpectKeysAgree(KeysOf(texts, mode), mode);
    EXPECT_GT(checked, texts.size() * texts.size() / 2);
  }
}

TEST(SortKey, AgreesWithTheComparisonOnEditedSyllables) {
  // Lines of a few syllable-shaped words, each against copies of itself with
  // one character replaced, inserted or removed: pairs that share a
  // beginning and differ at every place of a syllable.
  const char* kInitials[] = {"", "b", "ch", "ng", "ngh", "tr", "qu", "gi", "H", "Th"};
  const char* kVowels[] = {"a", "\xE0", "\xE1", "o\xE0", "\xF2" "a", "oa", "uy\xEA", "u\xF4", "\xDF\xBD",
                           "i\xEA", "\xFA", "\xE2", "\xAA", "oai", "u\xF4i", "A", "\xC0", "O\xC0"};
  const char* kFinals[] = {"", "n", "ng", "c", "ch", "nh", "t", "m"};
  const char* kBetween[] = {" ", " ", "-", ", ", ".", "\t"};
  const std::string kEdits = "abnhgo \xE0\xE1\xE3\xD5\xF2\xF4\xB0\xEA\xAB\xC0\x41.-_{\x01";
  std::uint64_t state = 20261222;
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(NextRandom(state) % n); };
  std::size_t checked = 0;
  for (int line = 0; line < 400; ++line) {
    std::string text;
    const std::size_t words = 1 + pick(3);
    for (std::size_t w = 0; w < words; ++w) {
      if (w > 0) text += kBetween[pick(std::size(kBetween))];
      text += kInitials[pick(std::size(kInitials))];
      text += kVowels[pick(std::size(kVowels))];
      text += kFinals[pick(std::size(kFinals))];
    }
    std::vector<std::string> family{text};
    for (int e = 0; e < 12; ++e) {
      std::string edited = text;
      const std::size_t at = pick(text.size() + 1);
      const char c = kEdits[pick(kEdits.size())];
      switch (pick(3)) {
        case 0:
          if (at < edited.size()) edited[at] = c;
          break;
        case 1:
          edited.insert(at, 1, c);
          break;
        default:
          if (at < edited.size()) edited.erase(at, 1);
      }
      family.push_back(edited);
    }
    for (unsigned mode : kModes) {
      SCOPED_TRACE(testing::Message() << "mode " << mode);
      checked += ExpectKeysAgree(KeysOf(family, mode), mode);
      if (testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(checked, 400u * 13 * 13);
}

TEST(SortKey, AgreesWithTheComparisonOnVietnameseLines) {
  std::vector<std::string> lines;
  for (const char* path : {TALVEK_EXAMPLES_DIR "/words.viscii", TALVEK_DATA_DIR "/vietnamese.in",
                           TALVEK_DATA_DIR "/dishes.viscii"}) {
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  for (unsigned mode : kModes) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    const std::vector<Keyed> keyed = KeysOf(lines, mode);
    std::size_t withKey = 0;
    for (const Keyed& k : keyed) withKey += k.has;
    // Real text keeps clear of the words that have no key, nearly always.
    EXPECT_GE(withKey * 10, lines.size() * 9) << withKey << " of " << lines.size();
    ExpectKeysAgree(keyed, mode);
  }
}

TEST(SortKey, TextsThatWouldBreakTheByteOrderHaveNone) {
  const struct {
    const char* text;
    unsigned mode;
    bool has;
    const char* why;
  } kCases[] = {
      {"", 0, true, "the empty text: the empty key"},
      {"h\xF2" "a", 0, true, "hòa: a tone on the first of two vowels, nothing after them"},
      {"ho\xE0n", 0, true, "hoàn: a tone on the second vowel"},
      {"ng\xDF\xB6i", 0, true, "người"},
      {"ng", 0, true, "a word without a vowel is weighed letter by letter"},
      {"b\xE0n, gh\xEA.", 0, true, "words followed by punctuation below every letter"},
      {"h\xF2" "an", 0, false, "hòan: a tone on the first vowel before a final consonant"},
      {"h\xF2" "ai", 0, false, "hòai: a tone on the first of three vowels"},
      {"h\xF2\xE0", 0, false, "hòà: tones on both of the first two vowels"},
      {"bana", 0, false, "a vowel after the final consonant: no syllable"},
      {"aeiou", 0, false, "five vowels"},
      {"bcdfga", 0, false, "five initial consonants"},
      {"anhng", 0, false, "four final consonants"},
      {"ba{", 0, false, "'{' weighs more than every letter"},
      {"ba{", 3, false, "and more than every small letter"},
      {"BA[", 0, false, "'[' weighs more than the capitals"},
      {"BA[", 3, true, "but less than the small letters that folded text holds"},
      {"b{", 0, true, "a word without a vowel holds no tone: what follows it weighs as it is"},
      {"b{a", 0, true, "nor does the word after it"},
      {"\\fB\\-\\-help", 0, true, "roff: fB is spelt by its letters alone"},
      {"{ba", 0, true, "the character before a word does not matter"},
      {"ba", 1, false, "case folding without the tie-break"},
      {"ba", 2, false, "the tie-break without folding"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(KeyOf(c.text, c.mode).has, c.has) << c.why;
  }
}

class SortKeyMarks : public support::MarkKeysTest {};

TEST_F(SortKeyMarks, NoneOnceAMarkKeyIsReplaced) {
  // The comparison then finds base letters through the live keys, which the
  // key cannot know.
  ASSERT_TRUE(KeyOf("ba", 0).has);
  VnSetMarkKey(0, 's');  // the acute key
  EXPECT_FALSE(KeyOf("ba", 0).has);
  VnSetMarkKey(0, '\'');
  EXPECT_TRUE(KeyOf("ba", 0).has);
}

namespace {

struct Risky {
  std::string text;
  std::vector<std::uint8_t> key;
  std::vector<Risk> risks;
  bool has = false;
};

Risky RiskyKeyOf(const std::string& text, unsigned mode) {
  Risky r{text, std::vector<std::uint8_t>(VnSortKeyBound(text.size(), mode)), std::vector<Risk>(16), false};
  const viet_sortkey::Result built = BuildSortKey({.text = text.c_str(),
                                                   .caseMode = mode,
                                                   .key = r.key.data(),
                                                   .risks = r.risks.data(),
                                                   .riskRoom = r.risks.size()});
  if (built.length == VN_NO_SORT_KEY) {
    EXPECT_EQ(built.risks, 0u) << '"' << text << '"';
    return r;
  }
  r.key.resize(built.length);
  r.risks.resize(built.risks);
  r.has = true;
  return r;
}

// Returns the key of other as a risk is checked against it.
viet_sortkey::KeyedText KeyedOf(const Risky& other) {
  return {other.text.c_str(), other.key.data(), other.key.size()};
}

// Returns whether every risk of text k is clear against every other text
// of the set that has a key.
bool AllClear(const std::vector<Risky>& set, std::size_t k, unsigned mode) {
  for (const Risk& risk : set[k].risks)
    for (std::size_t j = 0; j < set.size(); ++j)
      if (j != k && set[j].has && !viet_sortkey::RiskClear(risk, set[k].key.data(), KeyedOf(set[j]), mode))
        return false;
  return true;
}

}  // namespace

TEST(SortKeyRisks, WithoutRisksTheKeyIsVnSortKeys) {
  // Whatever VnSortKey accepts has the same key and no risk; what it
  // rejects either has no key here either, or has risks.
  for (unsigned mode : kModes) {
    for (const std::string& text : AllStrings(3, "bnao \xF2\xE0\x41_{")) {
      const Keyed plain = KeyOf(text, mode);
      const Risky risky = RiskyKeyOf(text, mode);
      if (plain.has) {
        EXPECT_TRUE(risky.has && risky.risks.empty()) << '"' << text << "\" mode " << mode;
        EXPECT_EQ(risky.key, plain.key) << '"' << text << "\" mode " << mode;
      } else if (risky.has) {
        EXPECT_FALSE(risky.risks.empty()) << '"' << text << "\" mode " << mode;
      }
    }
  }
}

TEST(SortKeyRisks, TextsWhoseRisksAreClearOrderByTheirKeys) {
  // Sets of texts that share beginnings, drawn from every string over
  // alphabets with words that are no syllables (bana, aaba), heavy
  // characters after words ('{', '_', '\'), capitals and tones: a text
  // whose risks are clear against the whole set must order by its key
  // against every other such text.
  const Alphabet kCases[] = {
      {"bAa\xC0\xE0n [{.", 4},
      {"bnao\xE0\xF2 \\", 4},
      {"bBna\xE0\xE1\xC0\x41_", 4},
      {"hoan\xF2\xE0", 5},
  };
  std::uint64_t state = 1456;
  for (const auto& c : kCases) {
    const std::vector<std::string> all = AllStrings(c.length, c.alphabet);
    for (unsigned mode : kModes) {
      SCOPED_TRACE(testing::Message() << "alphabet \"" << c.alphabet << "\" mode " << mode);
      std::size_t accepted = 0;
      std::size_t risky = 0;
      for (int trial = 0; trial < 300; ++trial) {
        const std::string& seed = all[NextRandom(state) % all.size()];
        const std::string prefix = seed.substr(0, NextRandom(state) % (seed.size() + 1));
        std::vector<Risky> set;
        for (int k = 0; k < 400 && set.size() < 30; ++k) {
          const std::string& text = all[NextRandom(state) % all.size()];
          if (text.compare(0, prefix.size(), prefix) == 0) set.push_back(RiskyKeyOf(text, mode));
        }
        std::vector<std::size_t> clear;
        for (std::size_t k = 0; k < set.size(); ++k)
          if (set[k].has && AllClear(set, k, mode)) {
            clear.push_back(k);
            risky += !set[k].risks.empty();
          }
        accepted += clear.size();
        for (std::size_t i : clear)
          for (std::size_t j : clear) {
            const Risky& a = set[i];
            const Risky& b = set[j];
            const int byKeys = a.key < b.key ? -1 : b.key < a.key ? 1 : 0;
            ASSERT_EQ(byKeys, VnCompare(a.text.c_str(), b.text.c_str(), mode, 0))
                << '"' << a.text << "\" vs \"" << b.text << '"';
          }
      }
      // Texts with risks that came out clear took part, not only safe ones.
      EXPECT_GT(risky, 100u) << accepted << " accepted";
    }
  }
}

TEST(SortKeyRisks, ARiskComesTrueOnlyAgainstTheTextsItConcerns) {
  const struct {
    const char* text;
    const char* other;
    unsigned mode;
    bool clear;
    const char* why;
  } kCases[] = {
      {"Copyright", "C\xF3 th\xEA", 0, false, "Có: the o of a word that is no syllable, toned in a syllable"},
      {"Copyright", "Cop", 0, true, "the same o"},
      {"Copyright", "C\xF4ng", 0, true, "ô is another letter: the keys part at it"},
      {"Copyright", "C\xD3", 3, false, "folded, Ó is ó"},
      {"ba_", "baC", 0, false, "C weighs less than _: baC < ba_, while the key puts ba_ first"},
      {"ba_", "bac", 0, true, "c outweighs _"},
      {"ba_", "ba", 0, true, "the other word ends there too"},
      {"BA_", "BAC", 0, false, "capitals"},
      {"b\xE0{", "b\xE0n", 0, false, "{ outweighs every letter"},
      {"b\xE0{", "ba{", 0, true, "the keys part at the tone, after the word"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    const Risky text = RiskyKeyOf(c.text, c.mode);
    const Risky other = RiskyKeyOf(c.other, c.mode);
    ASSERT_TRUE(text.has && other.has);
    ASSERT_FALSE(text.risks.empty());
    bool clear = true;
    for (const Risk& risk : text.risks)
      clear = clear && viet_sortkey::RiskClear(risk, text.key.data(), KeyedOf(other), c.mode);
    EXPECT_EQ(clear, c.clear);
    const int byKeys = text.key < other.key ? -1 : other.key < text.key ? 1 : 0;
    if (clear) {
      EXPECT_EQ(byKeys, VnCompare(c.text, c.other, c.mode, 0));
    }
  }
}

TEST(SortKeyRisks, TooManyRisksOrAToneInAWordThatIsNoSyllableLeaveNoKey) {
  std::vector<std::uint8_t> key(256);
  Risk risks[2];
  auto build = [&](const char* text) {
    return BuildSortKey({.text = text, .caseMode = 0, .key = key.data(), .risks = risks, .riskRoom = 2});
  };
  const viet_sortkey::Result bana = build("b\xE0na");
  EXPECT_EQ(bana.length, VN_NO_SORT_KEY);
  EXPECT_EQ(bana.risks, 0u);
  // "file" has one risk, its i; "file_ me_" three: the i and two words
  // followed by '_'.
  const viet_sortkey::Result file = build("file");
  EXPECT_NE(file.length, VN_NO_SORT_KEY);
  EXPECT_EQ(file.risks, 1u);
  EXPECT_EQ(build("file_ me_").length, VN_NO_SORT_KEY);
}

TEST(SortKeyFrom, AKeyBegunFromAnotherTextsCutIsTheSameKey) {
  // Texts that share beginnings of every length, including ones whose key
  // comes to nothing after the cut (bàna) or before it, under both modes:
  // the key of the second built from the first's cut, with the first's
  // bytes and risks taken over, is byte for byte the key built afresh.
  const std::string kPieces[] = {"ng\xDF\xBD" "i ", "ta ", "n\xF3i, ", "b\xE0na ", "file_ ", "Copyright ",
                                 "h\xF2" "an ", "BA_", "x", "{", ""};
  std::uint64_t state = 2026;
  std::size_t resumed = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    std::string first;
    std::string second;
    for (int w = 0, n = 1 + static_cast<int>(NextRandom(state) % 5); w < n; ++w)
      first += kPieces[NextRandom(state) % std::size(kPieces)];
    second = first.substr(0, NextRandom(state) % (first.size() + 1));
    for (int w = 0, n = static_cast<int>(NextRandom(state) % 3); w < n; ++w)
      second += kPieces[NextRandom(state) % std::size(kPieces)];
    std::size_t shared = 0;
    while (shared < first.size() && shared < second.size() && first[shared] == second[shared]) ++shared;
    for (unsigned mode : kModes) {
      SCOPED_TRACE(testing::Message() << '"' << first << "\" then \"" << second << "\" mode " << mode);
      std::vector<std::uint8_t> key(VnSortKeyBound(first.size() + second.size(), mode) + 8);
      Risk risks[16];
      const Cut cut = BuildSortKey({.text = first.c_str(),
                                    .caseMode = mode,
                                    .key = key.data(),
                                    .risks = risks,
                                    .riskRoom = 16,
                                    .cutWithin = shared})
                          .passed;
      ASSERT_LE(cut.text, shared);
      resumed += cut.text > 0;
      // The second key starts from the first's bytes and risks up to the cut.
      const viet_sortkey::Result from = BuildSortKey(
          {.text = second.c_str(), .caseMode = mode, .key = key.data(), .risks = risks, .riskRoom = 16, .from = cut});
      const std::size_t nFrom = from.length;
      const std::size_t countFrom = from.risks;
      const Risky fresh = RiskyKeyOf(second, mode);
      ASSERT_EQ(nFrom != VN_NO_SORT_KEY, fresh.has);
      if (!fresh.has) continue;
      EXPECT_EQ(std::vector<std::uint8_t>(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(nFrom)), fresh.key);
      ASSERT_EQ(countFrom, fresh.risks.size());
      for (std::size_t r = 0; r < countFrom; ++r) {
        EXPECT_EQ(risks[r].keyOffset, fresh.risks[r].keyOffset);
        EXPECT_EQ(risks[r].textOffset, fresh.risks[r].textOffset);
        EXPECT_EQ(risks[r].kind, fresh.risks[r].kind);
        EXPECT_EQ(risks[r].value, fresh.risks[r].value);
      }
    }
  }
  EXPECT_GT(resumed, 1000u);  // most pairs really began from a cut
}

TEST(SortKeyFrom, ACutLiesBehindANonLetterWithinTheSharedBytes) {
  const struct {
    const char* text;
    std::size_t cutWithin;
    std::size_t cut;  // the text offset of the cut given back
  } kCases[] = {
      {"ba ta", 5, 3},         // behind the space; the word ta may still go on
      {"ba ta", 2, 0},         // inside the first word: only the start
      {"ba, ta", 4, 4},        // behind the comma and the space
      {"b\xE0na ta", 7, 0},    // the key comes to nothing at bàna, before any cut
      {"ta b\xE0na", 9, 3},    // the cut before bàna holds all the same
      {"", 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    std::uint8_t key[64];
    Risk risks[4];
    const viet_sortkey::Result built = BuildSortKey(
        {.text = c.text, .caseMode = 0, .key = key, .risks = risks, .riskRoom = 4, .cutWithin = c.cutWithin});
    EXPECT_EQ(built.passed.text, c.cut);
  }
}

namespace {

// Texts of a few pieces: syllables, words that leave no key (bàna, hòan),
// words with risks (file_, Copyright) and heavy characters after words.
const std::string kPartPieces[] = {"ng\xDF\xBD" "i ", "ta ", "n\xF3i, ", "b\xE0na ", "file_ ", "Copyright ",
                                   "h\xF2" "an ", "hoan ", "ho\xE0 ", "BA_", "ba", "b\xE1", "x", "{", " ", "C\xF3 "};

std::string PiecesText(std::uint64_t& state, int most) {
  std::string text;
  for (int w = 0, n = static_cast<int>(NextRandom(state) % static_cast<std::uint64_t>(most + 1)); w < n; ++w)
    text += kPartPieces[NextRandom(state) % std::size(kPartPieces)];
  return text;
}

// A key built in part, as far as reach.
struct Part {
  std::string text;
  std::vector<std::uint8_t> key;
  std::vector<Risk> risks;
  Cut end{};
  bool has = false;
};

Part PartOf(const std::string& text, unsigned mode, Reach reach) {
  Part p{text, std::vector<std::uint8_t>(VnSortKeyBound(text.size(), mode) + 8), std::vector<Risk>(16), {}, false};
  const viet_sortkey::Result built = BuildSortKeyPart(
      {.text = text.c_str(), .caseMode = mode, .key = p.key.data(), .risks = p.risks.data(), .riskRoom = p.risks.size()},
      reach);
  p.end = built.end;
  if (built.length == VN_NO_SORT_KEY) return p;
  p.key.resize(built.length);
  p.risks.resize(built.risks);
  p.has = true;
  return p;
}

}  // namespace

TEST(SortKeyPart, APartEndsAtACutAndBuiltOnIsTheWholeKey) {
  std::uint64_t state = 1993;
  std::size_t parts = 0;
  std::size_t wholeless = 0;  // parts of texts that turn out to have no key
  for (int trial = 0; trial < 3000; ++trial) {
    const std::string text = PiecesText(state, 6);
    const Reach reach{NextRandom(state) % 12, NextRandom(state) % 24};
    for (unsigned mode : kModes) {
      SCOPED_TRACE(testing::Message() << '"' << text << "\" reach " << reach.text << '/' << reach.key << " mode "
                                      << mode);
      const Risky whole = RiskyKeyOf(text, mode);
      Part part = PartOf(text, mode, reach);
      if (!part.has) {
        // Only a word before the part's end can leave no key.
        EXPECT_FALSE(whole.has);
        continue;
      }
      // Built on, one cut at a time, the part comes to the whole key and
      // its risks, or to none exactly when the text has none.
      std::size_t n = part.key.size();
      std::size_t count = part.risks.size();
      if (part.end.text != 0) {
        ++parts;
        ASSERT_GE(part.end.text, reach.text);
        ASSERT_GE(part.end.key, reach.key);
        ASSERT_EQ(part.end.key, n);
        ASSERT_EQ(part.end.risks, count);
        ASSERT_LT(part.end.text, text.size());
        ASSERT_LT(VnCharClass(text[part.end.text - 1]), CLASS_VOWEL) << "a part ends behind a non-letter";
      }
      part.key.resize(VnSortKeyBound(text.size(), mode) + 8);
      part.risks.resize(16);
      while (part.end.text != 0) {
        const Cut from = part.end;
        const viet_sortkey::Result built = BuildSortKeyPart({.text = text.c_str(),
                                                             .caseMode = mode,
                                                             .key = part.key.data(),
                                                             .risks = part.risks.data(),
                                                             .riskRoom = 16,
                                                             .from = from},
                                                            Reach{from.text + 1, from.key + 1});
        n = built.length;
        count = built.risks;
        part.end = built.end;
        if (n == VN_NO_SORT_KEY) break;
      }
      ASSERT_EQ(n != VN_NO_SORT_KEY, whole.has);
      if (!whole.has) {
        ++wholeless;
        continue;
      }
      EXPECT_EQ(std::vector<std::uint8_t>(part.key.begin(), part.key.begin() + static_cast<std::ptrdiff_t>(n)),
                whole.key);
      ASSERT_EQ(count, whole.risks.size());
      for (std::size_t r = 0; r < count; ++r) {
        EXPECT_EQ(part.risks[r].keyOffset, whole.risks[r].keyOffset);
        EXPECT_EQ(part.risks[r].textOffset, whole.risks[r].textOffset);
        EXPECT_EQ(part.risks[r].kind, whole.risks[r].kind);
      }
    }
  }
  EXPECT_GT(parts, 1000u);
  EXPECT_GT(wholeless, 100u);
}

TEST(SortKeyPart, PartsThatDifferWithinBothOrderAsTheComparison) {
  // Pairs that share a beginning of pieces and go on differently, each
  // built only in part: where the two parts differ before the end of
  // each, and the risks of each are clear against the other, the parts
  // order the texts as the comparison does, even when a word further on
  // leaves a text without a whole key.
  std::uint64_t state = 1456;
  std::size_t checked = 0;
  std::size_t wholeless = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const std::string shared = PiecesText(state, 3);
    const std::string a = shared + PiecesText(state, 4);
    const std::string b = shared + PiecesText(state, 4);
    const Reach reachA{0, 1 + NextRandom(state) % 16};
    const Reach reachB{0, 1 + NextRandom(state) % 16};
    for (unsigned mode : kModes) {
      const Part pa = PartOf(a, mode, reachA);
      const Part pb = PartOf(b, mode, reachB);
      if (!pa.has || !pb.has) continue;
      std::size_t d = 0;
      while (d < pa.key.size() && d < pb.key.size() && pa.key[d] == pb.key[d]) ++d;
      // Whole keys order by their length as well; parts only where they differ.
      const bool decided = (d < pa.key.size() || pa.end.text == 0) && (d < pb.key.size() || pb.end.text == 0);
      if (!decided || (d == pa.key.size() && d == pb.key.size())) continue;
      bool clear = true;
      for (const Risk& r : pa.risks)
        clear = clear && viet_sortkey::RiskClear(r, pa.key.data(), {b.c_str(), pb.key.data(), pb.key.size()}, mode);
      for (const Risk& r : pb.risks)
        clear = clear && viet_sortkey::RiskClear(r, pb.key.data(), {a.c_str(), pa.key.data(), pa.key.size()}, mode);
      if (!clear) continue;
      const int byParts = pa.key < pb.key ? -1 : 1;
      ASSERT_EQ(byParts, VnCompare(a.c_str(), b.c_str(), mode, 0))
          << '"' << a << "\" vs \"" << b << "\" mode " << mode << " parts of " << pa.key.size() << " and "
          << pb.key.size();
      ++checked;
      wholeless += !RiskyKeyOf(a, mode).has || !RiskyKeyOf(b, mode).has;
    }
  }
  EXPECT_GT(checked, 5000u);
  EXPECT_GT(wholeless, 1000u);
}
