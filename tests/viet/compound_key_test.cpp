// The key of the compound order stands in for VnCompare with the compound
// flag only where its byte order is the comparison's.  These tests hold
// it to the comparison itself: on every short string over alphabets that
// reach each of its rules (initial clusters that begin one another, words
// without a vowel that begin as a syllable does, heavy characters behind
// them, capitals, folding, the character 0x7F), and on hunspell-vi's words
// and the lines of manpages-vi where those are installed; and they check
// which texts get no key, and where a risk comes true.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/compare_checks.h"
#include "tests/support/files.h"
#include "tests/support/manpages.h"
#include "tests/support/random.h"
#include "tests/support/viscii.h"
#include "viet/chars.h"
#include "viet/compare.h"
#include "viet/internal/sortkey.h"
#include "viet/sortkey.h"

namespace {

using support::AllStrings;
using support::NextRandom;
using viet_sortkey::Risk;

constexpr unsigned kModes[] = {0, CASE_FOLD | CASE_TIEBREAK};

struct Keyed {
  std::string text;
  std::vector<std::uint8_t> key;
  std::vector<Risk> risks;
  bool has = false;
};

// Returns the compound key of text under mode, with its risks.
Keyed KeyOf(const std::string& text, unsigned mode) {
  const std::size_t bound = viet_sortkey::KeyBound(text.size(), mode, true);
  Keyed k{text, std::vector<std::uint8_t>(bound + 1, 0xEE), std::vector<Risk>(16), false};
  const viet_sortkey::Result built = viet_sortkey::BuildSortKey({.text = text.c_str(),
                                                                 .caseMode = mode,
                                                                 .key = k.key.data(),
                                                                 .risks = k.risks.data(),
                                                                 .riskRoom = k.risks.size(),
                                                                 .compound = true});
  // Nothing is written behind the bound, key or none.
  EXPECT_EQ(k.key.back(), 0xEE) << '"' << text << '"';
  if (built.length == VN_NO_SORT_KEY) {
    EXPECT_EQ(built.risks, 0u) << '"' << text << '"';
    k.risks.clear();
    return k;
  }
  EXPECT_LE(built.length, bound) << '"' << text << '"';
  k.key.resize(built.length);
  k.risks.resize(built.risks);
  k.has = true;
  return k;
}

int KeyOrder(const Keyed& a, const Keyed& b) {
  if (a.key < b.key) return -1;
  return b.key < a.key ? 1 : 0;
}

int Compound(const Keyed& a, const Keyed& b, unsigned mode) { return VnCompare(a.text.c_str(), b.text.c_str(), mode, 1); }

// Returns true when every risk of k is clear against other.
bool ClearAgainst(const Keyed& k, const Keyed& other, unsigned mode) {
  for (const Risk& risk : k.risks)
    if (!viet_sortkey::RiskClear(risk, k.key.data(), {other.text.c_str(), other.key.data(), other.key.size()}, mode))
      return false;
  return true;
}

// What a set of texts came to.
struct Tally {
  std::size_t keyed = 0;     // texts with a key
  std::size_t clear = 0;     // of them, those whose risks are clear against the whole set
  std::size_t risky = 0;     // of those, the ones with risks
  std::size_t cameTrue = 0;  // texts with a risk that came true against one of the set
  std::size_t pairs = 0;     // pairs of clear texts checked against the comparison
};

// Returns the tally of texts under mode, after checking that every two
// texts whose risks are clear against every keyed text of the set order
// by their keys as the compound comparison orders them: all pairs when
// there are at most allPairs clear texts, else each text against its
// neighbours in key order and samples random pairs.
Tally ExpectKeysAgree(const std::vector<std::string>& texts, unsigned mode, std::size_t allPairs,
                      std::size_t samples = 0) {
  Tally tally;
  std::vector<Keyed> keyed;
  for (const std::string& text : texts) {
    Keyed k = KeyOf(text, mode);
    if (k.has) keyed.push_back(std::move(k));
  }
  tally.keyed = keyed.size();
  std::vector<const Keyed*> clear;
  for (const Keyed& k : keyed) {
    bool ok = true;
    for (const Keyed& other : keyed)
      if (&other != &k && !k.risks.empty() && !ClearAgainst(k, other, mode)) {
        ok = false;
        break;
      }
    if (ok) {
      clear.push_back(&k);
      tally.risky += !k.risks.empty();
    } else {
      ++tally.cameTrue;
    }
  }
  tally.clear = clear.size();
  auto check = [&](const Keyed& a, const Keyed& b) {
    ++tally.pairs;
    const int want = Compound(a, b, mode);
    EXPECT_EQ(KeyOrder(a, b), want) << '"' << a.text << "\" vs \"" << b.text << "\" mode " << mode;
    return KeyOrder(a, b) == want;
  };
  if (clear.size() <= allPairs) {
    for (const Keyed* a : clear)
      for (const Keyed* b : clear)
        if (!check(*a, *b)) return tally;
    return tally;
  }
  std::sort(clear.begin(), clear.end(), [](const Keyed* a, const Keyed* b) { return a->key < b->key; });
  for (std::size_t i = 0; i < clear.size(); ++i)
    for (std::size_t j = i + 1; j < clear.size() && j <= i + 8; ++j)
      if (!check(*clear[i], *clear[j]) || !check(*clear[j], *clear[i])) return tally;
  std::uint64_t state = 2027;
  for (std::size_t s = 0; s < samples; ++s)
    if (!check(*clear[NextRandom(state) % clear.size()], *clear[NextRandom(state) % clear.size()])) return tally;
  return tally;
}

}  // namespace

TEST(CompoundKey, AgreesWithTheCompoundComparisonOnEveryShortString) {
  const struct {
    const char* alphabet;
    std::size_t length;
  } kAlphabets[] = {
      // c before ch whatever follows; u and y outweigh h and x, a does not;
      // '{' outweighs every letter.
      {"chxauy \xE1{", 3},
      // n, ng, ngh, nh; '[' between the capitals and the small letters,
      // '.' below them; 0x7F leaves no key.
      {"ngh\xEAoa.[\x7F", 3},
      // capitals, a C0 capital (0x02), '_' for the folded order.
      {"cCh\xC1u\x02 _", 3},
      // two words, the tone held back behind the final consonants.
      {"thu\xF9n ", 4},
  };
  for (const auto& a : kAlphabets) {
    const std::vector<std::string> texts = AllStrings(a.length, a.alphabet);
    std::uint64_t state = 1993;
    for (unsigned mode : kModes) {
      SCOPED_TRACE(testing::Message() << '"' << a.alphabet << "\" mode " << mode);
      // All of them: a risk comes true against some text of so full a set.
      const Tally all = ExpectKeysAgree(texts, mode, SIZE_MAX);
      if (HasFailure()) return;
      EXPECT_GT(all.clear * 4, texts.size()) << all.clear << " of " << texts.size();
      EXPECT_GT(all.cameTrue, 0u);
      // Sets of a few that share a beginning, as the neighbours of a sort
      // do: texts with risks that came out clear against them take part.
      std::size_t risky = 0;
      for (int trial = 0; trial < 300; ++trial) {
        const std::string& seed = texts[NextRandom(state) % texts.size()];
        const std::string prefix = seed.substr(0, NextRandom(state) % (seed.size() + 1));
        std::vector<std::string> set;
        for (int k = 0; k < 400 && set.size() < 30; ++k) {
          const std::string& text = texts[NextRandom(state) % texts.size()];
          if (text.compare(0, prefix.size(), prefix) == 0) set.push_back(text);
        }
        risky += ExpectKeysAgree(set, mode, SIZE_MAX).risky;
        if (HasFailure()) return;
      }
      EXPECT_GT(risky, 20u);
    }
  }
}

TEST(CompoundKey, AgreesWithTheCompoundComparisonOnEveryCodeInEachPlaceOfAWord) {
  // Each code alone, before a vowel (an initial consonant, with the mark
  // behind it), after one and after two, and after an initial consonant
  // (a longer cluster, or the first vowel behind the mark).
  std::vector<std::string> texts;
  for (int code = 1; code < 256; ++code) {
    const std::string c(1, static_cast<char>(code));
    for (const std::string& text : {c, c + "a", "a" + c, "oa" + c, "n" + c}) texts.push_back(text);
  }
  for (unsigned mode : kModes) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    const Tally all = ExpectKeysAgree(texts, mode, SIZE_MAX);
    EXPECT_GT(all.clear * 2, texts.size()) << all.clear << " of " << texts.size();
  }
}

TEST(CompoundKey, TextsItCannotOrderHaveNone) {
  const struct {
    const char* text;
    unsigned mode;
    bool has;
    std::size_t risks;
    const char* why;
  } kCases[] = {
      {"", 0, true, 0, "the empty text: the empty key"},
      {"ch\xE0o b\xE1n", 0, true, 0, "syllables"},
      {"ng\xDF\xB6i ta", 3, true, 0, "syllables, folded"},
      {"x", 0, true, 0, "one consonant: no syllable's initial ends within it"},
      {"ch", 0, true, 1, "c could be a syllable's initial, h stands against its vowel"},
      {"ngh", 0, true, 2, "n and ng could be"},
      {"bcdfg", 0, true, 4, "initial consonants are four at most"},
      {"c[", 0, true, 1, "'[' outweighs the mark behind the initial c"},
      {"c[", 3, true, 0, "but not once folded: it weighs less than every small letter"},
      {"c.", 0, true, 0, "'.' weighs less than the mark"},
      {"ba{", 0, true, 1, "a heavy character after a syllable, as without the compound flag"},
      {"bana", 0, true, 2, "no syllable: the mark behind b and the toneless a are at risk"},
      {"file", 0, true, 2, "an English word, likewise"},
      {"chana", 0, true, 3, "and the h, where the initial c of a syllable ends"},
      {"b\xE0na", 0, false, 0, "a tone in a word that is no syllable"},
      {"strcpy", 0, false, 0, "five initial consonants are no initial"},
      {"h\xF2" "an", 0, false, 0, "h\xF2" "an: a tone on the first vowel before a final consonant"},
      {"ba\x7F", 0, false, 0, "0x7F has the last rank, and no byte is left above it"},
      {"ba", 1, false, 0, "case folding without the tie-break"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    const Keyed k = KeyOf(c.text, c.mode);
    EXPECT_EQ(k.has, c.has);
    EXPECT_EQ(k.risks.size(), c.risks);
  }
}

TEST(CompoundKey, ARiskComesTrueOnlyAgainstTheWordsItConcerns) {
  const struct {
    const char* text;
    const char* other;
    unsigned mode;
    bool clear;
    const char* why;
  } kCases[] = {
      {"cx", "cy", 0, false, "y outweighs x: cx comes first, the keys would put cy first"},
      {"cx", "cu", 0, true, "u weighs less than x"},
      {"cx", "chu", 0, true, "the initial ch goes on past c: the keys part at h"},
      {"cx", "xa", 0, true, "another initial altogether"},
      {"chx", "chy", 0, false, "behind the initial ch"},
      {"ngh", "ngo", 0, false, "o outweighs h"},
      {"ngh", "nga", 0, true, "a does not"},
      {"ngh", "nghe", 0, true, "the other's initial is ngh itself"},
      {"c[", "ca", 0, false, "'[' weighs less than a: c[ comes first"},
      {"C[", "Ca", 0, false, "a capital initial before a small vowel"},
      {"C[", "CA", 0, true, "A weighs less than '['"},
      {"cx", "CY", 3, false, "folded, CY is cy"},
      {"nuna", "nga", 0, false, "u outweighs g: nga comes first, the mark puts nuna first"},
      {"nana", "nga", 0, true, "a weighs less than g"},
      {"nuna", "n\xFA", 0, false, "the same initial: the toneless u is at risk against \xFA"},
      {"nuna", "nu", 0, true, "but not against the same letter"},
      {"chana", "cu", 0, false, "the initial c of cu ends within ch: h against u"},
      {"chana", "cha", 0, true, "the same initial and vowel"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    const Keyed text = KeyOf(c.text, c.mode);
    const Keyed other = KeyOf(c.other, c.mode);
    ASSERT_TRUE(text.has && other.has);
    ASSERT_FALSE(text.risks.empty());
    EXPECT_TRUE(other.risks.empty());
    const bool clear = ClearAgainst(text, other, c.mode);
    EXPECT_EQ(clear, c.clear);
    // A risk that comes true is a real one: the keys misorder the pair.
    EXPECT_EQ(KeyOrder(text, other) == Compound(text, other, c.mode), clear);
  }
}

namespace {

constexpr const char* kWordList = "/usr/share/hunspell/vi_VN.dic";
constexpr const char* kManPages = support::kManPageDir;

// Returns the lines of utf8 that VISCII can hold, converted.
std::vector<std::string> Viscii(const std::vector<std::string>& lines) {
  std::vector<std::string> texts;
  for (const std::string& line : lines) {
    std::string viscii;
    if (support::Iconv("UTF-8", "VISCII", line, viscii) && viscii.find('\0') == std::string::npos)
      texts.push_back(viscii);
  }
  return texts;
}

// The words of hunspell-vi (the count on the first line left out); empty
// when the list is missing.
std::vector<std::string> HunspellWords() {
  if (!std::filesystem::exists(kWordList)) return {};
  std::vector<std::string> words = support::SplitLines(support::ReadFile(kWordList));
  if (!words.empty()) words.erase(words.begin());
  return Viscii(words);
}

// The lines of every Vietnamese man page, in name order; empty when
// manpages-vi is missing.
std::vector<std::string> ManPageLines() {
  std::vector<std::string> lines;
  for (const std::string& page : support::UnpackedManPages())
    for (std::string& line : support::SplitLines(page)) lines.push_back(std::move(line));
  return Viscii(lines);
}

}  // namespace

TEST(CompoundKey, AgreesWithTheCompoundComparisonOnHunspellWordsAndManPageLines) {
  const std::vector<std::string> words = HunspellWords();
  const std::vector<std::string> lines = ManPageLines();
  if (words.empty() || lines.empty()) GTEST_SKIP() << "hunspell-vi or manpages-vi is missing";
  // The words, and words of two syllables drawn from them.
  std::vector<std::string> texts = words;
  std::uint64_t state = 35000;
  for (int n = 0; n < 4000; ++n) texts.push_back(words[NextRandom(state) % words.size()] + ' ' +
                                                 words[NextRandom(state) % words.size()]);
  for (unsigned mode : kModes) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    const Tally w = ExpectKeysAgree(texts, mode, 0, 200000);
    if (HasFailure()) return;
    // Nearly every word is a syllable.
    EXPECT_GT(w.clear * 100, texts.size() * 99) << w.clear << " of " << texts.size();
    const Tally l = ExpectKeysAgree(lines, mode, 0, 200000);
    if (HasFailure()) return;
    EXPECT_GT(l.keyed * 10, lines.size() * 3) << l.keyed << " of " << lines.size();
    EXPECT_GT(l.risky, 0u);
    EXPECT_GT(l.cameTrue, 0u);
  }
}
