// vnrecode in-process: the VISCII/Unicode tables against iconv and ICU,
// decomposed and mixed UTF-8, VIQR with its escapes, the lossless VIQR round
// trip, bad input, the command line and the exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "recode/cli.h"
#include "recode/convert.h"
#include "recode/viqr.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/normalize.h"
#include "tests/support/outcome.h"
#include "tests/support/random.h"
#include "tests/support/viscii.h"
#include "viet/internal/grid.h"
#include "viet/unicode.h"
#include "viet/utf8.h"

using namespace recode;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAsan = true;  // its shadow memory does not fit a small address-space limit
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature, GCC through the macro tested above. The inner #if stands on
// its own because a preprocessor without __has_feature could not parse the call, even behind an &&
// in the same condition.
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif
#else
constexpr bool kUnderAsan = false;
#endif

// ---------------------------------------------------------------------------
// Oracles.

using support::Iconv;
using support::NextRandom;

// Probes iconv with one letter and checks the bytes as well as the success of the call: code 0xC1
// must come out as U+00C1, which is C3 81 in UTF-8. A test that takes iconv as its oracle skips
// itself when this is false.
bool HaveIconvViscii() {
  std::string out;
  return Iconv("VISCII", "UTF-8", "\xC1", out) && out == "\xC3\x81";
}

#if TALVEK_HAVE_ICU
using support::Normalize;
#endif


// Four bytes hold the longest UTF-8 form, and the value VnEncodeUtf8 returns is the length taken
// from the buffer, so no terminator is needed and U+0000 would give a string of one byte.
std::string Utf8Of(char32_t cp) {
  char bytes[4];
  return std::string(bytes, VnEncodeUtf8(cp, bytes));
}

// ---------------------------------------------------------------------------
// Running the converter.

struct Result {
  std::string out;
  bool whole;       // no character stopped it
  std::string why;  // Describe() of the stop
  long skipped;
};

// Makes a new Converter for each call, so no letter, mark or position carries over from one text
// to the next. After a stop, out keeps what was converted before the fault and why holds the bare
// description; after a whole conversion why stays empty.
Result Convert(Charset from, Charset to, const std::string& text, Policy policy = POLICY_STOP,
               char32_t replacement = '?') {
  Settings s;
  s.from = from;
  s.to = to;
  s.policy = policy;
  s.replacement = replacement;
  Converter c(s);
  Result r{"", true, "", 0};
  r.whole = c.ConvertAll(text, r.out);
  if (!r.whole) r.why = c.Describe(c.Stop());
  r.skipped = c.Skipped().count;
  return r;
}

// For conversions that must not stop. The check is an EXPECT, so a stop is reported with its
// reason and the caller goes on with the partial output; a comparison that fails right after such
// a report is usually the same fault seen twice.
std::string Must(Charset from, Charset to, const std::string& text) {
  const Result r = Convert(from, to, text);
  EXPECT_TRUE(r.whole) << r.why;
  return r.out;
}

using support::Outcome;

// The arguments as main gets them, pointing into args, with a null at the end.
std::vector<char*> ArgvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers lead into the strings themselves, so args must outlive the result and must not
  // grow or change after this point. That is why callers insert the program name first and call
  // ArgvOf second.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// The whole command, as main runs it, on in-memory streams, reading piece
// bytes at a time (0: as the command does).
Outcome Command(std::vector<std::string> args, const std::string& input, std::size_t piece = 0) {
  args.insert(args.begin(), "vnrecode");
  std::vector<char*> argv = ArgvOf(args);
  // fmemopen wants a writable buffer and the stream reads straight from it, so the copy has to
  // live until in is closed.
  std::string in_copy = input;
  // POSIX lets fmemopen fail for a size of zero, so an empty input is read from /dev/null instead.
  std::FILE* in = in_copy.empty() ? std::fopen("/dev/null", "r") : fmemopen(in_copy.data(), in_copy.size(), "r");
  char* out_buf = nullptr;
  char* err_buf = nullptr;
  size_t out_len = 0, err_len = 0;
  std::FILE* out = open_memstream(&out_buf, &out_len);
  std::FILE* err = open_memstream(&err_buf, &err_len);
  Outcome r;
  // args.size() counts the program name but not the closing null of argv, which is what main would
  // get as argc.
  r.status = RecodeMain(static_cast<int>(args.size()), argv.data(), in, out, err, piece);
  std::fclose(in);
  // open_memstream brings the buffer pointer and the length up to date only on a flush or a close,
  // so both streams are closed before out_buf and err_buf are read. The buffers then belong to the
  // caller, hence the two calls of free.
  std::fclose(out);
  std::fclose(err);
  // Assigning by length keeps NUL bytes in the output, which a plain C string would cut off.
  r.out.assign(out_buf, out_len);
  r.err.assign(err_buf, err_len);
  std::free(out_buf);
  std::free(err_buf);
  return r;
}

// One run of the command and all it must give.
struct CommandCase {
  std::vector<std::string> args;
  std::string input;
  int status;
  std::string out;
  std::string err;
};

// Returns nothing; runs each case in-process and checks everything it writes.
void ExpectCommands(const std::vector<CommandCase>& cases) {
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + testing::PrintToString(c.input));
    // Runs with the default piece size; the streaming test below is the one that varies it.
    const Outcome r = Command(c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// Runs vnrecode -f viscii -t utf-8 on the streams in and out; returns its
// status, with what it wrote to standard error in err.
int RecodeOnStreams(std::FILE* in, std::FILE* out, std::string& err) {
  // Unlike Command, this takes streams the caller has opened, so that a test can hand in one that
  // fails on reading or writing. The caller still owns and closes both.
  std::vector<std::string> args = {"vnrecode", "-f", "viscii", "-t", "utf-8"};
  std::vector<char*> argv = ArgvOf(args);
  std::FILE* errFile = std::tmpfile();
  const int status = RecodeMain(static_cast<int>(args.size()), argv.data(), in, out, errFile);
  // The rewind writes out what is buffered and lets the same stream be read; C allows no read
  // straight after a write without such a step.
  std::rewind(errFile);
  // Room for 199 bytes of message and no more: a longer text would come back cut, so the tests
  // using this expect one short line.
  char text[200] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, errFile);
  std::fclose(errFile);
  err.assign(text, n);
  return status;
}

// The VISCII codes of the 134 letters that are not ASCII.
std::vector<int> LetterCodes() {
  // The upper half gives 128 codes and the C0 capitals give the other six. Those six lie below
  // 0x20, where ASCII has control characters, so a loop over 0x80 to 0xFF alone would miss them.
  std::vector<int> codes;
  for (int c = 0x80; c < 0x100; ++c) codes.push_back(c);
  for (std::uint8_t c : viet_grid::C0Capitals) codes.push_back(c);
  return codes;
}

// Built from a count and a character, so that code 0 gives a string of one NUL byte and not an
// empty one.
std::string Byte(int code) { return std::string(1, static_cast<char>(code)); }

}  // namespace

// ---------------------------------------------------------------------------
// The tables.

#if TALVEK_HAVE_ICU
TEST(VisciiToUtf8, EveryLetterConvertsAndComesBack) {
  for (int code : LetterCodes()) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
    const std::string utf8 = Must(CHARSET_VISCII, CHARSET_UTF8, Byte(code));
    // Holds the converter to the library's own table, while the later lines hold it to its own
    // inverse and to ICU; an error made alike in both directions would pass the round trip but not
    // this line.
    EXPECT_EQ(utf8, Utf8Of(VnVisciiToUnicode(code)));
    // A letter that slipped through unconverted, such as a C0 capital taken for its control
    // character, would come out as a single byte.
    EXPECT_GE(utf8.size(), 2u);
    EXPECT_EQ(Must(CHARSET_UTF8, CHARSET_VISCII, utf8), Byte(code));
    EXPECT_EQ(Must(CHARSET_UTF8, CHARSET_VISCII, Normalize(utf8, false)), Byte(code)) << "from NFD";
  }
}
#endif  // TALVEK_HAVE_ICU

TEST(VisciiToUtf8, AsciiIsItselfAndTheC0CapitalsAreLetters) {
  std::string ascii;
  // The C0 capitals are left out because their codes convert to letters, which the last check
  // covers. Code 0 is in the text, so the check also shows that a NUL does not end the conversion.
  for (int c = 0; c < 0x80; ++c)
    if (!viet_grid::IsC0Capital(c) && c != '\n') ascii += static_cast<char>(c);
  EXPECT_EQ(Must(CHARSET_VISCII, CHARSET_UTF8, ascii), ascii);
  // Each of the six codes becomes one letter of three bytes: 0x02, for instance, gives E1 BA B2,
  // which is U+1EB2.
  EXPECT_EQ(Must(CHARSET_VISCII, CHARSET_UTF8, "\x02\x05\x06\x14\x19\x1E"),
            "\xE1\xBA\xB2\xE1\xBA\xB4\xE1\xBA\xAA\xE1\xBB\xB6\xE1\xBB\xB8\xE1\xBB\xB4");
}

// ---------------------------------------------------------------------------
// UTF-8 input: decomposed, mixed and in any order of marks.

#if TALVEK_HAVE_ICU
TEST(Utf8Input, JoinsCombiningMarksInAnyOrder) {
  struct Case {
    const char* utf8;
    const char* viscii;
    const char* what;
    bool canonical = true;  // false: a modifier after the tone, both of combining class 230
  };
  // Each row names one VISCII text reached from marks in some order. In the first, a, circumflex
  // and acute fold into the single code 0xA4; the second swaps the marks and must reach the same
  // code. Precomposed letters take part too: U+00E1 followed by a breve has to be opened up again
  // to become 0xA1.
  constexpr Case kCases[] = {
      {"a\xCC\x82\xCC\x81", "\xA4", "a + circumflex + acute: \xE1\xBA\xA5"},
      {"a\xCC\x81\xCC\x82", "\xA4", "the tone before the modifier", false},
      {"a\xCC\xA3\xCC\x82", "\xA7", "canonical order puts the dot below first: \xE1\xBA\xAD"},
      {"u\xCC\x9B\xCC\xA3", "\xF1", "\xE1\xBB\xB1"},
      {"u\xCC\xA3\xCC\x9B", "\xF1", "\xE1\xBB\xB1, dot below first"},
      {"O\xCC\x9B\xCC\x83", "\xB3", "capital \xE1\xBB\xA0"},
      {"\xC3\xA1\xCC\x86", "\xA1", "precomposed \xC3\xA1 + breve: \xE1\xBA\xAF", false},
      {"\xC4\x83\xCC\x81", "\xA1", "precomposed \xC4\x83 + acute: \xE1\xBA\xAF"},
      {"\xC3\xB4\xCC\xA3", "\xB5", "precomposed \xC3\xB4 + dot below"},
      {"A\xCC\x86\xCC\x89", "\x02", "a C0 capital from its marks: \xE1\xBA\xB2"},
      {"Y\xCC\xA3", "\x1E", "\xE1\xBB\xB4"},
      {"Vie\xCC\xA3\xCC\x82t", "Vi\xAEt", "decomposed inside a word"},
      {"Vi\xE1\xBB\x87t nu\xCC\x9Bo\xCC\x9B\xCC\x81""c", "Vi\xAEt n\xDF\xBE" "c", "NFC and NFD mixed"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Must(CHARSET_UTF8, CHARSET_VISCII, c.utf8), c.viscii);
    // UTF-8 to UTF-8 is not a plain copy: letters are joined on the way, so the result can be
    // compared with ICU's NFC.
    const std::string nfc = Must(CHARSET_UTF8, CHARSET_UTF8, c.utf8);
    EXPECT_EQ(nfc, Normalize(nfc, true)) << "UTF-8 out is NFC";
    // Unicode keeps two marks of one combining class in their order, so only
    // the canonical orders are the same text to ICU; vnrecode reads every
    // order of a tone and a modifier as the one Vietnamese letter.
    if (c.canonical) {
      EXPECT_EQ(nfc, Normalize(c.utf8, true));
    }
    // Normalizing to NFD first puts the dot below ahead of the marks above the letter, but leaves
    // two marks above in the order given. The rows marked false therefore still reach the
    // converter with the tone first.
    EXPECT_EQ(Must(CHARSET_UTF8, CHARSET_VISCII, Normalize(c.utf8, false)), c.viscii) << "from NFD";
  }
}
#endif  // TALVEK_HAVE_ICU

TEST(Utf8Input, LeavesMarksThatDoNotJoinWhereTheyAre) {
  struct Case {
    const char* utf8;
    int column;  // where converting to VISCII stops
    char32_t cp;
    const char* what;
  };
  // Columns count characters, not bytes: in the second row U+00E1 takes two bytes but one column,
  // so the grave after it stands at column 2. In the row with U+0308 the stop falls on that mark
  // and not on the acute behind it, since it comes first and has no VISCII form.
  constexpr Case kCases[] = {
      {"b\xCC\x81", 2, 0x0301, "a consonant takes no tone"},
      {"\xC3\xA1\xCC\x80", 2, 0x0300, "a second tone"},
      {"\xC4\x83\xCC\x82", 2, 0x0302, "a second modifier"},
      {"i\xCC\x86", 2, 0x0306, "no breve on i"},
      {"\\\xCC\x81", 2, 0x0301, "the escape key is no letter"},
      {"\xCC\x81" "a", 1, 0x0301, "a mark at the start of the line"},
      {"a\xCC\x88\xCC\x81", 2, 0x0308, "a mark Vietnamese lacks closes the letter"},
      {"a \xCC\x81", 3, 0x0301, "a space between"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The same text goes through twice. With UTF-8 as the target a mark that joins nothing is kept
    // byte for byte; with VISCII as the target it is what stops the conversion.
    EXPECT_EQ(Must(CHARSET_UTF8, CHARSET_UTF8, c.utf8), c.utf8) << "UTF-8 to UTF-8 keeps the mark";
    const Result r = Convert(CHARSET_UTF8, CHARSET_VISCII, c.utf8);
    EXPECT_FALSE(r.whole);
    char want[80];
    // The text is that of Describe alone. The advice in parentheses that the Command tests expect,
    // such as the mention of -c, is added by the command and has no place here.
    std::snprintf(want, sizeof want, "line 1, column %d: U+%04X cannot be written in VISCII", c.column,
                  static_cast<unsigned>(c.cp));
    EXPECT_EQ(r.why, want);
  }
}

#if TALVEK_HAVE_ICU
TEST(Utf8Input, NfdOfRandomVietnameseTextComesOutAsIcuNfc) {
  // A fixed seed gives the same 200 texts on every run, so a failure can be repeated.
  std::uint64_t state = 1456;
  const std::vector<int> letters = LetterCodes();
  for (int round = 0; round < 200; ++round) {
    std::string viscii;
    // Lengths run from 0 to 39, so empty texts are among them.
    const int n = static_cast<int>(NextRandom(state) % 40);
    // About two picks in three are Vietnamese letters; the rest come from ten ASCII characters,
    // among them base letters that could take a mark and keys that mean something in VIQR but must
    // stay plain here.
    for (int i = 0; i < n; ++i)
      viscii += NextRandom(state) % 3 ? Byte(letters[NextRandom(state) % letters.size()])
                                      : std::string(1, " abdDo.'?~"[NextRandom(state) % 10]);
    const std::string nfc = Must(CHARSET_VISCII, CHARSET_UTF8, viscii);
    // Comes first because the next checks compare against nfc: had the converter not written NFC
    // here, their failures would point at the wrong step.
    ASSERT_EQ(nfc, Normalize(nfc, true));
    const std::string nfd = Normalize(nfc, false);
    EXPECT_EQ(Must(CHARSET_UTF8, CHARSET_UTF8, nfd), nfc);
    EXPECT_EQ(Must(CHARSET_UTF8, CHARSET_VISCII, nfd), viscii);
  }
}
#endif  // TALVEK_HAVE_ICU

// ---------------------------------------------------------------------------
// VIQR.

TEST(Viqr, WritesModifierThenToneAndEscapesWhatWouldJoin) {
  struct Case {
    const char* utf8;
    const char* viqr;
    const char* what;
  };
  // Each row is checked in both directions, so viqr must be exactly what the writer gives and not
  // just something the reader accepts. An escape appears only where the next character would
  // otherwise join: U+00E1 still takes a breve, so the parenthesis after it becomes \(, while
  // U+1EAF already has modifier and tone and leaves it bare.
  constexpr Case kCases[] = {
      {"Vi\xE1\xBB\x87t", "Vie^.t", "modifier before tone"},
      {"\xC4\x91\xC6\xB0\xE1\xBB\x9Dng", "ddu+o+`ng", "\xC4\x91 is dd"},
      {"\xC4\x90\xC3\x83", "DDA~", "\xC4\x90 is DD"},
      {"\xE1\xBA\xB2", "A(?", "a C0 capital"},
      {"ca? de^", "ca\\? de\\^", "plain mark characters after vowels"},
      {"H\xC3\xA0 N\xE1\xBB\x99i.", "Ha` No^.i\\.", "a full stop after a vowel would be a dot below"},
      {"add", "ad\\d", "dd would be \xC4\x91"},
      {"Dd DD", "D\\d D\\D", "so would Dd and DD"},
      {"d\xC4\x91", "d\\dd", "an escaped d still takes the stroke"},
      {"\xC3\xA1(", "a'\\(", "a breve may follow a tone"},
      {"\xE1\xBA\xAF(", "a('(", "\xE1\xBA\xAF takes nothing more: no escape"},
      {"\xC3\xAA^", "e^^", "\xC3\xAA takes no second modifier: no escape"},
      {"\xC6\xB0'", "u+\\'", "\xC6\xB0 takes a tone"},
      {"b' x?", "b' x?", "consonants take no marks"},
      {"\\'", "\\\\'", "a backslash before a mark key"},
      {"\\d \\x \\", "\\\\d \\x \\", "a backslash before the stroke key, another character, the end"},
      {"'(", "'(", "mark keys after a non-letter"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Must(CHARSET_UTF8, CHARSET_VIQR, c.utf8), c.viqr);
    EXPECT_EQ(Must(CHARSET_VIQR, CHARSET_UTF8, c.viqr), c.utf8);
  }
}

TEST(Viqr, ReadsTheOtherMarkOrdersAndStrokeCases) {
  struct Case {
    const char* viqr;
    const char* utf8;
  };
  // Checked in one direction only, since the writer spells these otherwise: a'( is read as U+1EAF,
  // but that letter is written a('. The same holds for Dd, which is read as the capital but
  // written DD.
  constexpr Case kCases[] = {
      {"a'(", "\xE1\xBA\xAF"},           // tone before modifier
      {"Dd dD", "\xC4\x90 \xC4\x91"},    // the stroke key in either case
      {"a\\'", "a'"},                     // escaped
      {"\\D", "D"},                       // an escaped stroke keeps its case
      {"u+o+'", "\xC6\xB0\xE1\xBB\x9B"},  // ướ
      {"\x02", "\x02"},                   // a control byte alone is the control, not Ẳ
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.viqr);
    EXPECT_EQ(Must(CHARSET_VIQR, CHARSET_UTF8, c.viqr), c.utf8);
  }
}

TEST(Viqr, DecodingTheEncodingOfAnyVisciiTextGivesItBack) {
  // An ASSERT inside a lambda leaves the lambda and not the test, so one bad text is reported and
  // the loops go on to the next.
  const auto check = [](const std::string& viscii) {
    const std::string viqr = Must(CHARSET_VISCII, CHARSET_VIQR, viscii);
    for (char c : viqr) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "VIQR is 7-bit";
    ASSERT_EQ(Must(CHARSET_VIQR, CHARSET_VISCII, viqr), viscii) << "VIQR: " << viqr;
  };
  // Every code after every letter, and after the escape key.
  std::vector<int> firsts = LetterCodes();
  // Adds the 52 ASCII letters and the backslash to the 134 others, making 187 first characters.
  // With 256 second bytes each, that is 47,872 pairs, enough to meet every escape that depends on
  // two neighbours.
  for (int c = 0; c < 0x80; ++c)
    if (!viet_grid::IsC0Capital(c) && c != '\n' && (std::isalpha(c) || c == '\\')) firsts.push_back(c);
  for (int a : firsts)
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(testing::Message() << std::hex << a << " " << b);
      check(Byte(a) + Byte(b));
    }
  // Random text, weighted towards the characters that can join: letters,
  // mark keys, the escape key, d and D.
  std::uint64_t state = 20240;
  // Pairs cannot show a letter with modifier, tone and a further key after it, or a run of
  // backslashes; the random texts reach such longer chains.
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    // One to twelve bytes, never empty.
    const int n = 1 + static_cast<int>(NextRandom(state) % 12);
    for (int i = 0; i < n; ++i) {
      // Four equally likely sources: any byte at all, one of eleven keys that can mark, stroke or
      // escape, one of fourteen letters that can take them, and a code of the upper half. Each
      // modulus equals the length of its string, so the closing NUL is never picked; it must be
      // changed together with the string.
      const std::uint64_t pick = NextRandom(state) % 4;
      s += pick == 0   ? static_cast<char>(NextRandom(state) % 256)
           : pick == 1 ? "'`?~.(^+dD\\"[NextRandom(state) % 11]
           : pick == 2 ? "aeiouyAEIOUYdD"[NextRandom(state) % 14]
                       : static_cast<char>(0x80 + NextRandom(state) % 128);
    }
    SCOPED_TRACE(testing::PrintToString(s));
    check(s);
  }
}

TEST(Viqr, BytesAboveAsciiAreNotVIQR) {
  // The two letters before the fault must already be in the output: a stop drops the offending
  // byte and what follows, not the text in front of it.
  const Result r = Convert(CHARSET_VIQR, CHARSET_UTF8, "ab\xE1" "c");
  EXPECT_FALSE(r.whole);
  EXPECT_EQ(r.out, "ab");
  EXPECT_EQ(r.why, "line 1, column 3: byte 0xE1 is not 7-bit ASCII, which VIQR is");
}

TEST(ViqrTyped, PlacesKeysTypedAfterTheSyllable) {
  struct Case {
    const char* typed;
    const char* utf8;
    const char* what;
  };
  // Keys act on the syllable as it stands when they arrive. For nguoi++` the first + puts a horn
  // on the o, the second gives the u one as well, and the grave then lands on the o, giving U+01B0
  // U+1EDD. A key with nowhere to go is text: in a'' the first quote makes U+00E1 and the second
  // stays.
  constexpr Case kCases[] = {
      {"hoa`", "h\xC3\xB2" "a", "two vowels, no final: the first"},
      {"hoan`", "ho\xC3\xA0n", "with a final consonant: the last"},
      {"nguoi++`", "ng\xC6\xB0\xE1\xBB\x9Di", "the second horn moves to the u"},
      {"quoc^'", "qu\xE1\xBB\x91" "c", "qu is the initial"},
      {"did", "\xC4\x91i", "the stroke key after the syllable"},
      {"Di D", "Di D", "a key with no syllable before it is itself"},
      {"DiD", "\xC4\x90i", "the stroke typed in capitals"},
      {"HOA`", "H\xC3\x92" "A", "capitals get capital forms"},
      {"a'' x?", "\xC3\xA1' x?", "a key that cannot land stays as typed"},
      {"hoa\\`", "hoa`", "the escape key"},
      {"Viet^. Nam", "Vi\xE1\xBB\x87t Nam", "two keys on one letter"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Must(CHARSET_VIQR_TYPED, CHARSET_UTF8, c.typed), c.utf8);
  }
}

// ---------------------------------------------------------------------------
// Bad input.

TEST(Utf8Input, RejectsInvalidUtf8NamingTheFault) {
  struct Case {
    const char* input;
    const char* out;  // converted before the fault
    const char* why;
  };
  // The value a sequence spells decides the message. C0 AF spells 0x2F, which fits in one byte, so
  // it is overlong; F0 82 82 AC spells 0x20AC, which needs three bytes and not four; F4 90 80 80
  // spells 0x110000, one past the last code point. A lead byte followed by too few continuation
  // bytes is cut short instead, whether a letter, a newline or the end of the input comes next.
  constexpr Case kCases[] = {
      {"ab\xC0\xAF", "ab", "line 1, column 3: invalid UTF-8: overlong form of U+002F"},
      {"\xE0\x80\xAF", "", "line 1, column 1: invalid UTF-8: overlong form of U+002F"},
      {"\xF0\x82\x82\xAC", "", "line 1, column 1: invalid UTF-8: overlong form of U+20AC"},
      {"x\xE1\xBA", "x", "line 1, column 2: invalid UTF-8: the character begun by byte 0xE1 is cut short"},
      {"\xE1\xBA" "a", "", "line 1, column 1: invalid UTF-8: the character begun by byte 0xE1 is cut short"},
      {"\xF0\x9F\x98\n", "", "line 1, column 1: invalid UTF-8: the character begun by byte 0xF0 is cut short"},
      {"\xED\xA0\x80", "", "line 1, column 1: invalid UTF-8: surrogate U+D800"},
      {"\xED\xBF\xBF", "", "line 1, column 1: invalid UTF-8: surrogate U+DFFF"},
      {"\xF4\x90\x80\x80", "", "line 1, column 1: invalid UTF-8: U+110000 is beyond U+10FFFF"},
      {"\xF7\xBF\xBF\xBF", "", "line 1, column 1: invalid UTF-8: U+1FFFFF is beyond U+10FFFF"},
      {"\x80", "", "line 1, column 1: invalid UTF-8: byte 0x80 cannot begin a character"},
      {"ok\n\xC3\xA1\xFF", "ok\n\xE1", "line 2, column 2: invalid UTF-8: byte 0xFF cannot begin a character"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Result r = Convert(CHARSET_UTF8, CHARSET_VISCII, c.input);
    EXPECT_FALSE(r.whole);
    // In the last row the output is compared as VISCII, so the two bytes of U+00E1 appear as the
    // one byte 0xE1. The same row shows the column starting afresh after a newline.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.why, c.why);
  }
  // The largest values of each length are fine.
  EXPECT_EQ(Must(CHARSET_UTF8, CHARSET_UTF8, "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"),
            "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF");
}

// A stop gives status 1 and the converted prefix; dropping or replacing gives status 0 and one
// line with the count and the first place. One unwritable character or one malformed sequence
// counts as one, however many bytes it has. U+0002 is dropped for VISCII because code 0x02 is a
// capital there. A replacement is written like any other text: a question mark after a becomes \?
// in VIQR, and U+00E1 becomes a'.
TEST(Command, StopsDropsOrReplacesWhatTheTargetCannotHold) {
  // The rows with marks fix the order of the steps. In e CC CC 82 the lone CC is dropped first, so
  // the circumflex meets the e and gives U+00EA. In ho, 0x80, a` the byte disappears and the grave
  // is placed on the whole syllable hoa. With -r * the star stands between a and the quote, so
  // nothing joins.
  ExpectCommands({
      {{"-f", "utf-8", "-t", "viscii"}, "x\xE2\x82\xACy\n", 1, "x",
       "vnrecode: line 1, column 2: U+20AC cannot be written in VISCII (use -c, -r CHAR or -t viscii//translit)\n"},
      {{"-f", "utf-8", "-t", "viscii", "-c"}, "x\xE2\x82\xACy\n\xE2\x82\xAC\n", 0, "xy\n\n",
       "vnrecode: 2 characters dropped, the first at line 1, column 2\n"},
      {{"-f", "utf-8", "-t", "viscii", "-r", "?"}, "x\xE2\x82\xACy\n", 0, "x?y\n",
       "vnrecode: 1 character replaced, the first at line 1, column 2\n"},
      {{"-c", "-f", "utf-8", "-t", "viscii"}, "\x02\n", 0, "\n",
       "vnrecode: 1 character dropped, the first at line 1, column 1\n"},
      {{"-f", "utf-8", "-t", "viqr", "-r", "?"}, "a\xE2\x82\xAC\n", 0, "a\\?\n",
       "vnrecode: 1 character replaced, the first at line 1, column 2\n"},
      {{"-f", "utf-8", "-t", "viqr", "-r", "\xC3\xA1"}, "\xE2\x82\xAC\n", 0, "a'\n",
       "vnrecode: 1 character replaced, the first at line 1, column 1\n"},
      {{"-f", "utf-8", "-t", "utf-8", "-r", "\xEF\xBF\xBD"}, "a\xC0\xAF" "b\n", 0, "a\xEF\xBF\xBD" "b\n",
       "vnrecode: 1 character replaced, the first at line 1, column 2\n"},
      {{"-f", "utf-8", "-t", "utf-8", "-c"}, "a\xE1\xBA\n", 0, "a\n",
       "vnrecode: 1 character dropped, the first at line 1, column 2\n"},
      {{"-f", "viqr", "-t", "viscii", "-c"}, "a\xE1" "b\n", 0, "ab\n",
       "vnrecode: 1 character dropped, the first at line 1, column 2\n"},
      // Dropped characters are gone before letters join: the marks on either
      // side of them meet; a replacement stands between them.
      {{"-f", "utf-8", "-t", "utf-8", "-c"}, "e\xCC\xCC\x82\n", 0, "\xC3\xAA\n",
       "vnrecode: 1 character dropped, the first at line 1, column 2\n"},
      {{"-f", "viqr", "-t", "utf-8", "-c"}, "a\x80'\n", 0, "\xC3\xA1\n",
       "vnrecode: 1 character dropped, the first at line 1, column 2\n"},
      {{"-f", "viqr-typed", "-t", "utf-8", "-c"}, "ho\x80" "a`\n", 0, "h\xC3\xB2" "a\n",
       "vnrecode: 1 character dropped, the first at line 1, column 3\n"},
      {{"-f", "viqr", "-t", "utf-8", "-r", "*"}, "a\x80'\n", 0, "a*'\n",
       "vnrecode: 1 character replaced, the first at line 1, column 2\n"},
      {{"-f", "utf-8", "-t", "viscii", "-c"}, "\xE2\x82\xAC\xFF\n", 0, "\n",
       "vnrecode: 2 characters dropped, the first at line 1, column 1\n"},
      {{"-f", "viscii", "-t", "utf-8"}, "", 0, "", ""},
      {{"-f", "viscii", "-t", "viqr"}, "no newline at the end", 0, "no newline at the end", ""},
  });
}

TEST(Command, ReportsAWriteError) {
  // Each input byte is a letter that takes two bytes in UTF-8, so 200,000 bytes are to be written,
  // far beyond a usual stdio buffer. The error therefore strikes while the conversion is still
  // running.
  std::string input(100000, '\xE1');
  // Opening /dev/full succeeds and every write to it fails with ENOSPC, which gives the exact
  // error text expected below.
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full";
  std::FILE* in = fmemopen(input.data(), input.size(), "r");
  std::string err;
  const int status = RecodeOnStreams(in, full, err);
  std::fclose(in);
  std::fclose(full);
  EXPECT_EQ(status, RECODE_FAILURE);
  EXPECT_EQ(err, "vnrecode: write error: No space left on device\n");
}

TEST(Command, ReportsAReadError) {
  std::FILE* in = std::fopen("/", "r");  // opens, but reading a directory fails
  if (!in) GTEST_SKIP() << "cannot open / as a stream";
  std::FILE* out = std::tmpfile();
  std::string err;
  const int status = RecodeOnStreams(in, out, err);
  std::fclose(in);
  std::fclose(out);
  EXPECT_EQ(status, RECODE_FAILURE);
  // The reason is the system's text for EISDIR. It must be reported as a failure of reading and
  // not be taken for the end of an empty input.
  EXPECT_EQ(err, "vnrecode: read error: Is a directory\n");
}

// ---------------------------------------------------------------------------
// Streaming: the text read in pieces, of any size, and faults.

TEST(Streaming, GivesTheSameBytesWherePiecesEnd) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;  // what the whole run writes
    const char* what;
  };
  // Each accented letter here is a base letter with one or two marks of two bytes each, so a small
  // piece can end inside a mark, between two marks, or between a letter and its marks.
  const std::string nfd = "Vie\xCC\xA3\xCC\x82t nu\xCC\x9Bo\xCC\x9B\xCC\x81" "c";  // Việt nước
  // The rows collect what a converter has to hold back when a piece ends: half a character, a
  // letter that may still take marks, a backslash, a typed syllable, the first bytes of a
  // byte-order mark. EF BB shows both ends of that rule: with more input it may become the mark,
  // but when the input ends there it is a character cut short, a stop by default and a drop under
  // -c.
  const Case kCases[] = {
      {{"-f", "utf-8", "-t", "viscii"}, nfd + "\n" + nfd, 0, "Vi\xAEt n\xDF\xBE" "c\nVi\xAEt n\xDF\xBE" "c",
       "a letter's marks on both sides of an edge"},
      {{"-f", "utf-8", "-t", "utf-8"}, "\xEF\xBB\xBF" "a\xCC\x81", 0, "\xC3\xA1", "a byte-order mark cut by an edge"},
      {{"-f", "utf-8", "-t", "utf-8"}, "\xEF\xBB", 1, "", "the start of a mark, then the end: cut short"},
      {{"-f", "utf-8", "-t", "utf-8", "-c"}, "\xEF\xBB", 0, "", "dropped"},
      {{"-f", "utf-8", "-t", "viscii", "-c"}, "e\xCC\xCC\x82\xE1\xBA", 0, "\xEA",
       "a dropped byte between a letter and its mark, a character cut short by the end"},
      {{"-f", "viqr", "-t", "utf-8"}, "ddu+o+`ng Vie^.t\\.", 0, "\xC4\x91\xC6\xB0\xE1\xBB\x9Dng Vi\xE1\xBB\x87t.",
       "a VIQR letter and its keys"},
      {{"-f", "viqr-typed", "-t", "utf-8"}, "nguoi++` khuyen^? \\d", 0,
       "ng\xC6\xB0\xE1\xBB\x9Di khuy\xE1\xBB\x83n d", "typed syllables"},
      {{"-f", "viqr-typed", "-t", "utf-8"}, std::string(30, 'a') + "'", 0, std::string(30, 'a') + "'",
       "a word longer than any syllable takes no key"},
      {{"-f", "viscii", "-t", "viqr"}, "add \xA4( \xE1(", 0, "ad\\d a^'( a'\\(", "escapes"},
      {{"-f", "utf-8", "-t", "viscii"}, "ab\nc\xCC\x81", 1, "ab\nc", "a stop: the same prefix"},
      {{"-f", "utf-8", "-t", "viscii//translit"}, "\xE2\x80\x9Cx\xE2\x80\x9D\xE2\x80\xA6", 0, "\"x\"...",
       "stand-ins"},
      {{"-f", "utf-8", "-t", "utf-8"}, "ab\x02\n\x05" "cd\x06", 0, "ab\x02\n\x05" "cd\x06",
       "controls whose VISCII codes hold capitals stay controls, at the end of a run too"},
      {{"-f", "utf-8", "-t", "utf-8", "--tones=new"}, "kho\xCC\x89" "e ho\xCC\x80" "a", 0,
       "kho\xE1\xBA\xBB ho\xC3\xA0", "syllables restyled across edges"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The uncut run is checked against the table first. The loop then compares each cut run with
    // it, so a wrong conversion and a wrong edge show up as different failures.
    const Outcome whole = Command(c.args, c.input);
    EXPECT_EQ(whole.status, c.status) << whole.err;
    EXPECT_EQ(whole.out, c.out);
    // Pieces of 1 put an edge between every two bytes. The other sizes let some characters through
    // whole while cutting others, and move the cuts along the text.
    for (std::size_t piece : {1, 2, 3, 4, 5, 7, 11}) {
      SCOPED_TRACE(testing::Message() << "pieces of " << piece);
      const Outcome cut = Command(c.args, c.input, piece);
      EXPECT_EQ(cut.status, whole.status);
      EXPECT_EQ(cut.out, whole.out);
      // Messages are compared too, so lines, columns and counts may not depend on where a piece
      // ended.
      EXPECT_EQ(cut.err, whole.err);
    }
  }
}

TEST(Command, TransliteratesWhatTheTargetLacksAndSkipsAByteOrderMark) {
  // A mark can also be replaced by nothing: u with U+0308 and a no-break space gives u and two
  // spaces, two characters transliterated. Of two byte-order marks in a row only the first is
  // skipped. When the input is VISCII, the same three bytes EF BB BF are three ordinary letters.
  ExpectCommands({
      // A line of a man page, with the typography that stops it without //translit.
      {{"-f", "utf-8", "-t", "viscii"}, "d\xC3\xB9ng \xE2\x80\x9C-h\xE2\x80\x9D\xE2\x80\xA6\n", 1, "d\xF9ng ",
       "vnrecode: line 1, column 6: U+201C cannot be written in VISCII (use -c, -r CHAR or -t viscii//translit)\n"},
      {{"-f", "utf-8", "-t", "viscii//translit"}, "d\xC3\xB9ng \xE2\x80\x9C-h\xE2\x80\x9D\xE2\x80\xA6\n", 0,
       "d\xF9ng \"-h\"...\n", "vnrecode: 3 characters transliterated, the first at line 1, column 6\n"},
      {{"-f", "utf-8", "-t", "viqr//TRANSLIT"}, "gar\xC3\xA7on \xE2\x80\x94 o\xE2\x80\x99\n", 0, "garcon -- o\\'\n",
       "vnrecode: 3 characters transliterated, the first at line 1, column 4\n"},
      {{"-f", "utf-8", "-t", "viscii//translit"}, "u\xCC\x88 \xC2\xA0\n", 0, "u  \n",
       "vnrecode: 2 characters transliterated, the first at line 1, column 2\n"},
      // What nothing stands for still stops, and the way out is -c or -r.
      {{"-f", "utf-8", "-t", "viscii//translit"}, "ok \xE2\x80\xA6 \xE4\xB8\xAD\n", 1, "ok ... ",
       "vnrecode: line 1, column 6: U+4E2D cannot be written in VISCII (use -c or -r CHAR)\n"
       "vnrecode: 1 character transliterated, the first at line 1, column 4\n"},
      {{"-f", "utf-8", "-t", "viscii//translit", "-c"}, "\xE4\xB8\xAD\xE2\x80\xA6\n", 0, "...\n",
       "vnrecode: 1 character transliterated, the first at line 1, column 2\n"
       "vnrecode: 1 character dropped, the first at line 1, column 1\n"},
      {{"-f", "utf-8", "-t", "viscii"}, "x\xC0\n", 1, "x",
       "vnrecode: line 1, column 2: invalid UTF-8: the character begun by byte 0xC0 is cut short (use -c or -r CHAR)\n"},
      {{"-f", "utf-8", "-t", "utf-8//translit"}, "\xE2\x80\x9C\n", 0, "\xE2\x80\x9C\n", ""},
      // The byte-order mark: skipped at the start of UTF-8, text anywhere else.
      {{"-f", "utf-8", "-t", "viscii"}, "\xEF\xBB\xBFok\n", 0, "ok\n", ""},
      {{"-f", "utf-8", "-t", "viscii"}, "ok\xEF\xBB\xBF\n", 1, "ok",
       "vnrecode: line 1, column 3: U+FEFF cannot be written in VISCII (use -c, -r CHAR or -t viscii//translit)\n"},
      {{"-f", "utf-8", "-t", "utf-8"}, "\xEF\xBB\xBF\xEF\xBB\xBF\n", 0, "\xEF\xBB\xBF\n", ""},
      {{"-f", "viscii", "-t", "utf-8"}, "\xEF\xBB\xBF", 0, "\xE1\xBB\x89\xE1\xBB\xAA\xC6\xAF", ""},
      {{"-f", "utf-8", "-t", "viscii//ignore"}, "", 2, "",
       "vnrecode: unknown suffix '//ignore' (//translit)\nTry 'vnrecode --help' for more information.\n"},
  });
}

TEST(Command, PlacesTonesInEitherStyleWhateverTheEncodings) {
  // Only three of the six words differ between the two texts. The tone of the second and the last
  // two sits on the same letter in both styles, so the expected count is 3 and not 6.
  const std::string old_utf8 = "H\xC3\xB2" "a b\xC3\xACnh, kh\xE1\xBB\x8F" "e, th\xC3\xBA" "y, qu\xC3\xA0, ho\xC3\xA0n\n";
  const std::string new_utf8 = "Ho\xC3\xA0 b\xC3\xACnh, kho\xE1\xBA\xBB, thu\xC3\xBD, qu\xC3\xA0, ho\xC3\xA0n\n";
  // A text already in the wanted style comes out unchanged and without a message, which the third
  // row shows. The column reported is where the syllable starts, not where its tone stands: Thoa
  // after x and a space is at column 3. Restyling comes after dropping, so h, U+00F2, FF, a is
  // still one syllable and its tone moves to the a.
  ExpectCommands({
      {{"-f", "utf-8", "-t", "utf-8", "--tones=new"}, old_utf8, 0, new_utf8,
       "vnrecode: 3 syllables given the new tone placement, the first at line 1, column 1\n"},
      {{"-f", "utf-8", "-t", "utf-8", "--tones", "old"}, new_utf8, 0, old_utf8,
       "vnrecode: 3 syllables given the old tone placement, the first at line 1, column 1\n"},
      {{"-f", "utf-8", "-t", "utf-8", "--tones=new"}, new_utf8, 0, new_utf8, ""},
      // Decomposed in, VISCII out; VIQR in and out; typed VIQR in.
      {{"-f", "utf-8", "-t", "viscii", "--tones=new"}, "x Tho\xCC\x89" "a\n", 0, "x Tho\xE4\n",
       "vnrecode: 1 syllable given the new tone placement, the first at line 1, column 3\n"},
      {{"-f", "viqr", "-t", "viqr", "--tones=new"}, "ho`a, HO`A, quy'\n", 0, "hoa`, HOA`, quy'\n",
       "vnrecode: 2 syllables given the new tone placement, the first at line 1, column 1\n"},
      {{"-f", "viqr-typed", "-t", "utf-8", "--tones=new"}, "a hoa` thuy'\n", 0,
       "a ho\xC3\xA0 thu\xC3\xBD\n", "vnrecode: 2 syllables given the new tone placement, the first at line 1, column 3\n"},
      {{"-f", "viscii", "-t", "utf-8", "--tones=new"}, "h\xF2" "a\n", 0, "ho\xC3\xA0\n",
       "vnrecode: 1 syllable given the new tone placement, the first at line 1, column 1\n"},
      // A stop writes the syllable before it, restyled; the count still comes.
      {{"-f", "utf-8", "-t", "viscii", "--tones=new"}, "h\xC3\xB2" "a\xE2\x82\xAC\n", 1, "ho\xE0",
       "vnrecode: line 1, column 4: U+20AC cannot be written in VISCII (use -c, -r CHAR or -t viscii//translit)\n"
       "vnrecode: 1 syllable given the new tone placement, the first at line 1, column 1\n"},
      // A dropped byte is as if it had never been there, inside a syllable too.
      {{"-f", "utf-8", "-t", "utf-8", "-c", "--tones=new"}, "h\xC3\xB2\xFF" "a\n", 0, "ho\xC3\xA0\n",
       "vnrecode: 1 character dropped, the first at line 1, column 3\n"
       "vnrecode: 1 syllable given the new tone placement, the first at line 1, column 1\n"},
      {{"-f", "utf-8", "-t", "utf-8", "--tones=newer"}, "", 2, "",
       "vnrecode: unknown tone placement 'newer' (old, new)\nTry 'vnrecode --help' for more information.\n"},
  });
}

// The command as a process of its own: limits and standard output that
// fails, with what reached standard output checked to the byte.
TEST(Faults, NothingConvertedIsLostAndEveryFailureIsOneLine) {
  // The middle line alone is larger than the 40,000,000 bytes of address space given to the child,
  // so a command that gathered a whole line before converting it could not finish.
  const std::string longLine = "line one\n" + std::string(50'000'000, 'a') + "\nline three\n";
  const std::string prefix = std::string(300'000, 'x') + "\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // The cases point at the two long texts instead of holding copies, so both have to outlive
    // kCases.
    const std::string* input;
    std::string tail;                // appended to the input
    support::Output output;
    // Zero means no limit is set.
    rlim_t addressSpace;
    int status;
    const std::string* out;          // nullptr: nothing is read back
    std::string outTail;
    const char* err;
  };
  // In the stop case the fault comes after 300,001 bytes and two more letters. All of them must
  // reach standard output although the status is 1, so output still buffered at a stop has to be
  // written before the command ends. In the last two cases there is nothing to read back and the
  // message alone is compared.
  const Case kCases[] = {
      {"a line of 50 MB in 40 MB of address space", {"-f", "utf-8", "-t", "viscii"}, &longLine, "",
       support::Output::FILE, 40'000'000, 0, &longLine, "", ""},
      {"the same through VIQR", {"-f", "viqr", "-t", "utf-8"}, &longLine, "", support::Output::FILE, 40'000'000, 0,
       &longLine, "", ""},
      {"a stop after 300 kB", {"-f", "utf-8", "-t", "viscii"}, &prefix, "ab\xE2\x82\xAC" "cd\n", support::Output::FILE,
       0, 1, &prefix, "ab",
       "vnrecode: line 2, column 3: U+20AC cannot be written in VISCII (use -c, -r CHAR or -t viscii//translit)\n"},
      {"standard output full", {"-f", "viscii", "-t", "utf-8"}, &prefix, "", support::Output::DEV_FULL, 0, 1, nullptr,
       "", "vnrecode: write error: No space left on device\n"},
      {"standard output closed", {"-f", "viscii", "-t", "utf-8"}, &prefix, "", support::Output::CLOSED, 0, 1, nullptr,
       "", "vnrecode: write error: Bad file descriptor\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    if (kUnderAsan && c.addressSpace != 0) continue;  // the limit cases run in the plain build
    support::ChildSpec job;
    job.program = VNRECODE_BINARY;
    job.args = c.args;
    job.input = support::Input::BYTES;
    job.bytes = *c.input + c.tail;
    job.output = c.output;
    job.addressSpace = c.addressSpace;
    const support::ChildResult got = support::RunChild(job);
    EXPECT_EQ(got.StatusOr128(), c.status);
    EXPECT_EQ(got.err, c.err);
    // The size is compared first, as a number that reads well in a failure. The contents are then
    // compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts, up to 50 MB each.
    if (c.out) {
      EXPECT_EQ(got.out.size(), c.out->size() + c.outTail.size());
      EXPECT_TRUE(got.out == *c.out + c.outTail) << "standard output is not the converted prefix";
    }
  }
}

// ---------------------------------------------------------------------------
// The command line.

TEST(ParseArgs, AcceptsGetoptStyleOptions) {
  struct Case {
    std::vector<std::string> args;
    Charset from, to;
    Policy policy;
    char32_t replacement;
  };
  // The rows cover the spellings allowed: a value attached to its letter or in the next argument,
  // a long option with = or a space, names in either case and UTF8 without its hyphen. In -cf the
  // flag c comes first and f takes the next argument as its value. A closing -- is accepted with
  // nothing after it.
  const Case kCases[] = {
      {{"-f", "utf-8", "-t", "viscii"}, CHARSET_UTF8, CHARSET_VISCII, POLICY_STOP, '?'},
      {{"-fVISCII", "-tUTF8"}, CHARSET_VISCII, CHARSET_UTF8, POLICY_STOP, '?'},
      {{"--from=viqr", "--to", "utf-8"}, CHARSET_VIQR, CHARSET_UTF8, POLICY_STOP, '?'},
      {{"-cf", "viqr-typed", "-t", "viqr"}, CHARSET_VIQR_TYPED, CHARSET_VIQR, POLICY_DROP, '?'},
      {{"-f", "utf-8", "-t", "viscii", "-r", "*"}, CHARSET_UTF8, CHARSET_VISCII, POLICY_REPLACE, '*'},
      {{"-f", "viscii", "-t", "utf-8", "-r\xEF\xBF\xBD"}, CHARSET_VISCII, CHARSET_UTF8, POLICY_REPLACE, 0xFFFD},
      {{"-f", "viscii", "-t", "viscii", "--"}, CHARSET_VISCII, CHARSET_VISCII, POLICY_STOP, '?'},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The table is const and argv needs writable strings, so each case works on a copy.
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "vnrecode");
    std::vector<char*> argv = ArgvOf(args);
    Settings s;
    Action action;
    // ParseArgs returns the text of the complaint, so an empty string means the command line was
    // accepted.
    EXPECT_EQ(ParseArgs(static_cast<int>(args.size()), argv.data(), s, action), "");
    EXPECT_EQ(action, ACTION_RUN);
    EXPECT_EQ(s.from, c.from);
    EXPECT_EQ(s.to, c.to);
    EXPECT_EQ(s.policy, c.policy);
    // Without the replace policy the replacement has no part in the run; the question mark in
    // those rows merely fills the field.
    if (c.policy == POLICY_REPLACE) {
      EXPECT_EQ(s.replacement, c.replacement);
    }
  }
}

TEST(Command, RefusesBadCommandLinesWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The limit on -r counts characters, not bytes: U+20AC has three bytes and passes as one
  // character, then is refused because VISCII cannot hold it. Finding that out here spares the
  // user a failure halfway through the text.
  const Case kCases[] = {
      {{}, "both -f FROM and -t TO are needed"},
      {{"-f", "utf-8"}, "both -f FROM and -t TO are needed"},
      {{"-f", "latin1", "-t", "utf-8"}, "unknown encoding 'latin1' (viscii, utf-8, viqr, viqr-typed)"},
      {{"-f", "utf-8", "-t", "viqr-typed"}, "viqr-typed is read only; write viqr"},
      {{"-f", "utf-8", "-t"}, "option '-t' needs a value"},
      {{"--from"}, "option '--from' needs a value"},
      {{"-x"}, "unknown option '-x'"},
      {{"--fro=viqr"}, "unknown option '--fro=viqr'"},
      {{"-f", "utf-8", "-t", "viscii", "words.txt"}, "unexpected argument 'words.txt': vnrecode reads standard input only"},
      {{"-f", "utf-8", "-t", "viscii", "-c", "-r", "?"}, "-c and -r exclude each other"},
      {{"-f", "utf-8", "-t", "viscii", "-r", "ab"}, "-r takes exactly one character, not 'ab'"},
      {{"-f", "utf-8", "-t", "viscii", "-r", ""}, "-r takes exactly one character, not ''"},
      {{"-f", "utf-8", "-t", "viscii", "-r", "\xE2\x82\xAC"}, "the replacement '\xE2\x82\xAC' cannot be written in VISCII"},
      {{"-f", "utf-8", "-t", "viqr", "-r", "\xC3\xA4"}, "the replacement '\xC3\xA4' cannot be written in VIQR"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The input is text that would convert without trouble, so the empty output expected below
    // shows that the command line is judged before anything is converted.
    const Outcome r = Command(c.args, "abc\n");
    EXPECT_EQ(r.status, RECODE_USAGE);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("vnrecode: ") + c.message + "\nTry 'vnrecode --help' for more information.\n");
  }
}

TEST(Command, HelpAndVersionGoToStandardOutput) {
  // The unknown -x after --help must not matter: the help is shown with status 0 and nothing goes
  // to standard error.
  const Outcome help = Command({"--help", "-x"}, "");
  EXPECT_EQ(help.status, RECODE_OK);
  // rfind from position 0 can match only at the very start, so this tests a prefix and leaves the
  // rest of the help free to change. The version line is tested the same way, which keeps the
  // number out of the test.
  EXPECT_EQ(help.out.rfind("Usage: vnrecode -f FROM -t TO [-c | -r CHAR] [--tones=old|new]\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  const Outcome version = Command({"--version"}, "");
  EXPECT_EQ(version.status, RECODE_OK);
  EXPECT_EQ(version.out.rfind("vnrecode (TALVEK) ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.back(), '\n');
}

// ---------------------------------------------------------------------------
// The shipped sample.

#if TALVEK_HAVE_ICU
TEST(Sample, AgreesWithIconvBothWays) {
  if (!HaveIconvViscii()) GTEST_SKIP() << "iconv has no VISCII";
  // The sample ships with the project: a missing one is a failure.
  const std::string viscii = support::ReadFile(TALVEK_EXAMPLES_DIR "/words.viscii");
  // An empty text would make every comparison below hold without testing anything.
  ASSERT_FALSE(viscii.empty());
  std::string utf8;
  ASSERT_TRUE(Iconv("VISCII", "UTF-8", viscii, utf8));
  // iconv is an implementation of its own, so agreement in both directions checks the tables
  // against something other than the library's own code. The last two lines go beyond it: the
  // sample must also survive decomposition, and a detour through VIQR.
  EXPECT_EQ(Must(CHARSET_VISCII, CHARSET_UTF8, viscii), utf8);
  EXPECT_EQ(Must(CHARSET_UTF8, CHARSET_VISCII, utf8), viscii);
  EXPECT_EQ(Must(CHARSET_UTF8, CHARSET_VISCII, Normalize(utf8, false)), viscii) << "from NFD";
  EXPECT_EQ(Must(CHARSET_VIQR, CHARSET_VISCII, Must(CHARSET_VISCII, CHARSET_VIQR, viscii)), viscii);
}
#endif  // TALVEK_HAVE_ICU

// ---------------------------------------------------------------------------
// The UTF-8 pipeline: decomposed UTF-8 words through vnrecode, talvek and
// vnrecode again come out in the order talvek gives their VISCII form.

#if TALVEK_HAVE_ICU
namespace {

// Puts the lines in plain byte order, so two texts compare equal when they hold the same lines the
// same number of times, whatever their order. A lost or doubled line shows up even if an equal one
// remains.
std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines = support::SplitLines(text);
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

TEST(Pipeline, SortsUtf8WordsAsTalvekSortsTheirVisciiForm) {
  const std::string viscii = support::ReadFile(TALVEK_EXAMPLES_DIR "/words.viscii");
  ASSERT_FALSE(viscii.empty()) << "the sample ships with the project";
  // Decomposed on purpose: the first stage then has to join the marks again before talvek sees a
  // single VISCII letter.
  const std::string words = Normalize(Must(CHARSET_VISCII, CHARSET_UTF8, viscii), false);
  for (const char* order : {"/I", "/R"}) {
    SCOPED_TRACE(order);
    // vnrecode -f utf-8 -t viscii < words.txt | talvek /Q ORDER | vnrecode -f viscii -t utf-8 > sorted.txt
    const struct {
      // The stages differ in how each gets its input and gives its output, so talvek runs between
      // two pipes as it would in a shell.
      const char* program;
      std::vector<std::string> args;
      support::Input input;
      support::Output output;
    } stages[] = {
        {VNRECODE_BINARY, {"-f", "utf-8", "-t", "viscii"}, support::Input::BYTES, support::Output::PIPE},
        {TALVEK_BINARY, {"/Q", order}, support::Input::PIPE, support::Output::PIPE},
        {VNRECODE_BINARY, {"-f", "viscii", "-t", "utf-8"}, support::Input::PIPE, support::Output::FILE},
    };
    // Carries the text along: each stage runs to its end before the next starts, and its output
    // replaces the text as the input of the next.
    std::string piped = words;
    for (const auto& stage : stages) {
      support::ChildSpec job;
      job.program = stage.program;
      job.args = stage.args;
      job.input = stage.input;
      job.bytes = piped;
      job.output = stage.output;
      const support::ChildResult got = support::RunChild(job);
      // An ASSERT, since after a failed stage the following ones would sort or convert a partial
      // text and bury the first fault under others.
      ASSERT_EQ(got.exitStatus, 0) << stage.program << ": " << got.err;
      piped = got.out;
    }
    // talvek /Q ORDER < words.viscii > sorted.viscii
    support::ChildSpec direct;
    // The reference run gives talvek the VISCII sample directly, with the same options but from a
    // file and into a file, so neither vnrecode nor a pipe takes part in it.
    direct.program = TALVEK_BINARY;
    direct.args = {"/Q", order};
    direct.input = support::Input::PATH;
    direct.inputPath = TALVEK_EXAMPLES_DIR "/words.viscii";
    direct.output = support::Output::FILE;
    const support::ChildResult sorted = support::RunChild(direct);
    ASSERT_EQ(sorted.exitStatus, 0) << sorted.err;
    const std::string sorted_viscii = sorted.out;
    // The pipeline is compared with this result, so it is checked first. Keeping every line is not
    // enough either: a program that copied its input would pass, which the next check rules out.
    EXPECT_EQ(SortedLines(sorted_viscii), SortedLines(viscii)) << "talvek keeps every line";
    EXPECT_NE(sorted_viscii, viscii) << "the sample is not in order to begin with";
    // Byte for byte, and so for the order as well: converting the directly sorted VISCII must give
    // exactly what left the third stage.
    EXPECT_EQ(piped, Must(CHARSET_VISCII, CHARSET_UTF8, sorted_viscii));
  }
}
#endif  // TALVEK_HAVE_ICU

// The two shipped samples are one text: examples/words.txt is the UTF-8 of
// examples/words.viscii.
TEST(Sample, TheUtf8SampleIsTheVisciiSampleConverted) {
  std::string viscii, utf8;
  // TryReadFile reports a missing file through its result, and the ASSERT ends the test there, so
  // two absent samples cannot pass as two equal empty texts.
  ASSERT_TRUE(support::TryReadFile(TALVEK_EXAMPLES_DIR "/words.viscii", viscii)) << "examples/words.viscii ships";
  ASSERT_TRUE(support::TryReadFile(TALVEK_EXAMPLES_DIR "/words.txt", utf8)) << "examples/words.txt ships";
  // Needs neither ICU nor iconv, so it runs in builds where the other sample tests are left out or
  // skipped. Whoever edits one sample has to convert it again into the other.
  EXPECT_EQ(Must(CHARSET_VISCII, CHARSET_UTF8, viscii), utf8);
}
