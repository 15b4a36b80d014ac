#include "sort/engine/rank_sweeps.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "sort/engine/sweeps.h"
#include "sort/progress.h"

namespace engine {

void TakeOwnRanks(const std::int16_t* lineRanks, int count, bool ascending, std::int16_t* places) {
  if (ascending) {
    std::copy_n(lineRanks, count, places);
    return;
  }
  const auto last = static_cast<std::int16_t>(count - 1);
  for (int line = 0; line < count; ++line) places[line] = static_cast<std::int16_t>(last - lineRanks[line]);
}

bool FindOwnRanks(const std::int16_t* lineRanks, int count, bool ascending, std::int16_t* places,
                  std::int16_t* lineOf) {
  std::fill_n(lineOf, count, std::int16_t{-1});
  for (int line = 0; line < count; ++line) {
    const int rank = lineRanks[line];
    if (rank < 0 || rank >= count) return false;
    const int place = ascending ? rank : count - 1 - rank;
    if (lineOf[place] >= 0) return false;  // a rank that two lines share
    lineOf[place] = static_cast<std::int16_t>(line);
    places[line] = static_cast<std::int16_t>(place);
  }
  return true;
}

void LinesOfPlaces(const std::int16_t* places, int count, const std::int16_t* lineOf, std::int16_t* lines) {
  for (int p = 0; p < count; ++p) lines[p] = lineOf[places[p]];
}

void LinesOfKeyPlaces(const std::int16_t* places, int count, const SortKeyRef* sortKeys, bool ascending,
                      std::int16_t* lines) {
  if (ascending)
    for (int p = 0; p < count; ++p) lines[p] = static_cast<std::int16_t>(sortKeys[places[p]].line);
  else
    for (int p = 0; p < count; ++p) lines[p] = static_cast<std::int16_t>(sortKeys[count - 1 - places[p]].line);
}

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

using Eight = std::int16_t __attribute__((vector_size(8 * sizeof(std::int16_t))));
using Sixteen = std::int16_t __attribute__((vector_size(16 * sizeof(std::int16_t))));
using EightBytes = char __attribute__((vector_size(8 * sizeof(std::int16_t))));
using SixteenBytes = char __attribute__((vector_size(16 * sizeof(std::int16_t))));

template <typename V>
[[gnu::target("avx2"), gnu::always_inline]] inline V Load(const std::int16_t* from) {
  V v;
  std::memcpy(&v, from, sizeof v);
  return v;
}
template <typename V>
[[gnu::target("avx2"), gnu::always_inline]] inline void Store(std::int16_t* to, const V& v) {
  std::memcpy(to, &v, sizeof v);
}
template <typename V>
[[gnu::target("avx2"), gnu::always_inline]] inline V Min(const V& a, const V& b) {
  return a < b ? a : b;
}
template <typename V>
[[gnu::target("avx2"), gnu::always_inline]] inline V Max(const V& a, const V& b) {
  return a > b ? a : b;
}
// Two bits for each lane of a comparison's result.
[[gnu::target("avx2"), gnu::always_inline]] inline unsigned Bits(const Eight& v) {
  return static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<EightBytes>(v)));
}
[[gnu::target("avx2"), gnu::always_inline]] inline unsigned Bits(const Sixteen& v) {
  return static_cast<unsigned>(__builtin_ia32_pmovmskb256(reinterpret_cast<SixteenBytes>(v)));
}

// Returns v with each lane moved up by Shift lanes, zeros below: no rank
// is below zero, so a zero changes no maximum.
template <int Shift, std::size_t... L>
[[gnu::target("avx2"), gnu::always_inline]] inline Eight ShiftUp(const Eight& v, std::index_sequence<L...>) {
  return __builtin_shuffle(v, Eight{}, Eight{static_cast<std::int16_t>(L >= Shift ? L - Shift : 8 + L)...});
}

// Returns, for each lane of a group, the maximum its chain carries into
// the group: the last maximum of that chain in the group before, whose
// last Gap lanes hold one for each chain.
template <int Gap, std::size_t... L>
[[gnu::target("avx2"), gnu::always_inline]] inline Eight CarriedIn(const Eight& before, std::index_sequence<L...>) {
  return __builtin_shuffle(before, Eight{static_cast<std::int16_t>(8 - Gap + L % Gap)...});
}

// What a sweep did: whether it exchanged, its spinner frames, and at a
// gap of one the first and the last place it exchanged at.
struct Swept {
  bool exchanged;
  int frames;
  Exchanged at;
};

// Returns nothing; makes the comparison at place i, one after another.
[[gnu::always_inline]] inline bool CompareAt(std::int16_t* x, int i, int gap, Swept& swept) {
  if (x[i] <= x[i + gap]) return false;
  std::swap(x[i], x[i + gap]);
  swept.exchanged = true;
  swept.frames += i % 16 == 0 ? 1 : 0;
  swept.at.first = std::min(swept.at.first, i);
  swept.at.last = i;
  return true;
}

// Returns nothing; sweeps the count places at a gap below eight, eight
// places at once by the chains' running maxima.  At a gap of one it
// begins before the first exchange of the sweep before and ends behind
// its last once a comparison leaves its pair in place (SweepOne in
// sweeps.cpp): before and behind them it would meet the pairs that sweep
// left in place, in place still.
template <int Gap>
[[gnu::target("avx2")]] void SweepNarrow(std::int16_t* x, int count, Exchanged before, Swept& swept) {
  static_assert(Gap >= 1 && Gap < 8, "below a group of lanes");
  constexpr auto lanes = std::make_index_sequence<8>{};
  constexpr bool atOne = Gap == 1;
  const int end = count - Gap;  // the places compared lie below it
  int i = atOne ? std::max(0, before.first - 1) / 8 * 8 : 0;
  // The maxima carried into the first group: below it every pair is in
  // order, so each place's own rank.
  Eight carried = i >= 8 ? Load<Eight>(x + i - 8) : Eight{};
  bool moved = false;  // the last comparison exchanged
  // Whether the chains may carry into the group a rank above its own: only
  // behind a group that exchanged.  Where none does, and no pair of the
  // group is out of order, the group is left as it is.
  bool carrying = false;
  while (i + 8 <= end && (!atOne || i <= before.last || moved)) {
    // Sixteen places that nothing carries into, in order with the places
    // behind them, are left as they are.
    if (!carrying && i + 16 <= end &&
        Bits(Load<Sixteen>(x + i) > Load<Sixteen>(x + i + Gap)) == 0) {
      moved = false;
      carried = Load<Eight>(x + i + 8);
      i += 16;
      continue;
    }
    const Eight own = Load<Eight>(x + i);
    const Eight next = Load<Eight>(x + i + Gap);  // not yet reached by the sweep
    if (!carrying && Bits(own > next) == 0) {
      moved = false;
      carried = own;
      i += 8;
      continue;
    }
    Eight most = own;
    if constexpr (Gap < 8) most = Max(most, ShiftUp<Gap>(most, lanes));
    if constexpr (2 * Gap < 8) most = Max(most, ShiftUp<2 * Gap>(most, lanes));
    if constexpr (4 * Gap < 8) most = Max(most, ShiftUp<4 * Gap>(most, lanes));
    most = Max(most, CarriedIn<Gap>(carried, lanes));
    Store(x + i, Min(most, next));
    const unsigned bits = Bits(most > next);
    if (bits != 0) {
      swept.exchanged = true;
      swept.frames += static_cast<int>((i % 16 == 0 ? 1u : 0u) & bits);
      if (atOne) {
        swept.at.first = std::min(swept.at.first, i + std::countr_zero(bits) / 2);
        swept.at.last = i + (31 - std::countl_zero(bits)) / 2;
      }
    }
    moved = bits >> 14 != 0;
    carrying = bits != 0;
    carried = most;
    i += 8;
  }
  // On one comparison at a time: the next Gap places hold what their
  // chains carry to them.
  for (int j = 0; j < Gap && i + j < count; ++j) x[i + j] = std::max(x[i + j], carried[8 - Gap + j]);
  for (; i < end && (!atOne || i <= before.last || moved); ++i) moved = CompareAt(x, i, Gap, swept);
}

// Returns nothing; sweeps the count places at a gap of eight or more,
// sixteen places at once from a gap of sixteen on, else eight: the
// comparisons of a group touch different places, and each leaves the
// smaller rank in front.  A group begins at a multiple of its size, so
// only its first place can be a multiple of 16.
[[gnu::target("avx2")]] void SweepWide(std::int16_t* x, int count, int gap, Swept& swept) {
  const int end = count - gap;
  int i = 0;
  // The exchanges of every group, gathered, and the frames from the first
  // lane of each: the lanes hold 0 or -1.
  Sixteen anyWide{};
  int frames = 0;
  if (gap >= 16)
    for (; i + 16 <= end; i += 16) {
      const Sixteen a = Load<Sixteen>(x + i);
      const Sixteen b = Load<Sixteen>(x + i + gap);
      const Sixteen exchanged = a > b;
      anyWide |= exchanged;
      frames -= exchanged[0];
      Store(x + i, Min(a, b));
      Store(x + i + gap, Max(a, b));
    }
  Eight any{};
  for (; i + 8 <= end; i += 8) {
    const Eight a = Load<Eight>(x + i);
    const Eight b = Load<Eight>(x + i + gap);
    const Eight exchanged = a > b;
    any |= exchanged;
    frames -= i % 16 == 0 ? exchanged[0] : 0;
    Store(x + i, Min(a, b));
    Store(x + i + gap, Max(a, b));
  }
  swept.exchanged = swept.exchanged || Bits(anyWide) != 0 || Bits(any) != 0;
  swept.frames += frames;
  for (; i < end; ++i) CompareAt(x, i, gap, swept);
}

}  // namespace

bool SweepOwnRanks(std::int16_t* places, int count, int gap, Exchanged& atOne) {
  Swept swept{false, 0, {count, -1}};
  switch (gap) {
    case 1: SweepNarrow<1>(places, count, atOne, swept); break;
    case 2: SweepNarrow<2>(places, count, atOne, swept); break;
    case 3: SweepNarrow<3>(places, count, atOne, swept); break;
    case 4: SweepNarrow<4>(places, count, atOne, swept); break;
    case 5: SweepNarrow<5>(places, count, atOne, swept); break;
    case 6: SweepNarrow<6>(places, count, atOne, swept); break;
    case 7: SweepNarrow<7>(places, count, atOne, swept); break;
    default: SweepWide(places, count, gap, swept); break;
  }
  SpinFrames(swept.frames);
  if (gap == 1) atOne = swept.at;
  return swept.exchanged;
}

#endif

}  // namespace engine
