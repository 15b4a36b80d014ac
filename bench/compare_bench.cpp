// Micro-benchmarks of the comparison that the sort runs in its inner loop,
// side by side with strcmp and ICU's collator on the same pairs.
//
// The words are written here in UTF-8 and converted once at start-up: to
// VISCII with iconv for the library, to UTF-16 with ICU for ucol_strcoll.
// Every benchmark reports items (one item = one comparison) so that the
// figures read as nanoseconds per comparison.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sort/key.h"
#include "sort/options.h"
#include "sort/run.h"
#include "viet/chars.h"
#include "viet/compare.h"
#include "viet/internal/compare.h"
#include "viet/sortkey.h"

#ifdef TALVEK_BENCH_ICU
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#endif

namespace {

// Common Vietnamese syllables and a few words, in no particular order.
const char* const kWords[] = {
    "và",    "của",   "có",    "là",    "không", "người", "được",  "một",   "những", "trong",
    "cho",   "này",   "với",   "các",   "đã",    "ra",    "khi",   "đến",   "nhiều", "thì",
    "năm",   "nói",   "làm",   "như",   "từ",    "về",    "sẽ",    "ở",     "cũng",  "phải",
    "nhà",   "nước",  "thế",   "giới",  "học",   "sinh",  "việc",  "chúng", "tôi",   "anh",
    "em",    "chị",   "ông",   "bà",    "cháu",  "con",   "mẹ",    "cha",   "bạn",   "thầy",
    "cô",    "trường", "lớp",  "sách",  "vở",    "bút",   "giấy",  "mực",   "bảng",  "phấn",
    "ngày",  "tháng", "giờ",   "phút",  "giây",  "sáng",  "trưa",  "chiều", "tối",   "đêm",
    "xuân",  "hạ",    "thu",   "đông",  "mưa",   "nắng",  "gió",   "bão",   "sông",  "núi",
    "biển",  "rừng",  "đồng",  "ruộng", "lúa",   "gạo",   "cơm",   "phở",   "bánh",  "chè",
    "nguyễn", "trần", "lê",    "phạm",  "hoàng", "huỳnh", "phan",  "vũ",    "võ",    "đặng",
    "bùi",   "đỗ",    "hồ",    "ngô",   "dương", "lý",    "tuyết", "chuyện", "hoà",  "hòa",
    "quyển", "nghiêng", "khuya", "ướt", "ướp",   "oai",   "uyên",  "ươn",   "yêu",   "ăn",
};
constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];

// The six tones of ba, the pairs that always reach the syllable level.
const char* const kTones[] = {"ba", "bá", "bà", "bả", "bã", "bạ"};

// Ends the process when the converter is not available or a character has no VISCII code, so
// callers can take the result as complete.
std::string ToViscii(const std::string& utf8) {
  iconv_t cd = iconv_open("VISCII", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::perror("iconv_open VISCII");
    std::exit(1);
  }
  // VISCII spends one byte on a character and UTF-8 at least one, so the output cannot outgrow the
  // input. For "bà" the input is 3 bytes and the buffer 4; iconv writes 2 and leaves outLeft at 2,
  // and the resize below cuts the string to 2.
  std::string out(utf8.size() + 1, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* o = out.data();
  std::size_t outLeft = out.size();
  if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
    std::fprintf(stderr, "not VISCII: %s\n", utf8.c_str());
    std::exit(1);
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// One pair of words in each encoding that some benchmark reads. The conversions are done when the
// pair is made, so none of them falls into a timed loop.
struct Pair {
  std::string utf8a, utf8b;
  std::string va, vb;  // VISCII
#ifdef TALVEK_BENCH_ICU
  std::u16string wa, wb;
#endif
};

std::u16string ToUtf16(const std::string& utf8) {
#ifdef TALVEK_BENCH_ICU
  // A UTF-8 text never needs more UTF-16 units than it has bytes, so this size is enough, with one
  // unit over for the terminator; length then gives the units written.
  std::u16string out(utf8.size() + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()), &length,
                utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  out.resize(static_cast<std::size_t>(length));
  return out;
#else
  (void)utf8;
  return {};
#endif
}

Pair MakePair(const std::string& a, const std::string& b) {
  Pair p;
  p.utf8a = a;
  p.utf8b = b;
  p.va = ToViscii(a);
  p.vb = ToViscii(b);
#ifdef TALVEK_BENCH_ICU
  p.wa = ToUtf16(a);
  p.wb = ToUtf16(b);
#endif
  return p;
}

// The caller's state alone decides the sequence, so a fixed seed gives the same words on each run
// and each machine.
std::uint64_t NextRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Capitalises the first letter of a UTF-8 word through VISCII and back.
std::string Capitalised(const std::string& utf8);

// Draws until 1024 pairs of different words are kept. BM_SortKeyMemcmp may still time fewer, since
// it drops pairs without a key.
std::vector<Pair> RandomPairs(bool capitals) {
  std::vector<Pair> pairs;
  std::uint64_t state = 8;
  while (pairs.size() < 1024) {
    std::string a = kWords[NextRandom(state) % kWordCount];
    std::string b = kWords[NextRandom(state) % kWordCount];
    // Equal words are drawn again, so no comparison runs to the end of both texts and finds them
    // the same.
    if (a == b) continue;
    // Without capitals the && stops before NextRandom, so no number is used up here. The sets with
    // and without capitals therefore drift apart after the first pair and are not the same words
    // in two spellings.
    if (capitals && NextRandom(state) % 2 == 0) a = Capitalised(a);
    if (capitals && NextRandom(state) % 2 == 0) b = Capitalised(b);
    pairs.push_back(MakePair(a, b));
  }
  return pairs;
}

// The pairs whose first difference is not between two vowels, so that the
// comparison never leaves the plain path.
std::vector<Pair> PlainPairs() {
  // Starts from the same seed as Random(), so this is a subset of those pairs and the two figures
  // can be compared.
  std::vector<Pair> pairs;
  for (Pair& p : RandomPairs(false)) {
    std::size_t i = 0;
    while (p.va[i] != 0 && p.va[i] == p.vb[i]) ++i;
    // The scan above stops at the first difference or at the terminating 0, which a std::string
    // yields at index size(). "cha" and "chè" differ first at index 2, a vowel against a vowel,
    // and are dropped; "cha" and "con" differ at index 1, h against o, and stay.
    if (VnCharClass(p.va[i]) == CLASS_VOWEL && VnCharClass(p.vb[i]) == CLASS_VOWEL) continue;
    pairs.push_back(std::move(p));
  }
  return pairs;
}

// Six tones against six without the equal ones give 30 ordered pairs, so each two tones are
// compared in both directions.
std::vector<Pair> TonePairs() {
  std::vector<Pair> pairs;
  for (const char* a : kTones)
    for (const char* b : kTones)
      if (std::strcmp(a, b) != 0) pairs.push_back(MakePair(a, b));
  return pairs;
}

// Two lines that share a 200-character prefix and differ in one tone.
std::vector<Pair> LongPrefixPairs() {
  // The length is counted in UTF-8 bytes. The phrase takes 17 of them, so the loop stops after
  // twelve copies at 204, which come to 156 bytes in VISCII.
  std::string prefix;
  while (prefix.size() < 200) prefix += "người ta nói ";
  std::vector<Pair> pairs;
  for (const char* a : kTones)
    for (const char* b : kTones)
      if (std::strcmp(a, b) != 0) pairs.push_back(MakePair(prefix + a, prefix + b));
  return pairs;
}

// Goes through VISCII because there a letter with its marks is one byte, so changing v[0] changes
// the whole letter, even for a word that begins with đ or ướ.
std::string Capitalised(const std::string& utf8) {
  std::string v = ToViscii(utf8);
  v[0] = static_cast<char>(VnToUpper(v[0]));
  iconv_t cd = iconv_open("UTF-8", "VISCII");
  // Four bytes for each character is the most UTF-8 can need; the surplus is cut off after the
  // conversion.
  std::string out(v.size() * 4 + 1, '\0');
  char* in = v.data();
  std::size_t inLeft = v.size();
  char* o = out.data();
  std::size_t outLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// Like the four functions below, builds its set on the first call and then returns the same one.
// The library may call a benchmark several times to settle the iteration count, and the set is not
// built anew for that.
const std::vector<Pair>& Random() {
  static const std::vector<Pair> pairs = RandomPairs(false);
  return pairs;
}
const std::vector<Pair>& RandomCapitals() {
  static const std::vector<Pair> pairs = RandomPairs(true);
  return pairs;
}
const std::vector<Pair>& Plain() {
  static const std::vector<Pair> pairs = PlainPairs();
  return pairs;
}
const std::vector<Pair>& Tones() {
  static const std::vector<Pair> pairs = TonePairs();
  return pairs;
}
const std::vector<Pair>& LongPrefix() {
  static const std::vector<Pair> pairs = LongPrefixPairs();
  return pairs;
}

using PairSet = const std::vector<Pair>& (*)();

// One iteration is one comparison, going round the set. The set must not be empty, as pairs[0] is
// read before any check, and the wrap is a test rather than a modulo, which keeps a division out
// of the timed loop.
template <typename Compare>
void OverPairs(benchmark::State& state, const std::vector<Pair>& pairs, Compare compare) {
  std::size_t i = 0;
  for (auto _ : state) {
    const Pair& p = pairs[i];
    benchmark::DoNotOptimize(compare(p));
    if (++i == pairs.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// set() is called before OverPairs begins its loop, so building the pairs on first use is not
// timed.
void BM_VnCompare(benchmark::State& state, PairSet set, unsigned caseMode, int compound) {
  OverPairs(state, set(), [&](const Pair& p) {
    return VnCompare(p.va.c_str(), p.vb.c_str(), caseMode, compound);
  });
}

// The same comparisons on texts made ready once, as the sort makes them.
void BM_ComparePrepared(benchmark::State& state, PairSet set, unsigned caseMode, int compound) {
  using viet_compare::PrepareText;
  // Preparation happens here, before the timing. The strings handed to PrepareText belong to the
  // static set and so outlive these texts.
  std::vector<std::pair<viet_compare::PreparedText, viet_compare::PreparedText>> texts;
  for (const Pair& p : set()) texts.emplace_back(PrepareText(p.va.c_str()), PrepareText(p.vb.c_str()));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(viet_compare::ComparePrepared(texts[i].first, texts[i].second, caseMode, compound));
    if (++i == texts.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Sort keys (VnSortKey): making one for each word, and comparing two made
// beforehand, as the sort ranks its lines by them.
void BM_VnSortKey(benchmark::State& state, PairSet set) {
  // VnSortKey is told no size, so this must hold the key of the longest text in the sets used,
  // about 158 bytes of VISCII in LongPrefix.
  std::vector<std::uint8_t> key(1024);
  const std::vector<Pair>& pairs = set();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VnSortKey(pairs[i].va.c_str(), 0, key.data()));
    // DoNotOptimize covers only the returned value; this makes the compiler treat the bytes
    // written to key as read, so that the writes cannot be dropped.
    benchmark::ClobberMemory();
    if (++i == pairs.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_SortKeyMemcmp(benchmark::State& state, PairSet set) {
  std::vector<std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>>> keys;
  for (const Pair& p : set()) {
    std::vector<std::uint8_t> a(VnSortKeyBound(p.va.size(), 0));
    std::vector<std::uint8_t> b(VnSortKeyBound(p.vb.size(), 0));
    const std::size_t na = VnSortKey(p.va.c_str(), 0, a.data());
    const std::size_t nb = VnSortKey(p.vb.c_str(), 0, b.data());
    // VN_NO_SORT_KEY is a marker and not a length, so it must be tested before the resizes below
    // use na and nb.
    if (na == VN_NO_SORT_KEY || nb == VN_NO_SORT_KEY) continue;
    a.resize(na);
    b.resize(nb);
    keys.emplace_back(std::move(a), std::move(b));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [a, b] = keys[i];
    const int c = std::memcmp(a.data(), b.data(), a.size() < b.size() ? a.size() : b.size());
    // When the common part is equal the lengths decide: sizes 3 and 5 give 0 - 1 = -1, equal sizes
    // give 0.
    benchmark::DoNotOptimize(c != 0 ? c : (a.size() > b.size()) - (a.size() < b.size()));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_Strcmp(benchmark::State& state, PairSet set) {
  OverPairs(state, set(), [](const Pair& p) { return std::strcmp(p.va.c_str(), p.vb.c_str()); });
}

void BM_StrcmpUtf8(benchmark::State& state, PairSet set) {
  OverPairs(state, set(), [](const Pair& p) { return std::strcmp(p.utf8a.c_str(), p.utf8b.c_str()); });
}

// The set is passed as a function and not as its pairs, so a set that the filter leaves out is
// never built.
BENCHMARK_CAPTURE(BM_VnCompare, random, Random, 0u, 0);
BENCHMARK_CAPTURE(BM_VnCompare, plain_path, Plain, 0u, 0);
BENCHMARK_CAPTURE(BM_VnCompare, syllable_tones, Tones, 0u, 0);
BENCHMARK_CAPTURE(BM_VnCompare, fold_I, RandomCapitals, 3u, 0);
// Runs on the same pairs as the random line above, so the difference between the two is the cost
// of compound alone.
BENCHMARK_CAPTURE(BM_VnCompare, compound_C, Random, 0u, 1);
BENCHMARK_CAPTURE(BM_VnCompare, long_prefix_tone, LongPrefix, 0u, 0);
// These three use the sets and modes of their BM_VnCompare namesakes; the gap between them shows
// what preparing the texts costs.
BENCHMARK_CAPTURE(BM_ComparePrepared, random, Random, 0u, 0);
BENCHMARK_CAPTURE(BM_ComparePrepared, syllable_tones, Tones, 0u, 0);
BENCHMARK_CAPTURE(BM_ComparePrepared, long_prefix_tone, LongPrefix, 0u, 0);
BENCHMARK_CAPTURE(BM_VnSortKey, random, Random);
BENCHMARK_CAPTURE(BM_VnSortKey, long_prefix_tone, LongPrefix);
BENCHMARK_CAPTURE(BM_SortKeyMemcmp, random, Random);
BENCHMARK_CAPTURE(BM_SortKeyMemcmp, syllable_tones, Tones);
BENCHMARK_CAPTURE(BM_SortKeyMemcmp, long_prefix_tone, LongPrefix);
BENCHMARK_CAPTURE(BM_Strcmp, random, Random);
BENCHMARK_CAPTURE(BM_Strcmp, plain_path, Plain);
BENCHMARK_CAPTURE(BM_Strcmp, syllable_tones, Tones);
BENCHMARK_CAPTURE(BM_Strcmp, long_prefix_tone, LongPrefix);
BENCHMARK_CAPTURE(BM_StrcmpUtf8, random, Random);

#ifdef TALVEK_BENCH_ICU
// The caller owns the collator and must pass it to ucol_close. ICU's warning codes do not count as
// failures in U_FAILURE, so only a real error ends the process.
UCollator* Collator(const char* locale) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = ucol_open(locale, &status);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "ucol_open %s: %s\n", locale, u_errorName(status));
    std::exit(1);
  }
  return c;
}

// The collator is opened before the loop and closed after it, so only ucol_strcoll is timed, on
// UTF-16 made beforehand.
void BM_UcolStrcoll(benchmark::State& state, PairSet set, const char* locale) {
  UCollator* c = Collator(locale);
  OverPairs(state, set(), [&](const Pair& p) {
    return ucol_strcoll(c, reinterpret_cast<const UChar*>(p.wa.data()), static_cast<int32_t>(p.wa.size()),
                        reinterpret_cast<const UChar*>(p.wb.data()), static_cast<int32_t>(p.wb.size()));
  });
  ucol_close(c);
}

void BM_UcolStrcollUTF8(benchmark::State& state, PairSet set, const char* locale) {
  UCollator* c = Collator(locale);
  OverPairs(state, set(), [&](const Pair& p) {
    // Must be set to U_ZERO_ERROR before each call, because an ICU function given a status that
    // already holds an error returns without doing its work.
    UErrorCode status = U_ZERO_ERROR;
    return ucol_strcollUTF8(c, p.utf8a.data(), static_cast<int32_t>(p.utf8a.size()), p.utf8b.data(),
                            static_cast<int32_t>(p.utf8b.size()), &status);
  });
  ucol_close(c);
}

BENCHMARK_CAPTURE(BM_UcolStrcoll, random, Random, "vi");
BENCHMARK_CAPTURE(BM_UcolStrcoll, random_traditional, Random, "vi@collation=traditional");
BENCHMARK_CAPTURE(BM_UcolStrcoll, syllable_tones, Tones, "vi");
BENCHMARK_CAPTURE(BM_UcolStrcoll, long_prefix_tone, LongPrefix, "vi");
BENCHMARK_CAPTURE(BM_UcolStrcollUTF8, random, Random, "vi");
BENCHMARK_CAPTURE(BM_UcolStrcollUTF8, syllable_tones, Tones, "vi");
#endif

// KeyStart on lines of several words, under three settings of the options.
void BM_KeyStart(benchmark::State& state, int column, int wordOffset) {
  // The seed is fixed, so the 256 lines of six words are the same under each setting and only the
  // options differ.
  std::vector<std::string> lines;
  std::uint64_t seed = 3;
  for (int i = 0; i < 256; ++i) {
    std::string line;
    for (int k = 0; k < 6; ++k) line += (k ? " " : "") + std::string(kWords[NextRandom(seed) % kWordCount]);
    lines.push_back(ToViscii(line));
  }
  // KeyStart takes only the line, so the setting goes in through these globals. They are put back
  // to 0 after the loop, since the benchmarks share one process.
  gKeyColumn = static_cast<std::int16_t>(column);
  gWordOffset = static_cast<std::int16_t>(wordOffset);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(KeyStart(lines[i].c_str()));
    if (++i == lines.size()) i = 0;
  }
  gKeyColumn = 0;
  gWordOffset = 0;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK_CAPTURE(BM_KeyStart, default, 0, 0);
BENCHMARK_CAPTURE(BM_KeyStart, word_plus3, 0, 3);
BENCHMARK_CAPTURE(BM_KeyStart, column10_word_minus1, 9, -1);

// The whole run in-process on 5999 lines of three words (one pass: reading,
// the comb sort, writing), progress off, output to /dev/null: the comb
// sort's share of a run without the process start-up.
void BM_SortRun5999(benchmark::State& state, int caseMode, int compound) {
  std::string text;
  std::uint64_t seed = 21;
  for (int i = 0; i < 5999; ++i) {
    std::string line;
    for (int k = 0; k < 3; ++k) line += (k ? " " : "") + std::string(kWords[NextRandom(seed) % kWordCount]);
    text += ToViscii(line) + "\n";
  }
  // A file in memory can be rewound for each iteration, which a pipe could not.
  const int input = memfd_create("bench-input", MFD_CLOEXEC);
  const int output = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // A short write counts as a failure too: the run must see all 5999 lines, or the item count at
  // the end would be wrong.
  if (input < 0 || output < 0 || write(input, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    state.SkipWithError("cannot set up the input");
    return;
  }
  gProgress = 0;
  gCaseMode = static_cast<std::int16_t>(caseMode);
  gCompound = static_cast<std::int16_t>(compound);
  gKeyColumn = 0;
  gWordOffset = 0;
  RunSetup setup;
  setup.input = input;
  setup.output = output;
  // Messages go to /dev/null as well. Error and output share one descriptor, so it is closed only
  // once below.
  setup.error = output;
  for (auto _ : state) {
    // The write above leaves the offset at the end of the file, and so does a run that reads it
    // through; without the rewind the next run would find no input.
    lseek(input, 0, SEEK_SET);
    if (SortRun(setup) != 0) state.SkipWithError("the run failed");
  }
  // Puts back the options that later benchmarks in this process could see changed; the key column
  // and word offset are already 0.
  gProgress = 1;
  gCaseMode = 0;
  gCompound = 0;
  close(input);
  close(output);
  // An item here is a line and not a comparison, so this rate is not to be set beside those above.
  // The 5999 must follow the count of lines made at the top.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 5999);
}

BENCHMARK_CAPTURE(BM_SortRun5999, default, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortRun5999, fold_I_compound_C, 3, 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
