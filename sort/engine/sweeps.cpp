#include "sort/engine/sweeps.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "sort/engine/compare_lines.h"
#include "sort/engine/cpu.h"
#include "sort/engine/placing.h"
#include "sort/engine/rank_sweeps.h"
#include "sort/engine/simd.h"
#include "sort/options.h"
#include "sort/progress.h"
#include "viet/internal/compare.h"

namespace engine {

namespace {

// Which lines of a pass have ranks: with none, every comparison is one of
// keys and the tests of many at once would only add to it.
enum class Ranked { kAll, kSome, kNone };

// Returns nothing; makes the comparisons at i and i + gap of a group of
// lanes at once, a and b their ranks: the lanes set in m, those whose
// ranks are out of order, exchange their ranks and their lines.
template <typename V>
[[gnu::always_inline]] inline void ExchangeLanes(SweepTables& sweep, int i, int gap, const V& a, const V& b,
                                                 const V& m) {
  std::int16_t* const ranks = sweep.ranks;
  std::int16_t* const lines = sweep.lines;
  const V aNew = (a & ~m) | (b & m);
  const V bNew = (b & ~m) | (a & m);
  std::memcpy(ranks + i, &aNew, sizeof aNew);
  std::memcpy(ranks + i + gap, &bNew, sizeof bNew);
  V la;
  V lb;
  std::memcpy(&la, lines + i, sizeof la);
  std::memcpy(&lb, lines + i + gap, sizeof lb);
  const V laNew = (la & ~m) | (lb & m);
  const V lbNew = (lb & ~m) | (la & m);
  std::memcpy(lines + i, &laNew, sizeof laNew);
  std::memcpy(lines + i + gap, &lbNew, sizeof lbNew);
}

// Returns true when the comparison at i and i + gap, as the comb sort
// makes it, exchanges the two lines, after exchanging them.
template <Ranked Which, bool Ascending>
[[gnu::always_inline]] inline bool ExchangeAt(State& pass, SweepTables& sweep,
                                              const viet_compare::PreparedText* preparedTexts, int i, int gap) {
  std::int16_t* const ranks = sweep.ranks;
  std::int16_t* const lines = sweep.lines;
  constexpr int after = Ascending ? 1 : -1;  // the result that exchanges
  const std::int16_t rx = ranks[i];
  const std::int16_t ry = ranks[i + gap];
  bool exchange;
  if (Which == Ranked::kAll || (rx < kFirstUnranked && ry < kFirstUnranked))
    exchange = Ascending ? rx > ry : rx < ry;
  else if (Which == Ranked::kSome)
    exchange = CompareLoose(pass, rx, ry, lines[i], lines[i + gap]) == after;
  else
    exchange = viet_compare::ComparePrepared(preparedTexts[lines[i]], preparedTexts[lines[i + gap]],
                                             static_cast<unsigned>(gCaseMode), gCompound) == after;
  if (exchange) {
    ranks[i] = ry;
    ranks[i + gap] = rx;
    std::swap(lines[i], lines[i + gap]);
    if (i % 16 == 0) ++sweep.frames;
  }
  return exchange;
}

// Returns true when a comparison of a group of lanes at i and i + gap
// exchanged, the gap no less than the lanes and a and b their ranks:
// makes those of two ranked lines out of order, set in byRank, at once,
// and each with a line without a rank, set in looseBits, by its keys.  No
// comparison of the group reads a place another writes, so any order of
// them is the order of one after another.  The masks hold PerLane bits
// for each lane.
template <Ranked Which, bool Ascending, int PerLane, typename V>
[[gnu::always_inline]] inline bool ExchangeGroup(State& pass, SweepTables& sweep,
                                                 const viet_compare::PreparedText* preparedTexts, int i, int gap,
                                                 const V& a, const V& b, const V& byRank, unsigned rankBits,
                                                 unsigned looseBits) {
  bool swapped = false;
  if (rankBits != 0) {
    ExchangeLanes(sweep, i, gap, a, b, byRank);
    if (i % 16 == 0 && (rankBits & 1) != 0) ++sweep.frames;
    swapped = true;
  }
  while (looseBits != 0) {
    swapped |= ExchangeAt<Which, Ascending>(pass, sweep, preparedTexts, i + std::countr_zero(looseBits) / PerLane, gap);
    for (int bit = 0; bit < PerLane; ++bit) looseBits &= looseBits - 1;
  }
  return swapped;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen lanes of 16 bits, where the processor has them (AVX2).
constexpr int kWideLanes = 16;
using Wide = std::int16_t __attribute__((vector_size(kWideLanes * sizeof(std::int16_t))));
using WideBytes = char __attribute__((vector_size(kWideLanes * sizeof(std::int16_t))));

[[gnu::target("avx2"), gnu::always_inline]] inline Wide LoadWide(const std::int16_t* from) {
  Wide v;
  std::memcpy(&v, from, sizeof v);
  return v;
}
// Returns two bits for each lane of v, a comparison's result.
[[gnu::target("avx2"), gnu::always_inline]] inline unsigned WideBits(Wide v) {
  return static_cast<unsigned>(__builtin_ia32_pmovmskb256(reinterpret_cast<WideBytes>(v)));
}

// Returns the place the eight-at-once sweep goes on from, after the sweep
// at a gap of sixteen or more up to there, sixteen comparisons at once by
// the same rules as eight at once; sets swapped when one of them
// exchanged.
template <Ranked Which, bool Ascending>
[[gnu::target("avx2"), gnu::noinline]] int SweepWide(State& pass, SweepTables& sweep,
                                                     const viet_compare::PreparedText* preparedTexts, int gap,
                                                     int end, bool& swapped) {
  const std::int16_t* const ranks = sweep.ranks;
  const Wide lastRank = static_cast<std::int16_t>(kFirstUnranked - 1) - Wide{};
  int i = 0;
  for (; i + kWideLanes <= end; i += kWideLanes) {
    const Wide a = LoadWide(ranks + i);
    const Wide b = LoadWide(ranks + i + gap);
    const Wide m = Ascending ? a > b : a < b;  // all ones where the pair is exchanged by rank
    const unsigned bits = Which == Ranked::kAll ? WideBits(m) : WideBits(m | (Ascending ? b > lastRank : a > lastRank));
    if (bits == 0) continue;
    if (Which == Ranked::kAll) {
      swapped |= ExchangeGroup<Which, Ascending, 2>(pass, sweep, preparedTexts, i, gap, a, b, m, bits, 0);
      continue;
    }
    const Wide loose = (a > lastRank) | (b > lastRank);
    const Wide byRank = m & ~loose;
    swapped |= ExchangeGroup<Which, Ascending, 2>(pass, sweep, preparedTexts, i, gap, a, b, byRank, WideBits(byRank),
                                                  WideBits(loose));
  }
  return i;
}

#endif

// Returns where the sweep at a gap of one over count lines exchanged,
// {count, -1} for nowhere, after the sweep; before is where the sweep
// before it exchanged, when that one was at a gap of one too, and
// {0, count} for the first sweep at a gap of one.  The comparisons of the
// sweep before left the lines in place before its first exchange and
// behind its last: there this sweep meets the very same pairs again, which
// it leaves as they are.  So it begins just before that first exchange,
// and ends once it is behind that last one with a comparison that left
// its second line in place.
template <Ranked Which, bool Ascending>
[[gnu::always_inline]] inline Exchanged SweepOne(State& pass, SweepTables& sweep,
                                                  const viet_compare::PreparedText* preparedTexts, int count,
                                                  Exchanged before) {
  const std::int16_t* const ranks = sweep.ranks;
  const Lanes lastRank = static_cast<std::int16_t>(kFirstUnranked - 1) - Lanes{};
  const int end = count - 1;
  Exchanged now{count, -1};
  bool moved = false;  // the comparison before exchanged
  auto compare = [&](int i) {
    moved = ExchangeAt<Which, Ascending>(pass, sweep, preparedTexts, i, 1);
    if (moved) {
      now.first = std::min(now.first, i);
      now.last = i;
    }
  };
  int i = std::max(0, before.first - 1) / kLanes * kLanes;
  while (Which != Ranked::kNone && i + kLanes <= end && (i <= before.last || moved)) {
    const Lanes a = LoadLanes(ranks + i);
    const Lanes b = LoadLanes(ranks + i + 1);
    const Lanes m = Ascending ? a > b : a < b;
    const unsigned bits = LaneBits(Which == Ranked::kAll ? m : m | (Ascending ? b > lastRank : a > lastRank));
    if (bits == 0)
      moved = false;
    else
      for (int l = std::countr_zero(bits); l < kLanes; ++l) compare(i + l);
    i += kLanes;
  }
  for (; i < end && (i <= before.last || moved); ++i) compare(i);
  return now;
}

// Returns true when the sweep at gap over the lines of pass exchanged a
// pair of them, after the sweep; atOne is where the sweep at a gap of one
// before it exchanged, {0, count} before the first (SweepOne), and
// becomes where this one did, at a gap of one.
template <Ranked Which, bool Ascending>
[[gnu::noinline, gnu::flatten]] bool SweepAt(State& pass, int gap, Exchanged& atOne) {
  constexpr bool AllRanked = Which == Ranked::kAll;
  const int count = pass.count;
  // Held in a local: as far as the compiler knows, a spinner frame could
  // move the tables.
  SweepTables& sweep = pass.stage->sweep;
  const viet_compare::PreparedText* const preparedTexts = pass.preparedTexts;
  sweep.frames = 0;
  if (gap == 1) {
    atOne = SweepOne<Which, Ascending>(pass, sweep, preparedTexts, count, atOne);
    SpinFrames(sweep.frames);
    return atOne.last >= 0;
  }
  const std::int16_t* const ranks = sweep.ranks;
  const Lanes lastRank = static_cast<std::int16_t>(kFirstUnranked - 1) - Lanes{};
  bool swapped = false;
  const int end = count - gap;
  int i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (Which != Ranked::kNone && gap >= kWideLanes && gHasAvx2)
    i = SweepWide<Which, Ascending>(pass, sweep, preparedTexts, gap, end, swapped);
#endif
  while (Which != Ranked::kNone && i + kLanes <= end) {
    const Lanes a = LoadLanes(ranks + i);
    const Lanes b = LoadLanes(ranks + i + gap);
    const Lanes m = Ascending ? a > b : a < b;  // all ones where the pair is exchanged by rank
    // A line without a rank is above every rank, so ascending only the
    // second line needs the test.
    const unsigned bits = LaneBits(AllRanked ? m : m | (Ascending ? b > lastRank : a > lastRank));
    if (bits != 0 && gap >= kLanes) {
      const Lanes loose = AllRanked ? Lanes{} : (a > lastRank) | (b > lastRank);
      const Lanes byRank = m & ~loose;
      swapped |= ExchangeGroup<Which, Ascending, 1>(pass, sweep, preparedTexts, i, gap, a, b, byRank, LaneBits(byRank),
                                                    LaneBits(loose));
    }
    if (bits != 0 && gap < kLanes)
      for (int l = std::countr_zero(bits); l < kLanes; ++l)
        swapped |= ExchangeAt<Which, Ascending>(pass, sweep, preparedTexts, i + l, gap);
    i += kLanes;
  }
  for (; i < end; ++i) swapped |= ExchangeAt<Which, Ascending>(pass, sweep, preparedTexts, i, gap);
  SpinFrames(sweep.frames);
  return swapped;
}

#if defined(__x86_64__) && defined(__GNUC__)
bool SweepByOwnRanks(State& pass, int gap, Exchanged& atOne) {
  return SweepOwnRanks(pass.stage->sweep.ranks, pass.count, gap, atOne);
}
#endif

}  // namespace

Sweeps::Sweeps(State& pass, const LineRanking& ranking) : pass_(pass), atOne_{0, pass.count} {
  const int count = pass.count;
  const int ranked = ranking.ranked < count ? RankDroppedLines(pass, ranking.ranked) : count;
  SweepTables& sweep = BeginStage(pass.stage->sweep);
#if defined(__x86_64__) && defined(__GNUC__)
  // Where every line has a rank and lines that share one are copies, the
  // ranks alone are swept (rank_sweeps.h); otherwise each line's number
  // goes with its rank.
  if (gHasAvx2 && ranked == count) {
    TakeOwnRanks(pass.lineRanks, count, gAscending, sweep.ranks);
    if (ranking.ownRanks)
      ownRanks_ = OwnRanks::kOfKeys;
    else if (NoteLinesOfRanks(sweep, count))
      ownRanks_ = OwnRanks::kInTable;
    if (ownRanks_ != OwnRanks::kNone) {
      sweep_ = SweepByOwnRanks;
      return;
    }
  }
#endif
  std::copy_n(pass.lineRanks, count, sweep.ranks);
  int i = 0;
  for (Lanes numbers{0, 1, 2, 3, 4, 5, 6, 7}; i + kLanes <= count; i += kLanes, numbers += kLanes)
    std::memcpy(sweep.lines + i, &numbers, sizeof numbers);
  for (; i < count; ++i) sweep.lines[i] = static_cast<std::int16_t>(i);
  const Ranked which = ranked == count ? Ranked::kAll : ranked == 0 ? Ranked::kNone : Ranked::kSome;
  if (which == Ranked::kSome) NoteBounds(pass, sweep, count, ranking.ranked);
#if defined(__x86_64__) && defined(__GNUC__)
  // With a few lines without a rank, the ranks of the others alone, when
  // those that share one are copies.
  if (which == Ranked::kSome && gHasAvx2 && gAscending && NoteLinesOfRanks(sweep, count)) {
    ownRanks_ = OwnRanks::kInTable;
    sweep_ = SweepRanksAndBounds;
    return;
  }
#endif
  if (gAscending)
    sweep_ = which == Ranked::kAll    ? SweepAt<Ranked::kAll, true>
             : which == Ranked::kSome ? SweepAt<Ranked::kSome, true>
                                      : SweepAt<Ranked::kNone, true>;
  else
    sweep_ = which == Ranked::kAll    ? SweepAt<Ranked::kAll, false>
             : which == Ranked::kSome ? SweepAt<Ranked::kSome, false>
                                      : SweepAt<Ranked::kNone, false>;
}

const std::int16_t* Sweeps::Order() {
  SweepTables& sweep = pass_.stage->sweep;
  if (ownRanks_ == OwnRanks::kOfKeys)
    LinesOfKeyPlaces(sweep.ranks, pass_.count, pass_.sortKeys, gAscending, sweep.lines);
  else if (ownRanks_ == OwnRanks::kInTable)
    LinesOfRanks(sweep, pass_.count);
  return sweep.lines;
}

}  // namespace engine
