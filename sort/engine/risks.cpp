#include "sort/engine/risks.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sort/engine/compare_lines.h"
#include "sort/engine/simd.h"
#include "sort/options.h"
#include "viet/internal/sortkey.h"

namespace engine {

namespace {

// What each sorted key shares with the one before it, measured when first
// asked for: only the risks' runs and their neighbours need it.
constexpr std::uint32_t kNotMeasured = UINT32_MAX;  // keys are shorter (RankLines)

// Returns the length of the beginning that the key at place k >= 1 of the
// sorted sortKeys shares with the key before it.
std::size_t SharedBefore(State& pass, int k) {
  std::uint32_t& shared = pass.stage->keys.ranking.sharedWithPrevious[k];
  if (shared == kNotMeasured) {
    const std::uint8_t* const block = pass.room.block;
    const std::size_t from = pass.room.shared;
    const SortKeyRef& x = pass.sortKeys[k - 1];
    const SortKeyRef& y = pass.sortKeys[k];
    shared = static_cast<std::uint32_t>(from + CommonLength(block + x.offset + from, x.length - from,
                                                            block + y.offset + from, y.length - from));
  }
  return shared;
}


// Returns the run of the first count sorted keys around place k that share
// the first span bytes of its key.
KeyRun RunAround(State& pass, int k, std::size_t span, int count) {
  int first = k;
  while (first > 0 && SharedBefore(pass, first) >= span) --first;
  int last = k;
  while (last + 1 < count && SharedBefore(pass, last + 1) >= span) ++last;
  return KeyRun{static_cast<std::int16_t>(first), static_cast<std::int16_t>(last)};
}

// The keys that share a risk's span form one run of the sorted keys, and
// every line of that run with a risk of the same place and value gets the
// same answer; so the answer for a run is kept for the next line of it.
struct RunAnswer {
  std::size_t span;
  std::uint32_t textOffset;
  std::uint8_t kind;
  std::uint8_t value;
  bool clear;
  std::uint32_t used;  // when it last gave an answer
};
// A line's several risks take several answers, and a wide run (the lines
// that begin with the same roff request) is met again by every line of
// it.  The keys are checked in their sorted order, so an answer whose run
// ends before the key checked is of no more use, and makes room for a
// new one; when none has ended, the answer given longest ago does.
constexpr int kRunAnswers = 8;

struct RiskCheck {
  const std::uint8_t* block;
  int ranked;
  long budget;  // neighbours that may still be looked at in this pass
  // The first and last places of the run of each answer, apart from the
  // rest, to be tested against a place all at once (RunsAround).
  alignas(16) std::int32_t firsts[kRunAnswers];
  alignas(16) std::int32_t lasts[kRunAnswers];
  RunAnswer answers[kRunAnswers];
  std::uint32_t clock = 0;
};

// A bit for each answer kept by a RiskCheck: whose run holds a place, and
// whose run ends before it.
struct RunBits {
  unsigned holding;
  unsigned ended;
};

// Returns the bits of the answers kept by check for place k.
inline RunBits RunsAround(const RiskCheck& check, int k) {
  RunBits bits{0, 0};
#if defined(__SSE2__)
  static_assert(kRunAnswers % 4 == 0, "the answers fill groups of four lanes");
  const __m128i at = _mm_set1_epi32(k);
  auto mask = [](__m128i v) { return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(v))); };
  for (int a = 0; a < kRunAnswers; a += 4) {
    const __m128i ended = _mm_cmpgt_epi32(at, _mm_load_si128(reinterpret_cast<const __m128i*>(check.lasts + a)));
    const __m128i after = _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(check.firsts + a)), at);
    bits.holding |= (~mask(_mm_or_si128(ended, after)) & 0xFu) << a;
    bits.ended |= mask(ended) << a;
  }
#else
  for (int a = 0; a < kRunAnswers; ++a) {
    bits.holding |= (check.firsts[a] <= k && k <= check.lasts[a] ? 1u : 0u) << a;
    bits.ended |= (check.lasts[a] < k ? 1u : 0u) << a;
  }
#endif
  return bits;
}

// Returns true when risk, a risk of the key at place k of the sorted
// sortKeys, is clear against every key of the run that shares its span.
bool RiskClear(State& pass, RiskCheck& check, int k, const viet_sortkey::Risk& risk) {
  const std::size_t span = viet_sortkey::RiskSpan(risk);
  const RunBits runs = RunsAround(check, k);
  for (unsigned bits = runs.holding; bits != 0; bits &= bits - 1) {
    RunAnswer& a = check.answers[std::countr_zero(bits)];
    if (a.span == span && a.kind == risk.kind && a.textOffset == risk.textOffset && a.value == risk.value) {
      a.used = ++check.clock;
      return a.clear;
    }
  }
  int oldest = 0;
  if (runs.ended != 0)
    oldest = std::countr_zero(runs.ended);
  else
    for (int a = 1; a < kRunAnswers; ++a)
      if (check.answers[a].used < check.answers[oldest].used) oldest = a;
  const auto [first, last] = RunAround(pass, k, span, check.ranked);
  check.budget -= last - first + 1;
  bool clear = check.budget >= 0;
  const KeyTexts texts = pass.texts;
  const auto caseMode = static_cast<unsigned>(gCaseMode);
  for (int j = first; clear && j <= last; ++j) {
    const SortKeyRef& other = pass.sortKeys[j];
    clear = j == k || viet_sortkey::RiskClearShared(
                          risk, {texts[other.line].text, check.block + other.offset, other.length}, caseMode);
  }
  check.firsts[oldest] = first;
  check.lasts[oldest] = last;
  check.answers[oldest] = RunAnswer{span, risk.textOffset, risk.kind, risk.value, clear, ++check.clock};
  return clear;
}

// Returns true when the key text of the line at place k of the sorted
// sortKeys is that of the line at k - 1.  Equal texts have equal sort
// keys, so only those are looked at.
bool SameKeyText(State& pass, int k) {
  const SortKeyRef& x = pass.sortKeys[k - 1];
  const SortKeyRef& y = pass.sortKeys[k];
  if (x.length != y.length) return false;
  // Twins share one key, and so do empty texts: an empty key has the place
  // of the key after it.
  if (x.offset == y.offset) return true;
  return SharedBefore(pass, k) == y.length && LinesShareKeyText(pass, x.line, y.line);
}

// Returns nothing; notes keyOrder, keyPlace, rankedBelow and droppedRun
// for the count sorted keys of sortKeys: keepKey tells which stay, and the
// first `dropped` places of the table `dropped` are those that do not.  A
// dropped key's run is that of the shortest span among its risks from the
// first one not found clear on: a risk found clear is clear against every
// key of its run, and keys outside a risk's run part from it before the
// risk's span ends, so the key orders as the comparison does against every
// key outside that run.
void NoteDroppedRuns(State& pass, int count, int dropped) {
  const RankingTables& tables = pass.stage->keys.ranking;
  const bool* const keep = tables.keepKey;
  pass.rankedBelow[0] = 0;
  for (int k = 0; k < count; ++k) {
    pass.keyOrder[k] = pass.sortKeys[k].line;
    pass.keyPlace[pass.sortKeys[k].line] = static_cast<std::int16_t>(k);
    pass.rankedBelow[k + 1] = static_cast<std::int16_t>(pass.rankedBelow[k] + (keep[k] ? 1 : 0));
  }
  long steps = kNeighboursPerLine * static_cast<long>(count);
  // Dropped keys in the run of the one before them, of the same span,
  // share its run.
  KeyRun run{0, -1};
  std::size_t runSpan = 0;
  for (int d = 0; d < dropped && steps >= 0; ++d) {
    const int k = tables.dropped[d];
    const SortKeyRef& self = pass.sortKeys[k];
    std::size_t span = self.length;
    for (std::uint32_t r = tables.unclearFrom[k]; r < self.risks; ++r)
      span = std::min(span, viet_sortkey::RiskSpan(pass.risks[self.firstRisk + r]));
    if (span != runSpan || k > run.last) {
      run = RunAround(pass, k, span, count);
      runSpan = span;
      steps -= run.last - run.first + 1;
    }
    pass.droppedRun[self.line] = run;
    pass.droppedLines[d] = self.line;
  }
  pass.droppedCount = dropped;
  pass.runsNoted = steps >= 0;
}

}  // namespace

int DropRiskyKeys(State& pass, const std::uint8_t* block, int ranked) {
  RankingTables& tables = BeginStage(pass.stage->keys.ranking);
  std::fill(tables.sharedWithPrevious, tables.sharedWithPrevious + ranked, kNotMeasured);
  RiskCheck check{block, ranked, kNeighboursPerLine * static_cast<long>(ranked), {}, {}, {}};
  bool* const keep = tables.keepKey;
  std::int16_t* const droppedAt = tables.dropped;
  int dropped = 0;
  for (int k = 0; k < ranked; ++k) {
    const SortKeyRef& self = pass.sortKeys[k];
    keep[k] = true;
    if (self.risks == 0) continue;
    // A line with the same key text as the one before it meets the same
    // neighbours, the other's twin in place of itself: the same answer.
    if (k > 0 && SameKeyText(pass, k)) {
      keep[k] = keep[k - 1];
      tables.unclearFrom[k] = tables.unclearFrom[k - 1];
    } else {
      std::uint32_t r = 0;
      while (r < self.risks && RiskClear(pass, check, k, pass.risks[self.firstRisk + r])) ++r;
      keep[k] = r == self.risks;
      tables.unclearFrom[k] = static_cast<std::uint8_t>(r);
    }
    if (!keep[k]) droppedAt[dropped++] = static_cast<std::int16_t>(k);
  }
  if (dropped == 0) return ranked;
  NoteDroppedRuns(pass, ranked, dropped);
  // The kept keys between two dropped ones move down together.
  int kept = droppedAt[0];
  for (int d = 0; d < dropped; ++d) {
    const int from = droppedAt[d] + 1;
    const int to = d + 1 < dropped ? droppedAt[d + 1] : ranked;
    std::memmove(pass.sortKeys + kept, pass.sortKeys + from,
                 static_cast<std::size_t>(to - from) * sizeof *pass.sortKeys);
    kept += to - from;
  }
  return kept;
}

}  // namespace engine
