#include "sort/engine/compare_lines.h"

#include <cstdint>
#include <cstring>

#include "sort/options.h"
#include "viet/internal/compare.h"

namespace engine {

bool Copies(int x, int y) {
  const char* a = LineTable[x];
  const char* b = LineTable[y];
  const std::size_t n = StoredLength(a);
  return n == StoredLength(b) && std::memcmp(a, b, n) == 0;
}

bool LinesShareKeyText(const State& pass, int x, int y) {
  const KeyText a = pass.KeyTextOf(x);
  const KeyText b = pass.KeyTextOf(y);
  return a.length == b.length && std::memcmp(a.text, b.text, a.length) == 0;
}

void PrepareTexts(State& pass, int count) {
  for (int i = 0; i < count; ++i) {
    pass.preparedTexts[i] = viet_compare::PrepareText(pass.KeyTextOf(i).text);
    pass.preparedAt[i] = static_cast<std::int16_t>(i);
  }
}

namespace {

// Returns the key text of line made ready for the comparison.
const viet_compare::PreparedText& PreparedTextOf(State& pass, int line) {
  if (pass.preparedAt[line] < 0) {
    pass.preparedAt[line] = static_cast<std::int16_t>(pass.preparedCount);
    pass.preparedTexts[pass.preparedCount++] = viet_compare::PrepareText(pass.KeyTextOf(line).text);
  }
  return pass.preparedTexts[pass.preparedAt[line]];
}

// Returns the comparison of lines x and y of the pass, one of them or both
// without a rank, by their keys.  Two lines with sort keys, neither of
// them in the other's dropped run, compare as their sort keys do: the
// risks of each are clear against the other (OrderAroundUnranked).
int CompareUnranked(State& pass, int x, int y) {
  if (pass.runsNoted) {
    const int px = pass.keyPlace[x];
    const int py = pass.keyPlace[y];
    if (px >= 0 && py >= 0 && !InDroppedRun(pass, x, py) && !InDroppedRun(pass, y, px)) return px < py ? -1 : 1;
  }
  // The late sweeps meet the same neighbours again and again: the answers
  // are kept, the lower line's number first.
  const bool turned = x > y;
  const auto pair = static_cast<std::uint32_t>(turned ? y << 16 | x : x << 16 | y);
  ComparedPair& kept = pass.compared[(pair * 0x9E3779B1u) >> (32 - kComparedBits)];
  if (kept.stamp == pass.stamp && kept.pair == pair) return turned ? -kept.result : kept.result;
  const int result = viet_compare::ComparePrepared(PreparedTextOf(pass, x), PreparedTextOf(pass, y),
                                                   static_cast<unsigned>(gCaseMode), gCompound);
  kept = ComparedPair{pair, static_cast<std::int8_t>(turned ? -result : result), pass.stamp};
  return result;
}

}  // namespace

[[gnu::noinline]] int CompareLoose(State& pass, int rx, int ry, int x, int y) {
  const RankBounds* const bounds = pass.stage->sweep.bounds;
  if (rx < kFirstUnranked) {
    const RankBounds b = bounds[ry - kFirstUnranked];
    if (rx < b.lo) return -1;
    if (rx > b.hi) return 1;
  } else if (ry < kFirstUnranked) {
    const RankBounds b = bounds[rx - kFirstUnranked];
    if (ry < b.lo) return 1;
    if (ry > b.hi) return -1;
  } else if (bounds[rx - kFirstUnranked].same == bounds[ry - kFirstUnranked].same) {
    return 0;
  }
  return CompareUnranked(pass, x, y);
}

[[gnu::noinline]] int CompareLines(State& pass, int x, int y) {
  const int rx = pass.lineRanks[x];
  const int ry = pass.lineRanks[y];
  if (rx != kUnranked && ry != kUnranked) return (rx > ry) - (rx < ry);
  return CompareUnranked(pass, x, y);
}

}  // namespace engine
