// Collation keys per second and bytes per second, on lines of Vietnamese
// syllables in VISCII, in UTF-8 as NFC and as NFD, beside the sort key of
// the same VISCII lines: what a sort spends on keys before it compares
// them with memcmp.
//
// The lines are made here from a fixed list of syllables and a fixed seed,
// so they are the same on every machine: 20000 lines of one to eight
// syllables, some capitalised, some with punctuation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "viet/collate.h"
#include "viet/compare.h"
#include "viet/letters.h"
#include "viet/sortkey.h"
#include "viet/unicode.h"
#include "viet/utf8.h"

namespace {

const char* const kSyllables[] = {
    "và",   "của",   "có",    "là",    "không", "người", "được", "một",   "những",  "trong", "cho",   "này",
    "với",  "các",   "đã",    "ra",    "khi",   "đến",   "nhiều", "thì",  "năm",    "nói",   "làm",   "như",
    "từ",   "về",    "sẽ",    "ở",     "cũng",  "phải",  "nhà",  "nước",  "thế",    "giới",  "học",   "sinh",
    "việc", "chúng", "tôi",   "anh",   "em",    "chị",   "ông",  "bà",    "trường", "sách",  "ngày",  "tháng",
    "giờ",  "sáng",  "chiều", "tối",   "đêm",   "xuân",  "mưa",  "nắng",  "gió",    "sông",  "núi",   "biển",
    "rừng", "đồng",  "lúa",   "gạo",   "cơm",   "phở",   "bánh", "nguyễn", "hoàng", "huỳnh", "tuyết", "chuyện",
    "hoà",  "hòa",   "quyển", "nghiêng", "khuya", "ướt", "oai",  "uyên",  "yêu",    "ăn",    "file",  "Copyright",
};

std::uint64_t Next(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

struct Corpus {
  std::vector<std::string> utf8, nfd, viscii;
  std::size_t longest = 0;
};

void Append(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, VnEncodeUtf8(cp, bytes));
}

// UTF-8 to VISCII through the library's tables, and to NFD: base letter,
// modifier, tone.
void Convert(const std::string& utf8, std::string& viscii, std::string& nfd) {
  static constexpr char32_t kTone[] = {0, 0x0301, 0x0300, 0x0309, 0x0303, 0x0323};
  static constexpr char32_t kModifier[] = {0, 0x0306, 0x0302, 0x031B, 0};
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char c = VnDecodeUtf8(utf8.data() + i, utf8.size() - i);
    i += static_cast<std::size_t>(c.length);
    const int code = VnUnicodeToViscii(c.value);
    viscii += static_cast<char>(code);
    const LetterParts parts = VnLetterParts(code);
    if ((parts.tone == 0 && parts.modifier == MOD_NONE) || parts.modifier == MOD_STROKE) {
      Append(nfd, c.value);
      continue;
    }
    nfd += parts.base;
    if (parts.modifier != MOD_NONE) Append(nfd, kModifier[parts.modifier]);
    if (parts.tone != 0) Append(nfd, kTone[parts.tone]);
  }
}

const Corpus& Lines() {
  static const Corpus corpus = [] {
    Corpus c;
    std::uint64_t state = 1456;
    for (int line = 0; line < 20000; ++line) {
      std::string text;
      for (int n = 1 + static_cast<int>(Next(state) % 8); n > 0; --n) {
        if (!text.empty()) text += Next(state) % 6 == 0 ? ", " : " ";
        std::string word = kSyllables[Next(state) % std::size(kSyllables)];
        if (Next(state) % 5 == 0 && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 0x20);
        text += word;
      }
      std::string viscii, nfd;
      Convert(text, viscii, nfd);
      c.longest = std::max(c.longest, nfd.size());
      c.utf8.push_back(std::move(text));
      c.nfd.push_back(std::move(nfd));
      c.viscii.push_back(std::move(viscii));
    }
    return c;
  }();
  return corpus;
}

void Keys(benchmark::State& state, const std::vector<std::string>& lines, VnTextEncoding encoding) {
  const auto flags = static_cast<unsigned>(state.range(0));
  std::vector<std::uint8_t> key(VnCollationKeyBound(Lines().longest));
  std::size_t bytes = 0;
  for (const std::string& l : lines) bytes += l.size();
  for (auto _ : state)
    for (const std::string& l : lines) benchmark::DoNotOptimize(VnCollationKey(l.data(), l.size(), encoding, flags, key.data()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_CollationKeyViscii(benchmark::State& state) { Keys(state, Lines().viscii, VN_TEXT_VISCII); }
void BM_CollationKeyUtf8Nfc(benchmark::State& state) { Keys(state, Lines().utf8, VN_TEXT_UTF8); }
void BM_CollationKeyUtf8Nfd(benchmark::State& state) { Keys(state, Lines().nfd, VN_TEXT_UTF8); }

// The sort key of the same VISCII lines, for scale; the lines that have
// none cost what it takes to find that out.
void BM_SortKeyViscii(benchmark::State& state) {
  const unsigned mode = state.range(0) != 0 ? CASE_FOLD | CASE_TIEBREAK : 0;
  const std::vector<std::string>& lines = Lines().viscii;
  std::vector<std::uint8_t> key(VnSortKeyBound(Lines().longest, mode));
  std::size_t bytes = 0;
  for (const std::string& l : lines) bytes += l.size();
  for (auto _ : state)
    for (const std::string& l : lines) benchmark::DoNotOptimize(VnSortKey(l.c_str(), mode, key.data()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

}  // namespace

// Argument: the flags (0, fold, compound, both).
BENCHMARK(BM_CollationKeyViscii)->Arg(0)->Arg(VN_COLLATE_FOLD)->Arg(VN_COLLATE_COMPOUND)->Arg(3);
BENCHMARK(BM_CollationKeyUtf8Nfc)->Arg(0)->Arg(VN_COLLATE_FOLD)->Arg(VN_COLLATE_COMPOUND)->Arg(3);
BENCHMARK(BM_CollationKeyUtf8Nfd)->Arg(0)->Arg(VN_COLLATE_FOLD);
BENCHMARK(BM_SortKeyViscii)->Arg(0)->Arg(1);

BENCHMARK_MAIN();
