#include "sort/engine/rank_sweeps.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "sort/engine/compare_lines.h"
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

namespace {

// Returns true when line, of rank, is the first of its rank, noted so in
// sweep, or a copy of that first, noted among its copies; the ranks are
// below count.
inline bool NoteLineOfRank(SweepTables& sweep, int line, int rank, int count) {
  const int first = sweep.lineOf[rank];
  if (first < 0) {
    sweep.lineOf[rank] = static_cast<std::int16_t>(line);
    return true;
  }
  if (!Copies(first, line)) return false;
  if (!sweep.copies) std::fill_n(sweep.firstCopy, count, std::int16_t{-1});
  sweep.copies = true;
  sweep.nextCopy[line] = sweep.firstCopy[rank];
  sweep.firstCopy[rank] = static_cast<std::int16_t>(line);
  return true;
}

// Returns the line for a place whose value is rank: the next of the lines
// of that rank not yet placed.
inline int TakeLineOfRank(SweepTables& sweep, int rank) {
  int line = sweep.lineOf[rank];
  if (!sweep.copies) return line;
  if (line >= 0) {
    sweep.lineOf[rank] = -1;
    return line;
  }
  line = sweep.firstCopy[rank];
  sweep.firstCopy[rank] = sweep.nextCopy[line];
  return line;
}

}  // namespace

bool NoteLinesOfRanks(SweepTables& sweep, int count) {
  std::fill_n(sweep.lineOf, count, std::int16_t{-1});
  sweep.copies = false;
  for (int line = 0; line < count; ++line) {
    const int rank = sweep.ranks[line];
    if (rank >= kFirstUnranked) continue;
    if (rank < 0 || rank >= count || !NoteLineOfRank(sweep, line, rank, count)) return false;
  }
  return true;
}

void LinesOfRanks(SweepTables& sweep, int count) {
  for (int p = 0; p < count; ++p) {
    const int value = sweep.ranks[p];
    sweep.lines[p] = static_cast<std::int16_t>(value < kFirstUnranked ? TakeLineOfRank(sweep, value)
                                                                      : sweep.loose[value - kFirstUnranked]);
  }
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
  return __builtin_shufflevector(v, Eight{}, (L >= Shift ? L - Shift : 8 + L)...);
}

// Returns, for each lane of a group, the maximum its chain carries into
// the group: the last maximum of that chain in the group before, whose
// last Gap lanes hold one for each chain.
template <int Gap, std::size_t... L>
[[gnu::target("avx2"), gnu::always_inline]] inline Eight CarriedIn(const Eight& before, std::index_sequence<L...>) {
  return __builtin_shufflevector(before, before, (8 - Gap + L % Gap)...);
}

// What a sweep did: whether it exchanged, its spinner frames, and at a
// gap of one the first and the last place it exchanged at.
struct Swept {
  bool exchanged;
  int frames;
  Exchanged at;
};

// How a sweep compares the values of two places: by rank alone, or, where
// a line has no rank and carries the number of its bounds above
// kFirstUnranked, by its bounds or its key (CompareLoose), ascending.
struct ByRank {
  static constexpr bool kLoose = false;
  bool Exchanges(std::int16_t x, std::int16_t y) const { return x > y; }
};
struct ByRankOrKey {
  static constexpr bool kLoose = true;
  State* pass;
  const std::int16_t* lineOf;  // of each rank
  const std::int16_t* loose;   // of each bounds
  int LineOf(int value) const { return value < kFirstUnranked ? lineOf[value] : loose[value - kFirstUnranked]; }
  bool Exchanges(std::int16_t x, std::int16_t y) const {
    if (x < kFirstUnranked && y < kFirstUnranked) return x > y;
    return CompareLoose(*pass, x, y, LineOf(x), LineOf(y)) == 1;
  }
};

// Returns true when the comparison at place i exchanged, after making it
// alone.
template <typename Compare>
[[gnu::always_inline]] inline bool CompareAt(std::int16_t* x, int i, int gap, Swept& swept, const Compare& compare) {
  if (!compare.Exchanges(x[i], x[i + gap])) return false;
  std::swap(x[i], x[i + gap]);
  swept.exchanged = true;
  swept.frames += i % 16 == 0 ? 1 : 0;
  swept.at.first = std::min(swept.at.first, i);
  swept.at.last = i;
  return true;
}

// Returns true when some lane of a or b holds a line without a rank.
template <typename V>
[[gnu::target("avx2"), gnu::always_inline]] inline bool AnyLoose(const V& a, const V& b) {
  return Bits(Max(a, b) > static_cast<std::int16_t>(kFirstUnranked - 1) - V{}) != 0;
}

// Returns nothing; sweeps the count places at a gap below eight, eight
// places at once by the chains' running maxima.  At a gap of one it
// begins before the first exchange of the sweep before and ends behind
// its last once a comparison leaves its pair in place (SweepOne in
// sweeps.cpp): before and behind them it would meet the pairs that sweep
// left in place, in place still.  A group where a line without a rank is
// met is swept one comparison after another.
template <int Gap, typename Compare>
[[gnu::target("avx2")]] void SweepNarrow(std::int16_t* x, int count, Exchanged before, Swept& swept,
                                         const Compare& compare) {
  static_assert(Gap >= 1 && Gap < 8, "below a group of lanes");
  constexpr auto lanes = std::make_index_sequence<8>{};
  constexpr bool atOne = Gap == 1;
  const int end = count - Gap;  // the places compared lie below it
  int i = atOne ? std::max(0, before.first - 1) / 8 * 8 : 0;
  // The maxima carried into the group, one for each chain in the last Gap
  // lanes: none into the first, before which every pair is in order (a
  // zero changes no maximum), nor behind a group swept one comparison
  // after another, which leaves in each next place what its chain carries
  // there.
  Eight carried{};
  bool moved = false;  // the last comparison exchanged
  // Whether the chains may carry into the group a rank above its own: only
  // behind a group that exchanged.  Where none does, and no pair of the
  // group is out of order, the group is left as it is.
  bool carrying = false;
  while (i + 8 <= end && (!atOne || i <= before.last || moved)) {
    // Sixteen places that nothing carries into, in order with the places
    // behind them, are left as they are.
    if (!carrying && i + 16 <= end) {
      const Sixteen a = Load<Sixteen>(x + i);
      const Sixteen b = Load<Sixteen>(x + i + Gap);
      if (Bits(a > b) == 0 && !(Compare::kLoose && AnyLoose(a, b))) {
        moved = false;
        i += 16;
        continue;
      }
    }
    const Eight own = Load<Eight>(x + i);
    const Eight next = Load<Eight>(x + i + Gap);  // not yet reached by the sweep
    if (Compare::kLoose && AnyLoose(own, next)) {
      for (int j = 0; j < Gap; ++j) x[i + j] = std::max(x[i + j], carried[8 - Gap + j]);
      for (int k = i; k < i + 8; ++k) moved = CompareAt(x, k, Gap, swept, compare);
      carried = Eight{};
      carrying = true;
      i += 8;
      continue;
    }
    if (!carrying && Bits(own > next) == 0) {
      moved = false;
      carried = Eight{};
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
  for (; i < end && (!atOne || i <= before.last || moved); ++i) moved = CompareAt(x, i, Gap, swept, compare);
}

// Returns nothing; sweeps the count places at a gap of eight or more,
// sixteen places at once from a gap of sixteen on, else eight: the
// comparisons of a group touch different places, and each leaves the
// smaller rank in front; those with a line without a rank are made one
// after another once the others are.  A group begins at a multiple of its
// size, so only its first place can be a multiple of 16.
template <typename V, typename Compare>
[[gnu::target("avx2"), gnu::always_inline]] inline void SweepGroup(std::int16_t* x, int i, int gap, V& any,
                                                                   int& frames, Swept& swept,
                                                                   const Compare& compare) {
  const V a = Load<V>(x + i);
  const V b = Load<V>(x + i + gap);
  V exchanged = a > b;
  unsigned loose = 0;
  if constexpr (Compare::kLoose) {
    const V unranked = static_cast<std::int16_t>(kFirstUnranked - 1) - V{};
    const V looseLanes = (a > unranked) | (b > unranked);
    loose = Bits(looseLanes);
    exchanged &= ~looseLanes;
  }
  any |= exchanged;
  frames -= i % 16 == 0 ? exchanged[0] : 0;
  Store(x + i, exchanged ? b : a);
  Store(x + i + gap, exchanged ? a : b);
  for (; loose != 0; loose &= loose - 1, loose &= loose - 1)
    CompareAt(x, i + std::countr_zero(loose) / 2, gap, swept, compare);
}

template <typename Compare>
[[gnu::target("avx2")]] void SweepWide(std::int16_t* x, int count, int gap, Swept& swept, const Compare& compare) {
  const int end = count - gap;
  int i = 0;
  // The exchanges of every group, gathered, and the frames from the first
  // lane of each: the lanes hold 0 or -1.
  Sixteen anyWide{};
  int frames = 0;
  if (gap >= 16)
    for (; i + 16 <= end; i += 16) SweepGroup(x, i, gap, anyWide, frames, swept, compare);
  Eight any{};
  for (; i + 8 <= end; i += 8) SweepGroup(x, i, gap, any, frames, swept, compare);
  swept.exchanged = swept.exchanged || Bits(anyWide) != 0 || Bits(any) != 0;
  swept.frames += frames;
  for (; i < end; ++i) CompareAt(x, i, gap, swept, compare);
}

// Returns true when the sweep at gap over the count places exchanged,
// after the sweep, as SweepOwnRanks says.
template <typename Compare>
bool SweepPlaces(std::int16_t* places, int count, int gap, Exchanged& atOne, const Compare& compare) {
  Swept swept{false, 0, {count, -1}};
  switch (gap) {
    case 1: SweepNarrow<1>(places, count, atOne, swept, compare); break;
    case 2: SweepNarrow<2>(places, count, atOne, swept, compare); break;
    case 3: SweepNarrow<3>(places, count, atOne, swept, compare); break;
    case 4: SweepNarrow<4>(places, count, atOne, swept, compare); break;
    case 5: SweepNarrow<5>(places, count, atOne, swept, compare); break;
    case 6: SweepNarrow<6>(places, count, atOne, swept, compare); break;
    case 7: SweepNarrow<7>(places, count, atOne, swept, compare); break;
    default: SweepWide(places, count, gap, swept, compare); break;
  }
  SpinFrames(swept.frames);
  if (gap == 1) atOne = swept.at;
  return swept.exchanged;
}

}  // namespace

bool SweepOwnRanks(std::int16_t* places, int count, int gap, Exchanged& atOne) {
  return SweepPlaces(places, count, gap, atOne, ByRank{});
}

bool SweepRanksAndBounds(State& pass, int gap, Exchanged& atOne) {
  SweepTables& sweep = pass.stage->sweep;
  return SweepPlaces(sweep.ranks, pass.count, gap, atOne, ByRankOrKey{&pass, sweep.lineOf, sweep.loose});
}

#endif

}  // namespace engine
