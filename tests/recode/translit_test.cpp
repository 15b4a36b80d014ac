// The transliteration table: what stands for each kind of character, that
// it never stands in for a character VISCII holds, and, against ICU, that a
// letter with marks gives the same whether it comes precomposed or
// decomposed.
#include <gtest/gtest.h>
#if TALVEK_HAVE_ICU
#include <unicode/unorm2.h>
#endif

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "recode/translit.h"
#include "viet/unicode.h"
#include "viet/utf8.h"

using namespace recode;

namespace {

std::string Hex(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

std::string Shown(const std::optional<std::string_view>& text) {
  return text ? "\"" + std::string(*text) + "\"" : std::string("none");
}

struct Case {
  char32_t cp;
  const char* want;  // nullptr: nothing stands for it, so it still stops the conversion
  const char* why;
};

// Every letter in here that has no decomposition is one whose stand-in a
// person chose; the ICU test below insists that each such letter is here.
constexpr Case kCases[] = {
    // Quotation marks and apostrophes.
    {0x201C, "\"", "“ opens most quotations in the man pages"},
    {0x201D, "\"", "” closes them"},
    {0x2018, "'", "‘"},
    {0x2019, "'", "’, also the apostrophe of English words"},
    {0x201A, "'", "‚ low quotation mark: a quote, not a comma"},
    {0x201E, "\"", "„ opens a German quotation: a quote, not two commas"},
    {0x00AB, "<<", "« guillemet, doubled as iconv writes it"},
    {0x00BB, ">>", "»"},
    {0x2039, "<", "‹"},
    {0x203A, ">", "›"},
    {0x2032, "'", "′ prime: 5′ is 5'"},
    {0x2033, "\"", "″ double prime: 3″ is 3\""},
    {0x02BC, "'", "ʼ modifier letter apostrophe"},
    {0x00B4, "'", "´ acute accent typed for an apostrophe"},
    // Hyphens and dashes.
    {0x2010, "-", "‐ hyphen"},
    {0x2011, "-", "non-breaking hyphen"},
    {0x2012, "-", "‒ figure dash"},
    {0x2013, "-", "– en dash"},
    {0x2014, "--", "— em dash, two hyphens so that it reads as a dash"},
    {0x2015, "--", "― horizontal bar, as long as the em dash"},
    {0x2212, "-", "− minus sign"},
    // The ellipsis and the bullet.
    {0x2026, "...", "… the most common of them in the man pages"},
    {0x2022, "o", "• bullet"},
    // Spaces.
    {0x00A0, " ", "no-break space"},
    {0x2000, " ", "en quad, first of the spaces of U+2000"},
    {0x2007, " ", "figure space, which iconv leaves out"},
    {0x200A, " ", "hair space, last of them"},
    {0x202F, " ", "narrow no-break space, French before : and ;"},
    {0x205F, " ", "medium mathematical space"},
    {0x3000, " ", "ideographic space"},
    // Characters that show nothing.
    {0x00AD, "", "soft hyphen: a hyphen here would split the word"},
    {0x200B, "", "zero width space"},
    {0x200C, "", "zero width non-joiner"},
    {0x200D, "", "zero width joiner"},
    {0x2060, "", "word joiner"},
    {0xFEFF, "", "zero width no-break space inside the text"},
    {0x200E, nullptr, "left-to-right mark: not asked for, so it stops"},
    // Combining marks that no letter took.
    {0x0308, "", "diaeresis of a decomposed ü"},
    {0x0327, "", "cedilla of a decomposed ç"},
    {0x030C, "", "caron of a decomposed ǎ"},
    {0x0303, "", "tilde of a decomposed ñ, which n cannot carry"},
    {0x0301, "", "acute of a decomposed ḉ, after the cedilla"},
    {0x036F, "", "last combining mark of the block"},
    {0x0340, nullptr, "grave tone mark: the Vietnamese grave under another number"},
    {0x0341, nullptr, "acute tone mark: the Vietnamese acute under another number"},
    {0x0370, nullptr, "Greek, just past the combining marks"},
    // Signs.
    {0x00A9, "(C)", "©"},
    {0x00AE, "(R)", "®"},
    {0x2122, "(TM)", "™, the longest stand-in"},
    {0x20AC, "EUR", "€"},
    {0x00D7, "x", "×"},
    {0x00B5, "u", "µ in µs"},
    {0x2190, "<-", "←"},
    {0x2192, "->", "→"},
    {0x2194, "<->", "↔"},
    {0x21D2, "=>", "⇒"},
    {0x2264, "<=", "≤"},
    {0x2265, ">=", "≥"},
    {0x00B0, nullptr, "° has no ASCII spelling"},
    {0x00B7, nullptr, "· point or separator: no one spelling is right"},
    {0x20AB, nullptr, "₫ is written đ, which is not ASCII"},
    {0x2020, nullptr, "† dagger"},
    {0x2191, nullptr, "↑ no ASCII arrow points up"},
    {0x00BD, nullptr, "½: 1½ cannot become 11/2"},
    // Letters with marks that Vietnamese does not use.
    {0x00C4, "A", "Ä, first of the Latin-1 capitals VISCII lacks"},
    {0x00C7, "C", "Ç"},
    {0x00E7, "c", "ç"},
    {0x00EB, "e", "ë, beside è é ê that VISCII holds"},
    {0x00F1, "n", "ñ"},
    {0x00FC, "u", "ü"},
    {0x00FF, "y", "ÿ, last of Latin-1, whose capital is far away"},
    {0x0178, "Y", "Ÿ"},
    {0x0101, "a", "ā"},
    {0x0161, "s", "š"},
    {0x01D8, "u", "ǘ, pinyin, two marks"},
    {0x0219, "s", "ș Romanian comma below"},
    {0x1E63, "s", "ṣ of Sanskrit names"},
    {0x1E99, "y", "ẙ, last letter of the table below the Vietnamese ones"},
    // Letters with a stroke and ligatures: no decomposition says their base.
    {0x00C6, "AE", "Æ"},
    {0x00E6, "ae", "æ"},
    {0x00D0, "D", "Ð eth, not Đ"},
    {0x00F0, "d", "ð"},
    {0x00D8, "O", "Ø"},
    {0x00F8, "o", "ø"},
    {0x00DE, "TH", "Þ thorn"},
    {0x00FE, "th", "þ"},
    {0x00DF, "ss", "ß"},
    {0x1E9E, "SS", "ẞ"},
    {0x0126, "H", "Ħ"},
    {0x0127, "h", "ħ"},
    {0x0131, "i", "ı dotless i"},
    {0x0132, "IJ", "Ĳ"},
    {0x0133, "ij", "ĳ"},
    {0x013F, "L", "Ŀ"},
    {0x0140, "l", "ŀ"},
    {0x0141, "L", "Ł"},
    {0x0142, "l", "ł"},
    {0x0152, "OE", "Œ"},
    {0x0153, "oe", "œ"},
    {0x0166, "T", "Ŧ"},
    {0x0167, "t", "ŧ"},
    {0x017F, "s", "ſ long s"},
    {0x014A, nullptr, "Ŋ eng is a letter of its own, not an N"},
    {0x0138, nullptr, "ĸ kra"},
    // What VISCII holds is never transliterated.
    {0x00C0, nullptr, "À, a Vietnamese letter in Latin-1"},
    {0x0103, nullptr, "ă"},
    {0x0110, nullptr, "Đ"},
    {0x01AF, nullptr, "Ư"},
    {0x1EA0, nullptr, "Ạ, first of the Vietnamese block"},
    {0x1EF9, nullptr, "ỹ, last of it"},
    {'"', nullptr, "ASCII"},
    {0x0002, nullptr, "a control whose VISCII place holds Ẳ: below U+0080, never a stand-in"},
    {0x1F600, nullptr, "an emoji"},
};

TEST(Transliterate, SpellsEachKindOfCharacter) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << Hex(c.cp) << ": " << c.why);
    const std::optional<std::string_view> got = Transliterate(c.cp);
    if (c.want)
      EXPECT_EQ(Shown(got), "\"" + std::string(c.want) + "\"");
    else
      EXPECT_EQ(Shown(got), "none");
  }
}

// The issue: nearly every Vietnamese man page stopped at its first “, ”, …
// or —.  These lines are from manpages-vi, each through the VISCII table
// and the stand-ins for what VISCII lacks.
TEST(Transliterate, RegressionManPagesStopAtQuotesEllipsisAndEmDash) {
  struct Line {
    const char* utf8;
    const char* want;
  };
  static constexpr Line kLines[] = {
      {"wdiff \xE2\x80\x94 So s\xC3\xA1nh c\xC3\xA1" "c t\xE1\xBB\xAB trong hai t\xE1\xBA\xADp tin",
       "wdiff -- So s\xC3\xA1nh c\xC3\xA1" "c t\xE1\xBB\xAB trong hai t\xE1\xBA\xADp tin"},
      {"(kh\xC3\xB4ng hi\xE1\xBB\x83u) < \xE2\x80\x9CTh1\xE2\x80\x9D < \xE2\x80\xA6 < \xE2\x80\x9CTh12\xE2\x80\x9D",
       "(kh\xC3\xB4ng hi\xE1\xBB\x83u) < \"Th1\" < ... < \"Th12\""},
  };
  for (const Line& line : kLines) {
    SCOPED_TRACE(line.utf8);
    const std::string_view in = line.utf8;
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
      const Utf8Char c = VnDecodeUtf8(in.data() + i, in.size() - i);
      ASSERT_EQ(c.error, UTF8_OK);
      i += static_cast<std::size_t>(c.length);
      if (VnUnicodeToViscii(c.value) >= 0) {
        char bytes[4];
        out.append(bytes, VnEncodeUtf8(c.value, bytes));
        continue;
      }
      const std::optional<std::string_view> text = Transliterate(c.value);
      ASSERT_TRUE(text) << Hex(c.value) << " still stops the line";
      out += *text;
    }
    EXPECT_EQ(out, line.want);
  }
}

TEST(Transliterate, StandsOnlyForWhatVisciiLacksAndOnlyInPrintableAscii) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const std::optional<std::string_view> text = Transliterate(cp);
    if (!text) continue;
    SCOPED_TRACE(Hex(cp));
    ASSERT_LT(VnUnicodeToViscii(cp), 0) << "VISCII holds it";
    ASSERT_FALSE(cp >= 0xD800 && cp <= 0xDFFF) << "a surrogate is no character";
    ASSERT_LE(text->size(), TRANSLIT_MAX_LENGTH);
    for (char c : *text) ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << "not printable ASCII: " << int(c);
  }
}

TEST(Transliterate, DropsEveryCombiningMarkButTheTwoToneMarks) {
  for (char32_t cp = 0x0300; cp <= 0x036F; ++cp) {
    SCOPED_TRACE(Hex(cp));
    if (cp == 0x0340 || cp == 0x0341)
      EXPECT_EQ(Shown(Transliterate(cp)), "none");
    else
      EXPECT_EQ(Shown(Transliterate(cp)), "\"\"");
  }
}

#if TALVEK_HAVE_ICU
// Returns the canonical decomposition of the BMP code point cp, fully
// applied, as ICU's NFD gives it.
std::u16string Nfd(char32_t cp) {
  UErrorCode err = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&err);
  const UChar in[1] = {static_cast<UChar>(cp)};
  UChar out[16];
  const int32_t n = unorm2_normalize(nfd, in, 1, out, 16, &err);
  EXPECT_TRUE(U_SUCCESS(err)) << u_errorName(err);
  return U_SUCCESS(err) ? std::u16string(out, out + n) : std::u16string();
}

bool IsAsciiLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsReviewedCase(char32_t cp) {
  for (const Case& c : kCases)
    if (c.cp == cp && c.want) return true;
  return false;
}

// For each Latin letter that VISCII lacks and ICU decomposes into an ASCII
// letter and marks: the letter stands for that base, and every one of its
// marks is dropped, so a decomposed ǘ (u, U+0308, U+0301) gives u as the
// precomposed one does.  Any other letter of these blocks with a stand-in
// must be one of the cases above, where a person checked it.
TEST(Transliterate, LettersGiveTheBaseOfTheirDecomposition) {
  struct Block {
    char32_t first;
    char32_t last;
  };
  static constexpr Block kBlocks[] = {
      {0x00C0, 0x00FF},  // Latin-1 letters
      {0x0100, 0x017F},  // Latin Extended-A
      {0x0180, 0x024F},  // Latin Extended-B
      {0x1E00, 0x1EFF},  // Latin Extended Additional
  };
  int bases = 0;
  for (const Block& block : kBlocks)
    for (char32_t cp = block.first; cp <= block.last; ++cp) {
      SCOPED_TRACE(Hex(cp));
      const std::u16string d = Nfd(cp);
      const std::optional<std::string_view> got = Transliterate(cp);
      if (VnUnicodeToViscii(cp) < 0 && d.size() > 1 && IsAsciiLetter(d[0])) {
        ++bases;
        EXPECT_EQ(Shown(got), "\"" + std::string(1, static_cast<char>(d[0])) + "\"");
        for (std::size_t i = 1; i < d.size(); ++i)
          EXPECT_EQ(Shown(Transliterate(d[i])), "\"\"") << "mark " << Hex(d[i]);
      } else if (got) {
        EXPECT_TRUE(IsReviewedCase(cp)) << "stands for " << Shown(got) << " without a decomposition that says so";
      }
    }
  EXPECT_GT(bases, 0) << "ICU decomposed nothing";
}
#endif  // TALVEK_HAVE_ICU

}  // namespace
