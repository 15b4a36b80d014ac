// vnsort's engine in-process, on the byte-order key maker: characters and
// letters, fields and talvek's key start (held to talvek's own KeyStart),
// the keys of numbers and of several parts, the command line, the parallel
// sort, the sort through runs on disk, the merge, the check and the key dump.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "sort/key.h"
#include "sort/options.h"
#include "tests/support/files.h"
#include "tests/support/random.h"
#include "tests/support/viscii.h"
#include "viet/chars.h"
#include "vnsort/byte_key.h"
#include "vnsort/characters.h"
#include "vnsort/check.h"
#include "vnsort/failure.h"
#include "vnsort/fields.h"
#include "vnsort/keydump.h"
#include "vnsort/line_key.h"
#include "vnsort/merge.h"
#include "vnsort/numeric.h"
#include "vnsort/options.h"
#include "vnsort/output.h"
#include "vnsort/parallel.h"
#include "vnsort/sort.h"
#include "vnsort/tempfiles.h"

using namespace vnsort;
namespace fs = std::filesystem;

namespace {

using support::NextRandom;

std::size_t Below(std::uint64_t& state, std::size_t n) { return static_cast<std::size_t>(NextRandom(state) % n); }

// The key a plan gives a line, on the byte order.
std::string KeyOf(const KeyPlan& plan, const std::string& line) {
  const LineKey key(plan, MakeByteKeyMaker);
  std::string out(key.Bound(line.size()), '\0');
  out.resize(key.Make(line.data(), line.size(), reinterpret_cast<std::uint8_t*>(out.data())));
  return out;
}

KeyPlan PlanOf(std::vector<std::string> args, Settings* settings = nullptr) {
  args.insert(args.begin(), "vnsort");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  Settings s;
  Action action;
  const std::string error = ParseArgs(static_cast<int>(argv.size()), argv.data(), 1 << 30, s, action);
  EXPECT_EQ(error, "");
  if (settings) *settings = s;
  return s.plan;
}

// ---------------------------------------------------------------------------
// Characters.

TEST(DecodeUtf8, TakesStrictFormsOnly) {
  struct Case {
    const char* bytes;
    int want;
    char32_t cp;
  };
  const Case cases[] = {
      {"a", 1, U'a'},
      {"\xC3\xA1", 2, 0xE1},            // á
      {"\xE1\xBA\xA1", 3, 0x1EA1},      // ạ
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xC0\xAF", 0, 0},               // overlong /
      {"\xC1\xBF", 0, 0},
      {"\xE0\x80\xAF", 0, 0},           // overlong, three bytes
      {"\xF0\x8F\xBF\xBF", 0, 0},       // overlong, four bytes
      {"\xED\xA0\x80", 0, 0},           // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},       // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\x80", 0, 0},                   // a continuation byte alone
      {"\xE1\xBA", 0, 0},               // cut short
      {"\xE1\x41\xA1", 0, 0},           // a continuation missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bytes " << testing::PrintToString(std::string(c.bytes)));
    const auto* p = reinterpret_cast<const unsigned char*>(c.bytes);
    char32_t cp = 0;
    EXPECT_EQ(DecodeUtf8(p, p + std::strlen(c.bytes), cp), c.want);
    if (c.want > 0) {
      EXPECT_EQ(cp, c.cp);
    }
  }
}

// iconv knows which code point each VISCII code is; a UTF-8 letter must be
// exactly a code point of a VISCII letter.
TEST(IsVietnameseLetter, AgreesWithTheVisciiLettersThroughIconv) {
  if (!support::IconvHasViscii()) GTEST_SKIP() << "iconv has no VISCII";
  int nonAscii = 0;
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(testing::Message() << "VISCII code " << code);
    const std::uint32_t cp = support::IconvVisciiToCodePoint(code);
    ASSERT_NE(cp, 0u);
    const bool letter = VnCharClass(code) >= CLASS_VOWEL;
    EXPECT_EQ(IsVietnameseLetter(cp), letter);
    if (letter && cp >= 0x80) ++nonAscii;
  }
  EXPECT_EQ(nonAscii, 134);
  // Latin letters that Vietnamese does not use are no letters here.
  for (const char32_t cp : {U'\u00C4', U'\u00E7', U'\u00F1', U'\u00DF', U'\u0101', U'\u1EFA', U'\u00C5'})
    EXPECT_FALSE(IsVietnameseLetter(cp)) << std::hex << static_cast<std::uint32_t>(cp);
}

TEST(CharacterAt, CountsACharacterWithItsMarksAndABadByteAlone) {
  struct Case {
    const char* text;
    Encoding encoding;
    std::size_t length;
    bool letter;
  };
  const Case cases[] = {
      {"ab", ENCODING_UTF8, 1, true},
      {"1a", ENCODING_UTF8, 1, false},
      {"a\xCC\x86\xCC\x81x", ENCODING_UTF8, 5, true},  // a + breve + acute: ắ typed decomposed
      {"\xE1\xBA\xAF\xCC\xA3", ENCODING_UTF8, 5, true},  // a mark on a precomposed letter joins it too
      {"\xCC\x81\xCC\x80", ENCODING_UTF8, 4, false},  // marks with no base are one character, no letter
      {"\xFFq", ENCODING_UTF8, 1, false},               // a byte that begins no code point
      {"\xE1\xBAq", ENCODING_UTF8, 1, false},           // cut short: the lead byte alone
      {"\xC3\xA7", ENCODING_UTF8, 2, false},            // ç: a letter, but not Vietnamese
      {"\xE1\xBA", ENCODING_VISCII, 1, true},           // VISCII: a byte, á at 0xE1
      {"\x02", ENCODING_VISCII, 1, true},               // the C0 capital Ẳ
      {"\x01", ENCODING_VISCII, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(c.text)));
    bool letter = !c.letter;
    const char* end = c.text + std::strlen(c.text);
    EXPECT_EQ(CharacterAt(c.text, end, c.encoding, letter), c.length);
    EXPECT_EQ(letter, c.letter);
  }
  const std::string s = "h\xC6\xB0\xCC\x9B" "a\xCC\x80" "!";  // ư with a stray horn, a grave, then !
  EXPECT_EQ(SkipCharacters(s.data(), s.data() + s.size(), 2, ENCODING_UTF8) - s.data(), 5);
  EXPECT_EQ(SkipCharacters(s.data(), s.data() + s.size(), 3, ENCODING_UTF8) - s.data(), 8);
  EXPECT_EQ(SkipCharacters(s.data(), s.data() + s.size(), 9, ENCODING_UTF8) - s.data(), 9);
  EXPECT_EQ(SkipCharacters(s.data(), s.data() + s.size(), 2, ENCODING_VISCII) - s.data(), 2);
}

// ---------------------------------------------------------------------------
// Fields.

TEST(LocateField, FindsTheKeyOfEachPosition) {
  struct Case {
    std::vector<std::string> args;  // -k and -t as typed
    std::string line;
    std::string want;
  };
  const Case cases[] = {
      {{"-k2"}, "ab  cd ef", "  cd ef"},      // a blank-split field keeps its blanks
      {{"-k2,2"}, "ab  cd ef", "  cd"},
      {{"-k2b,2"}, "ab  cd ef", "cd"},
      {{"-k2.2,2"}, "ab  cd ef", " cd"},     // characters count from the field's first blank
      {{"-k2.2b,2"}, "ab  cd ef", "d"},
      {{"-k1,1.1"}, "ab cd", "a"},
      {{"-k1.2,1.1"}, "ab cd", ""},           // the end before the start
      {{"-k1.3,2.2"}, "ab cd", " c"},         // an end of F.C counts from the start of field F
      {{"-k2,2.9"}, "ab cd ef", " cd ef"},    // ... and may run beyond it
      {{"-k3"}, "ab", ""},
      {{"-k1.9"}, "ab cd", ""},
      {{"-t:", "-k2,2"}, "a:b c:d", "b c"},
      {{"-t:", "-k2"}, "a:b c:d", "b c:d"},
      {{"-t:", "-k2,3"}, "a:b:c:d", "b:c"},
      {{"-t:", "-k3,3"}, "a::c", "c"},        // an empty field between two separators
      {{"-t:", "-k2.2,2.3"}, "a:bcd:e", "cd"},
      {{"-t:", "-k2,2.5"}, "a:b:cdef", "b:cde"},
      {{"-t:", "-k2b,2"}, "a:  b:c", "b"},
      {{"-t", "\xC2\xB7", "-k2,2"}, "a\xC2\xB7" "b\xC2\xB7" "c", "b"},  // a separator of two bytes: ·
      {{"-k2.3,2.4"}, "x h\xE1\xBB\x8F" "i\xCC\x81" "t", "\xE1\xBB\x8F" "i\xCC\x81"},  // characters, not bytes
      {{"--encoding=viscii", "-k2.2,2.3"}, "x h\xE1\xBB\x8F", "h\xE1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(c.args) << " on " << testing::PrintToString(c.line));
    const KeyPlan plan = PlanOf(c.args);
    ASSERT_EQ(plan.parts.size(), 1u);
    const Span span = LocateField(c.line.data(), c.line.size(), plan.parts[0].field, plan.separator, plan.encoding);
    EXPECT_EQ(c.line.substr(span.begin, span.end - span.begin), c.want);
  }
}

// LocateAnchor in VISCII is talvek's KeyStart, for every column and word
// offset on lines of letters, marked letters, C0 capitals, digits and blanks.
TEST(LocateAnchor, StartsWhereTalvekStartsItsKey) {
  const char alphabet[] = {'a', 'B', '\xE1', '\x02', ' ', '1', '.', '\x7F', '\x01', 'z'};
  std::uint64_t state = 11;
  const std::int16_t savedColumn = gKeyColumn, savedWord = gWordOffset;
  for (int round = 0; round < 3000; ++round) {
    std::string line;
    for (std::size_t n = Below(state, 14); n > 0; --n) line += alphabet[Below(state, std::size(alphabet))];
    const auto column = static_cast<std::size_t>(1 + Below(state, 16));
    const long word = static_cast<long>(Below(state, 11)) - 5;
    gKeyColumn = static_cast<std::int16_t>(column - 1);
    gWordOffset = static_cast<std::int16_t>(word);
    const std::size_t want = KeyStart(line.c_str());
    const std::size_t got = LocateAnchor(line.data(), line.size(), Anchor{column, word}, ENCODING_VISCII);
    ASSERT_EQ(got, want) << testing::PrintToString(line) << " column " << column << " word " << word;
  }
  gKeyColumn = savedColumn;
  gWordOffset = savedWord;
}

// In UTF-8 the same, with each letter one character: the VISCII line
// converted, the start converted back by counting characters.
TEST(LocateAnchor, CountsUtf8CharactersAsVisciiCountsBytes) {
  struct Case {
    std::string line;
    std::size_t column;
    long word;
    std::string want;  // the key, from the start to the end of the line
  };
  const std::string pho = "ph\xE1\xBB\x9F";               // phở, composed
  const std::string decomposed = "pho\xCC\x9B\xCC\x89";  // phở, o + horn + hook above
  const Case cases[] = {
      {pho + " b\xC3\xB2  h\xC3\xA0 n\xE1\xBB\x99i", 1, 2, "b\xC3\xB2  h\xC3\xA0 n\xE1\xBB\x99i"},
      {pho + " b\xC3\xB2  h\xC3\xA0 n\xE1\xBB\x99i", 7, 0, "  h\xC3\xA0 n\xE1\xBB\x99i"},
      {decomposed + " b\xC3\xB2  h\xC3\xA0", 7, 0, "  h\xC3\xA0"},
      {decomposed + " b\xC3\xB2", 3, 1, "o\xCC\x9B\xCC\x89 b\xC3\xB2"},  // the column inside a word: the column itself
      {decomposed + " b\xC3\xB2", 999, -1, "b\xC3\xB2"},                   // the last word
      {decomposed + " b\xC3\xB2", 999, -2, decomposed + " b\xC3\xB2"},
      {decomposed + " b\xC3\xB2", 999, -3, ""},
      {"12\xC3\xA7" "ab", 1, 1, "ab"},  // ç is no letter of the words
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(c.line) << " column " << c.column << " word " << c.word);
    const std::size_t at = LocateAnchor(c.line.data(), c.line.size(), Anchor{c.column, c.word}, ENCODING_UTF8);
    EXPECT_EQ(c.line.substr(at), c.want);
  }
}

// ---------------------------------------------------------------------------
// Keys.

std::string NumericKey(const std::string& text, std::size_t* consumed = nullptr) {
  std::string key(NumericKeyBound(text.size()), '\0');
  std::size_t used = 0;
  key.resize(MakeNumericKey(text.data(), text.size(), reinterpret_cast<std::uint8_t*>(key.data()), used));
  if (consumed) *consumed = used;
  return key;
}

TEST(NumericKey, GivesEveryFormOfAValueOneKey) {
  const std::vector<std::vector<std::string>> same = {
      {"7", "07", "7.0", "7.", "0007.000", " 7", "\t 7"},
      {"0", "-0", "0.0", "", "-", ".", "00", "-.0", "  "},
      {"-1.5", "-01.50"},
      {"0.05", ".050", "000.05"},
      {"100", "100.", "100.00"},
  };
  for (const auto& group : same)
    for (const std::string& text : group) EXPECT_EQ(NumericKey(text), NumericKey(group[0])) << "'" << text << "'";
}

TEST(NumericKey, OrdersAsTheNumbers) {
  const std::vector<std::string> ascending = {
      "-1000", "-999.9", "-10", "-9", "-1.05", "-1", "-0.5", "-0.05", "-0.0001", "0",   "0.0001",
      "0.05",  "0.5",    "1",   "1.05", "9",  "10", "99.99", "100", "1000", "123456789012345678901234567890"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i)
    EXPECT_LT(NumericKey(ascending[i]), NumericKey(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
}

// Random decimals of up to twelve digits against strtod, which orders them
// exactly at that length; the key of the rest must follow the number's.
TEST(NumericKey, OrdersRandomDecimalsAsStrtodDoes) {
  std::uint64_t state = 5;
  const auto make = [&] {
    std::string s = Below(state, 3) == 0 ? "-" : "";
    for (std::size_t n = Below(state, 7); n > 0; --n) s += static_cast<char>('0' + Below(state, 10));
    if (Below(state, 2)) {
      s += '.';
      for (std::size_t n = Below(state, 6); n > 0; --n) s += static_cast<char>('0' + Below(state, 10));
    }
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string a = make(), b = make();
    const double x = std::strtod(a.c_str(), nullptr), y = std::strtod(b.c_str(), nullptr);
    const std::string ka = NumericKey(a + "z"), kb = NumericKey(b + "z");
    ASSERT_EQ(ka < kb, x < y) << a << " vs " << b;
    ASSERT_EQ(ka == kb, x == y) << a << " vs " << b;
  }
  std::size_t consumed = 0;
  NumericKey(" -12.5e3", &consumed);
  EXPECT_EQ(consumed, 6u);
  NumericKey("  -x", &consumed);
  EXPECT_EQ(consumed, 2u);  // no digits: the sign is left to the rest
}

// Keys of several parts, and of one reversed part, must order lines as the
// parts' values taken in turn: whatever bytes each holds (0 bytes too), and
// whatever its length (a part that is a prefix of another).
TEST(LineKey, OrdersPartsInTurnWhateverTheirBytes) {
  const char alphabet[] = {'\0', '\x01', 'a', 'b', '\xFF'};
  std::uint64_t state = 7;
  struct Plan {
    std::vector<std::string> args;
    bool reverseFirst, reverseSecond;
  };
  const Plan plans[] = {
      {{"-t:", "-k1,1", "-k2,2"}, false, false},
      {{"-t:", "-k1,1r", "-k2,2"}, true, false},
      {{"-t:", "-k1,1", "-k2,2r"}, false, true},
      {{"-t:", "-k1,1r", "-k2,2r"}, true, true},
  };
  for (const Plan& p : plans) {
    SCOPED_TRACE(testing::PrintToString(p.args));
    const KeyPlan plan = PlanOf(p.args);
    for (int i = 0; i < 4000; ++i) {
      std::string f[2][2];
      for (auto& line : f)
        for (std::string& field : line)
          for (std::size_t n = Below(state, 4); n > 0; --n) field += alphabet[Below(state, std::size(alphabet))];
      const auto order = [&](const std::string& x, const std::string& y, bool reverse) {
        return reverse ? (y < x) - (x < y) : (x < y) - (y < x);
      };
      int want = order(f[0][0], f[1][0], p.reverseFirst);
      if (want == 0) want = order(f[0][1], f[1][1], p.reverseSecond);
      const std::string a = KeyOf(plan, f[0][0] + ":" + f[0][1]), b = KeyOf(plan, f[1][0] + ":" + f[1][1]);
      ASSERT_EQ((a < b) - (b < a), want) << testing::PrintToString(f[0][0]) << testing::PrintToString(f[0][1])
                                          << " vs " << testing::PrintToString(f[1][0])
                                          << testing::PrintToString(f[1][1]);
    }
  }
  // A single reversed part is raw when the caller turns the comparison round.
  Settings settings;
  const KeyPlan reversed = PlanOf({"-r"}, &settings);
  const LineKey raw(reversed, MakeByteKeyMaker);
  EXPECT_TRUE(raw.ReversedCompare());
  EXPECT_EQ(KeyOf(reversed, "ab"), "ab");
  const KeyPlan dumped = PlanOf({"-r", "--key-dump"});
  EXPECT_EQ(KeyOf(dumped, "ab"), "\x9E\x9D\xFF\xFF");
}

TEST(LineKey, NumberThenTheRestOfItsField) {
  const KeyPlan plan = PlanOf({"-n"});
  EXPECT_LT(KeyOf(plan, "  9 b"), KeyOf(plan, "10 a"));
  EXPECT_LT(KeyOf(plan, "10 a"), KeyOf(plan, "10 b"));
  EXPECT_EQ(KeyOf(plan, "10 a"), KeyOf(plan, "010.0 a"));
  const KeyPlan folded = PlanOf({"-k2f"});
  EXPECT_EQ(KeyOf(folded, "1 ab"), KeyOf(folded, "2 AB"));
  const KeyPlan blanks = PlanOf({"-b"});
  EXPECT_EQ(KeyOf(blanks, " \t x y"), "x y");
}

// ---------------------------------------------------------------------------
// The command line.

TEST(ParseArgs, ReadsEveryOptionAndRejectsFaults) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // a part of the message; empty: none
  };
  const Case cases[] = {
      {{"-rfubsnz"}, ""},
      {{"-k", "2,3", "-t", ":", "file"}, ""},
      {{"-k0"}, "fields count from 1"},
      {{"-k1.0"}, "characters count from 1"},
      {{"-k1,2.0"}, ""},
      {{"-k1x"}, "unknown modifier 'x'"},
      {{"-k1,"}, "a field number is missing"},
      {{"-k1.2.3"}, "unknown modifier '.'"},
      {{"-tab"}, "one character"},
      {{"-t", "\xC2\xB7"}, ""},
      {{"--encoding=viscii", "-t", "\xC2\xB7"}, "one character"},
      {{"-t", "\\0"}, ""},
      {{"-S", "1x"}, "invalid buffer size"},
      {{"-S", "10%"}, ""},
      {{"--parallel=0"}, "invalid number of threads"},
      {{"--column=0"}, "invalid column"},
      {{"--word=0"}, "invalid word offset"},
      {{"--word=+3", "--column=5"}, ""},
      {{"--word=-2", "-k1"}, "exclude -k"},
      {{"-c", "-m"}, "exclude each other"},
      {{"-c", "a", "b"}, "extra operand 'b'"},
      {{"-c", "-o", "x"}, "-o exclude each other"},
      {{"--check=silent"}, ""},
      {{"--check=loud"}, "invalid argument 'loud'"},
      {{"--key-dump", "-u"}, "exclude each other"},
      {{"-o", "a", "-o", "b"}, "only one output file"},
      {{"--encoding=latin1"}, "unknown encoding"},
      {{"--rev", "--sta"}, ""},  // unambiguous beginnings
      {{"--co"}, "ambiguous"},
      {{"--nosuch"}, "unknown option '--nosuch'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-k"}, "needs a value"},
      {{"--reverse=yes"}, "takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<const char*> argv{"vnsort"};
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    Settings settings;
    Action action;
    const std::string error = ParseArgs(static_cast<int>(argv.size()), argv.data(), 1000, settings, action);
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST(ParseArgs, KeysWithoutModifiersTakeTheGlobalOptions) {
  Settings s;
  PlanOf({"-fnr", "-b", "--compound", "-k2,2", "-k3,3n", "--", "-r"}, &s);
  ASSERT_EQ(s.plan.parts.size(), 2u);
  const KeyPart& plain = s.plan.parts[0];
  EXPECT_TRUE(plain.numeric && plain.reverse && plain.field.skipStartBlanks && plain.field.skipEndBlanks);
  EXPECT_EQ(plain.flags, KEY_FOLD | KEY_COMPOUND);
  const KeyPart& modified = s.plan.parts[1];
  EXPECT_TRUE(modified.numeric);
  EXPECT_FALSE(modified.reverse || modified.field.skipStartBlanks);
  EXPECT_EQ(modified.flags, KEY_COMPOUND);  // --compound is no modifier: it applies to every key
  EXPECT_TRUE(s.reverse);
  EXPECT_EQ(s.files, std::vector<std::string>{"-r"});
  EXPECT_EQ(s.plan.separator, "");

  PlanOf({"--column=13", "--word=-1", "-z", "-S", "2M", "--parallel=3", "-T", "/a", "-T/b", "x", "y"}, &s);
  EXPECT_EQ(s.plan.anchor.column, 13u);
  EXPECT_EQ(s.plan.anchor.word, -1);
  EXPECT_EQ(s.delimiter, '\0');
  EXPECT_EQ(s.memory, std::size_t{2} << 20);
  EXPECT_EQ(s.threads, 3u);
  EXPECT_EQ(s.tempDirs, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(s.files, (std::vector<std::string>{"x", "y"}));
}

TEST(ParseSize, TakesSuffixesAsASortDoes) {
  struct Case {
    const char* text;
    bool ok;
    std::size_t bytes;
  };
  const Case cases[] = {
      {"10", true, 10240},  {"10b", true, 10},         {"10K", true, 10240},       {"3M", true, 3u << 20},
      {"2G", true, std::size_t{2} << 30}, {"50%", true, 500}, {"100%", true, 1000}, {"0b", true, 0},
      {"", false, 0},       {"M", false, 0},           {"1.5M", false, 0},         {"10KB", false, 0},
      {"99999999999999999999E", false, 0}, {"-1", false, 0},
  };
  for (const Case& c : cases) {
    std::size_t bytes = 0;
    EXPECT_EQ(ParseSize(c.text, 1000, bytes), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
}

// ---------------------------------------------------------------------------
// The parallel sort.

TEST(SortRecords, OnAnyNumberOfThreadsGivesTheOneThreadOrder) {
  std::uint64_t state = 3;
  for (const std::size_t n : {0u, 1u, 5000u, 40000u, 100003u}) {
    std::vector<std::string> keys(n);
    for (std::string& k : keys)
      for (std::size_t len = 1 + Below(state, 10); len > 0; --len) k += static_cast<char>('a' + Below(state, 3));
    std::vector<Record> base(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto* key = reinterpret_cast<const std::uint8_t*>(keys[i].data());
      // The line tells the records apart where the keys tie.
      base[i] = Record{KeyPrefix(key, keys[i].size()), key, reinterpret_cast<const char*>(&keys[i]), keys[i].size(), 0};
    }
    for (const bool stable : {false, true}) {
      Order order;
      order.lastResort = false;
      std::vector<Record> want = base;
      std::stable_sort(want.begin(), want.end(), [&](const Record& a, const Record& b) { return order.Less(a, b); });
      for (const unsigned threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(testing::Message() << n << " records, stable " << stable << ", " << threads << " threads");
        std::vector<Record> got = base, scratch(n);
        SortRecords(got.data(), n, scratch.data(), order, stable, threads);
        for (std::size_t i = 0; i < n; ++i) {
          ASSERT_EQ(std::string(reinterpret_cast<const char*>(got[i].key), got[i].keyLength),
                    std::string(reinterpret_cast<const char*>(want[i].key), want[i].keyLength))
              << "at " << i;
          if (stable) {
            ASSERT_EQ(got[i].line, want[i].line) << "at " << i;
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The sort, the merge, the check and the dump, on files.

class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Create("vnsort-engine"));
    temp_ = dir_.path() / "tmp";
    fs::create_directory(temp_);
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_.path() / name;
    support::WriteFile(path, bytes);
    return path.string();
  }

  // Returns what SortFiles writes for the files under the options args.
  std::string Sort(const std::vector<std::string>& files, const std::vector<std::string>& args, std::size_t memory,
                   unsigned threads, SortReport* report = nullptr, unsigned fanIn = 16) {
    Settings s;
    const KeyPlan plan = PlanOf(args, &s);
    const LineKey key(plan, MakeByteKeyMaker);
    SortSettings settings;
    settings.key = &key;
    settings.order.reverseKeys = key.ReversedCompare();
    settings.order.lastResort = !s.stable && !s.unique;
    settings.order.reverseLastResort = s.reverse;
    settings.stable = s.stable;
    settings.unique = s.unique;
    settings.delimiter = s.delimiter;
    settings.memory = memory;
    settings.threads = threads;
    settings.fanIn = fanIn;
    settings.tempDirs = {temp_.string()};
    const int fd = support::MemoryFile();
    {
      Writer out(fd, "out", 4096);
      const SortReport got = SortFiles(files, settings, out);
      out.Flush();
      if (report) *report = got;
    }
    const std::string bytes = support::ReadBack(fd);
    close(fd);
    return bytes;
  }

  support::TempDir dir_;
  fs::path temp_;
};

std::string RandomLines(std::uint64_t seed, std::size_t count, bool lastEnded = true) {
  std::uint64_t state = seed;
  const char* words[] = {"b\xC3\xA1nh", "x\xC3\xA8o", "ph\xE1\xBB\x9F", "Ph\xE1\xBB\x9F", "an", "", "10", "9", " a", "z"};
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t n = 1 + Below(state, 3); n > 0; --n) {
      text += words[Below(state, std::size(words))];
      text += Below(state, 4) ? " " : ":";
    }
    if (Below(state, 50) == 0) text += std::string(300 + Below(state, 3000), 'q');  // longer than a block
    text += '\n';
  }
  if (!lastEnded && !text.empty()) text.pop_back();
  return text;
}

// Through runs on disk, merged in rounds, the output is the in-memory one,
// byte for byte, under the options whose ties differ, and nothing is left
// in the temporary directory.
TEST_F(EngineTest, RunsOnDiskGiveTheInMemoryOrder) {
  const std::string a = Write("a", RandomLines(1, 3000, false));
  const std::string b = Write("b", RandomLines(2, 2000));
  const std::vector<std::vector<std::string>> optionSets = {
      {}, {"-r"}, {"-s", "-t:", "-k2,2"}, {"-u", "-t:", "-k1,1"}, {"-n"}, {"-s", "-r", "-k2"}, {"-f", "-u"}};
  for (const auto& args : optionSets) {
    SCOPED_TRACE(testing::PrintToString(args));
    const std::string want = Sort({a, b}, args, 1 << 30, 1);
    for (const unsigned fanIn : {2u, 3u, 16u}) {
      SortReport report;
      EXPECT_EQ(Sort({a, b}, args, 2048, 3, &report, fanIn), want) << "fan-in " << fanIn;
      EXPECT_GT(report.runs, 16u);
      EXPECT_TRUE(fs::is_empty(temp_));
      EXPECT_EQ(TemporaryCount(), 0);
    }
    EXPECT_EQ(Sort({a, b}, args, 1 << 30, 8), want) << "eight threads";
  }
}

// More lines than the record array starts with: it grows as they come,
// on every thread count.
TEST_F(EngineTest, ManyLinesGrowTheRecordArray) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 150000; ++i) lines.push_back(std::to_string(i * 7919 % 1000003));
  const std::string file = Write("many", support::JoinLines(lines));
  std::sort(lines.begin(), lines.end());
  for (const unsigned threads : {1u, 8u}) EXPECT_EQ(Sort({file}, {}, 1 << 30, threads), support::JoinLines(lines));
}

// Blocks large enough to be cut into lines on all threads at once, each
// thread from its own stretch of bytes: lines that cross the stretches'
// bounds, a line longer than a stretch, a last line without its end, and
// a file of one line give what one thread gives, and the lines of the
// files, every one once.
TEST_F(EngineTest, LinesCutOnAllThreadsAreTheLinesCutOnOne) {
  std::string big = RandomLines(4, 40000);
  big += std::string(700 * 1024, 'w') + "\n";
  big += RandomLines(5, 30000, false);
  const std::string a = Write("a", big);
  const std::string b = Write("b", std::string(600 * 1024, 'v'));
  std::vector<std::string> lines;
  for (const std::string& text : {big, std::string(600 * 1024, 'v')}) {
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
  }
  std::sort(lines.begin(), lines.end());
  const std::string want = support::JoinLines(lines);
  for (const unsigned threads : {1u, 3u, 8u}) EXPECT_EQ(Sort({a, b}, {}, 1 << 30, threads), want) << threads << " threads";
}

TEST_F(EngineTest, EachFileEndsItsLastLineAndEmptyFilesAddNothing) {
  const std::string a = Write("a", "b\na"), empty = Write("e", ""), c = Write("c", "\n\nc");
  EXPECT_EQ(Sort({a, empty, c}, {}, 1 << 20, 1), "\n\na\nb\nc\n");
  EXPECT_EQ(Sort({a, empty, c}, {}, 1, 1), "\n\na\nb\nc\n");
  const std::string z = Write("z", std::string("b\nx\0a\ny", 7));
  EXPECT_EQ(Sort({z}, {"-z"}, 1 << 20, 1), std::string("a\ny\0b\nx\0", 8));
  EXPECT_EQ(Sort({empty}, {}, 1 << 20, 1), "");
}

TEST_F(EngineTest, AFileThatCannotBeReadNamesItself) {
  const std::string a = Write("a", RandomLines(3, 500));
  for (const std::size_t memory : {std::size_t{1} << 20, std::size_t{512}}) {
    try {
      Sort({a, (dir_.path() / "missing").string()}, {}, memory, 2);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), (dir_.path() / "missing").string() + ": No such file or directory");
    }
    try {
      Sort({dir_.path().string()}, {}, memory, 2);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), dir_.path().string() + ": Is a directory");
    }
    EXPECT_TRUE(fs::is_empty(temp_));
  }
}

TEST_F(EngineTest, MergeTakesTiesFromTheEarlierFileAndDropsRepeatsUnderUnique) {
  std::vector<std::string> files;
  std::vector<std::string> lines;
  std::uint64_t state = 9;
  for (int f = 0; f < 7; ++f) {
    std::vector<std::string> mine;
    for (std::size_t n = Below(state, 40); n > 0; --n)
      mine.push_back(std::string(1, static_cast<char>('a' + Below(state, 5))) + ":" + std::to_string(f));
    std::stable_sort(mine.begin(), mine.end(), [](const std::string& x, const std::string& y) { return x[0] < y[0]; });
    lines.insert(lines.end(), mine.begin(), mine.end());
    files.push_back(Write("m" + std::to_string(f), support::JoinLines(mine)));
  }
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& x, const std::string& y) { return x[0] < y[0]; });
  const KeyPlan plan = PlanOf({"-t:", "-k1,1"});
  const LineKey key(plan, MakeByteKeyMaker);
  for (const bool unique : {false, true}) {
    for (const unsigned fanIn : {2u, 3u, 16u}) {
      for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << "unique " << unique << " fan-in " << fanIn << " threads " << threads);
        MergeSettings settings;
        settings.key = &key;
        settings.order.lastResort = false;
        settings.unique = unique;
        settings.fanIn = fanIn;
        settings.chunk = 16;  // lines longer than a chunk, read in pieces
        settings.threads = threads;  // pieces read and keyed ahead of the merge
        settings.tempDirs = {temp_.string()};
        std::vector<MergeSource> sources;
        for (const std::string& f : files) sources.push_back(MergeSource{f, nullptr});
        const int fd = support::MemoryFile();
        {
          Writer out(fd, "out", 64);
          MergeFiles(std::move(sources), settings, out);
          out.Flush();
        }
        std::vector<std::string> want = lines;
        if (unique)
          want.erase(std::unique(want.begin(), want.end(), [](const std::string& x, const std::string& y) { return x[0] == y[0]; }),
                     want.end());
        EXPECT_EQ(support::ReadBack(fd), support::JoinLines(want));
        close(fd);
        EXPECT_TRUE(fs::is_empty(temp_));
      }
    }
  }
}

// Pieces of thousands of lines, whose keys are made in parts on several
// threads, merge as on one: every line once, in order, through rounds of
// merges too.
TEST_F(EngineTest, PiecesKeyedInPartsMergeAsOnOneThread) {
  std::vector<std::string> files, lines;
  for (int f = 0; f < 5; ++f) {
    std::string text = RandomLines(20 + static_cast<std::uint64_t>(f), 8000 + 3000 * static_cast<std::size_t>(f));
    std::vector<std::string> mine;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      mine.push_back(text.substr(start, end - start));
    std::sort(mine.begin(), mine.end());
    lines.insert(lines.end(), mine.begin(), mine.end());
    files.push_back(Write("p" + std::to_string(f), support::JoinLines(mine)));
  }
  std::sort(lines.begin(), lines.end());
  const KeyPlan plan = PlanOf({});
  const LineKey key(plan, MakeByteKeyMaker);
  for (const unsigned threads : {1u, 4u, 8u}) {
    for (const std::size_t chunk : {std::size_t{64} << 10, std::size_t{1} << 20}) {
      for (const unsigned fanIn : {2u, 16u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, chunk " << chunk << ", fan-in " << fanIn);
        MergeSettings settings;
        settings.key = &key;
        settings.fanIn = fanIn;
        settings.chunk = chunk;
        settings.threads = threads;
        settings.tempDirs = {temp_.string()};
        std::vector<MergeSource> sources;
        for (const std::string& f : files) sources.push_back(MergeSource{f, nullptr});
        const int fd = support::MemoryFile();
        {
          Writer out(fd, "out", 4096);
          MergeFiles(std::move(sources), settings, out);
          out.Flush();
        }
        EXPECT_EQ(support::ReadBack(fd), support::JoinLines(lines));
        close(fd);
        EXPECT_TRUE(fs::is_empty(temp_));
      }
    }
  }
}

TEST_F(EngineTest, CheckFindsTheFirstLineOutOfOrder) {
  struct Case {
    std::string text;
    std::vector<std::string> args;
    bool inOrder;
    std::size_t line;
  };
  const Case cases[] = {
      {"", {}, true, 0},
      {"a\nb\nb\nc", {}, true, 0},
      {"a\nb\nb\nc", {"-u"}, false, 3},
      {"a\nc\nb\na\n", {}, false, 3},
      {"c\nb\nb\na\n", {"-r"}, true, 0},
      {"1 b\n1 a\n", {"-k1,1"}, false, 2},  // the last resort counts
      {"1 b\n1 a\n", {"-s", "-k1,1"}, true, 0},
      {"9\n10\n", {"-n"}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + testing::PrintToString(c.args));
    Settings s;
    const KeyPlan plan = PlanOf(c.args, &s);
    const LineKey key(plan, MakeByteKeyMaker);
    Order order;
    order.reverseKeys = key.ReversedCompare();
    order.lastResort = !s.stable && !s.unique;
    order.reverseLastResort = s.reverse;
    const CheckResult got = CheckFile(Write("c", c.text), key, order, s.unique, '\n');
    EXPECT_EQ(got.inOrder, c.inOrder);
    EXPECT_EQ(got.line, c.line);
  }
}

TEST_F(EngineTest, DumpWritesTheKeyInHexThenTheLine) {
  const std::string f = Write("d", std::string("ab\n\0\xFF\n", 6));
  const LineKey key(PlanOf({}), MakeByteKeyMaker);
  const int fd = support::MemoryFile();
  {
    Writer out(fd, "out", 3);
    DumpKeys({f}, key, '\n', out);
    out.Flush();
  }
  EXPECT_EQ(support::ReadBack(fd), std::string("6162\tab\n00ff\t\0\xFF\n", 16));
  close(fd);
}

TEST(Writer, NamesTheFileWhoseWriteFailed) {
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  Writer out(fd, "the file", 8);
  out.Line("abc", 3, '\n');
  try {
    out.Line("defghijk", 8, '\n');
    out.Flush();
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()), "the file: No space left on device");
  }
  close(fd);
}

}  // namespace
