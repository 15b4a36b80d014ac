// One comparison of two texts in Vietnamese order, as a database's sort
// makes it: VnCollationCompare on pairs of rows like the SQLite
// benchmark's (one to four hunspell-vi words, a third capitalised), beside
// memcmp, the floor, and two whole keys built and compared.  Pairs are
// drawn at random, and as neighbours of the sorted rows, which share
// their beginnings as a sort's last rounds do.
//
//   bench_collate_compare [--benchmark_filter=...]   (reads hunspell-vi)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/rows.h"
#include "viet/collate.h"

namespace {

// Times three ways of ordering two UTF-8 texts on the same kinds of pairs, so that their figures
// can be set side by side. Rows makes the texts; RandomPairs pairs them as they come,
// NeighbourPairs sorts them first, and each keeps its pairs in a function-local static built on
// first use. Compare, Memcmp and WholeKeys run through a whole set per iteration, a[i] against
// b[i], and count each pair as one item.
struct Pairs {
  std::vector<std::string> a, b;
};

// Ends the process with status 2 when ReadWords returns nothing, so no benchmark goes on to time
// an empty set.
std::vector<std::string> Rows() {
  const std::vector<std::string> words = bench::ReadWords("/usr/share/hunspell/vi_VN.dic");
  if (words.empty()) {
    std::fprintf(stderr, "bench_collate_compare: no hunspell-vi word list\n");
    std::exit(2);
  }
  std::vector<std::string> rows;
  bench::MakeRows(words, 100000, [&](const std::string& row) { rows.push_back(row); });
  return rows;
}

const Pairs& RandomPairs() {
  static const Pairs pairs = [] {
    Pairs p;
    std::vector<std::string> rows = Rows();
    // Steps by two, so a row serves in one pair only and an odd last row is left out: five rows
    // give (0,1) and (2,3).
    for (std::size_t i = 0; i + 1 < rows.size(); i += 2) {
      p.a.push_back(rows[i]);
      p.b.push_back(rows[i + 1]);
    }
    return p;
  }();
  return pairs;
}

const Pairs& NeighbourPairs() {
  static const Pairs pairs = [] {
    Pairs p;
    std::vector<std::string> rows = Rows();
    // The order is the one for flags 0; runs with other flags get these same neighbours, not those
    // of their own order.
    std::sort(rows.begin(), rows.end(), [](const std::string& x, const std::string& y) {
      return VnCollationCompare(x.data(), x.size(), y.data(), y.size(), VN_TEXT_UTF8, 0) < 0;
    });
    for (std::size_t i = 0; i + 1 < rows.size(); i += 2) {
      // The later row goes into a, so with flags 0 a is equal to or after b, never before it.
      p.a.push_back(rows[i + 1]);
      p.b.push_back(rows[i]);
    }
    return p;
  }();
  return pairs;
}

void Compare(benchmark::State& state, const Pairs& p) {
  const auto flags = static_cast<unsigned>(state.range(0));
  for (auto _ : state)
    for (std::size_t i = 0; i < p.a.size(); ++i)
      benchmark::DoNotOptimize(
          VnCollationCompare(p.a[i].data(), p.a[i].size(), p.b[i].data(), p.b[i].size(), VN_TEXT_UTF8, flags));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * p.a.size()));
}

void Memcmp(benchmark::State& state, const Pairs& p) {
  for (auto _ : state)
    for (std::size_t i = 0; i < p.a.size(); ++i) {
      const std::size_t n = std::min(p.a[i].size(), p.b[i].size());
      int c = std::memcmp(p.a[i].data(), p.b[i].data(), n);
      // When the shared length is equal the shorter text comes first: "ba" against "ban" gives 0
      // over two bytes, then 2 < 3 gives -1.
      if (c == 0) c = p.a[i].size() < p.b[i].size() ? -1 : p.a[i].size() > p.b[i].size();
      benchmark::DoNotOptimize(c);
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * p.a.size()));
}

void WholeKeys(benchmark::State& state, const Pairs& p) {
  const auto flags = static_cast<unsigned>(state.range(0));
  // Room for rows of up to 200 bytes. VnCollationKey is given no size, so longer rows need a
  // larger figure here.
  std::vector<std::uint8_t> x(VnCollationKeyBound(200)), y(VnCollationKeyBound(200));
  for (auto _ : state)
    for (std::size_t i = 0; i < p.a.size(); ++i) {
      const std::size_t nx = VnCollationKey(p.a[i].data(), p.a[i].size(), VN_TEXT_UTF8, flags, x.data());
      const std::size_t ny = VnCollationKey(p.b[i].data(), p.b[i].size(), VN_TEXT_UTF8, flags, y.data());
      int c = std::memcmp(x.data(), y.data(), std::min(nx, ny));
      if (c == 0) c = nx < ny ? -1 : nx > ny;
      benchmark::DoNotOptimize(c);
    }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * p.a.size()));
}

void BM_CompareRandom(benchmark::State& state) { Compare(state, RandomPairs()); }
void BM_CompareNeighbours(benchmark::State& state) { Compare(state, NeighbourPairs()); }
void BM_MemcmpRandom(benchmark::State& state) { Memcmp(state, RandomPairs()); }
void BM_MemcmpNeighbours(benchmark::State& state) { Memcmp(state, NeighbourPairs()); }
void BM_WholeKeysRandom(benchmark::State& state) { WholeKeys(state, RandomPairs()); }
void BM_WholeKeysNeighbours(benchmark::State& state) { WholeKeys(state, NeighbourPairs()); }

}  // namespace

// Argument: the flags (0, fold, compound, both).
BENCHMARK(BM_MemcmpRandom);
// No Arg here, as Memcmp does not read state.range(0); the benchmarks below do and must be given
// one.
BENCHMARK(BM_MemcmpNeighbours);
BENCHMARK(BM_CompareRandom)->Arg(0)->Arg(VN_COLLATE_FOLD)->Arg(VN_COLLATE_COMPOUND)->Arg(3);
BENCHMARK(BM_CompareNeighbours)->Arg(0)->Arg(VN_COLLATE_FOLD)->Arg(VN_COLLATE_COMPOUND)->Arg(3);
BENCHMARK(BM_WholeKeysRandom)->Arg(0)->Arg(VN_COLLATE_FOLD);
BENCHMARK(BM_WholeKeysNeighbours)->Arg(0)->Arg(VN_COLLATE_FOLD);

BENCHMARK_MAIN();
