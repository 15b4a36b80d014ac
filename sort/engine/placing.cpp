#include "sort/engine/placing.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "sort/engine/compare_lines.h"
#include "sort/engine/simd.h"
#include "sort/options.h"

namespace engine {

namespace {

// Returns the bounds of line, one without a rank: the ranks of the lines
// that may compare with it otherwise than their keys do.  Below the first
// of them every line comes before it, above the last every line after it:
// the keys of those lines lie outside the run of its dropped key, and the
// risks of each, a kept key's or a placed line's, do not reach it.  A line
// without a key, or of a pass whose runs are not noted, or whose bounds
// hold no line (its risks came true against unranked lines alone), is
// compared with every line.
RankBounds BoundsOf(State& pass, int line, int ranked) {
  constexpr RankBounds kEveryLine{-1, INT16_MAX, -1};
  if (!pass.runsNoted || pass.keyPlace[line] < 0) return kEveryLine;
  const KeyRun run = pass.droppedRun[line];
  const int below = pass.rankedBelow[run.first];  // the kept keys before the run
  const int upTo = pass.rankedBelow[run.last + 1];
  int lo = below < ranked ? pass.lineRanks[pass.sortKeys[below].line] : INT16_MAX;
  int hi = upTo > 0 ? pass.lineRanks[pass.sortKeys[upTo - 1].line] : -1;
  for (int p = 0; p < pass.placedCount; ++p) {
    if (!pass.placed[p].kept) continue;
    const int other = pass.placed[p].line;
    const int place = pass.keyPlace[other];
    const bool reaches = InDroppedRun(pass, other, pass.keyPlace[line]);
    if (place >= run.first || reaches) lo = std::min<int>(lo, pass.lineRanks[other]);
    if (place <= run.last || reaches) hi = std::max<int>(hi, pass.lineRanks[other]);
  }
  if (lo > hi) return kEveryLine;
  return RankBounds{static_cast<std::int16_t>(lo), static_cast<std::int16_t>(hi), -1};
}

// Returns nothing; notes in the bounds of the count lines without a rank
// which of them have the same key text.  Lines with the same key text
// have the same sort key, and keys alike lie next to each other in the key
// order: so a line has the text of the key before its own, or of none.
// The sweeps have not begun: sweep.ranks holds each line's at its number.
void NoteSameKeys(State& pass, SweepTables& sweep, int count) {
  RankBounds* const bounds = sweep.bounds;
  auto first = [bounds](int b) {
    while (bounds[b].same != b) b = bounds[b].same;
    return b;
  };
  for (int b = 0; b < count; ++b) bounds[b].same = static_cast<std::int16_t>(b);
  for (int b = 0; b < count; ++b) {
    const int line = sweep.loose[b];
    const int place = pass.keyPlace[line];
    if (place <= 0) continue;
    const int before = pass.keyOrder[place - 1];
    if (sweep.ranks[before] < kFirstUnranked || !LinesShareKeyText(pass, before, line)) continue;
    const int u = first(sweep.ranks[before] - kFirstUnranked);
    const int v = first(b);
    bounds[std::max(u, v)].same = static_cast<std::int16_t>(std::min(u, v));
  }
  for (int b = 0; b < count; ++b) bounds[b].same = static_cast<std::int16_t>(first(b));
}

// Returns true after setting below to the number of ranked lines that go
// before line, one whose key was dropped: the ranked lines below its run,
// and those of its run that compare below it, which must be the first of
// its run.  False when a ranked line of its run compares equal to it, or
// below it behind one that compares above.
[[gnu::always_inline]] inline bool PlaceAmongRanked(State& pass, int line, std::int32_t& below) {
  const KeyRun run = pass.droppedRun[line];
  below = pass.rankedBelow[run.first];
  bool above = false;  // a ranked line of the run above it met
  for (int j = run.first; j <= run.last; ++j) {
    const int other = pass.keyOrder[j];
    if (pass.lineRanks[other] == kUnranked) continue;  // compared once both are placed
    const int c = CompareLines(pass, other, line);
    if (c == 0 || (c < 0 && above)) return false;
    above = c > 0;
    below += c < 0 ? 1 : 0;
  }
  return true;
}

// Returns true when line, one without a rank, is a copy of original.
bool CopyOfLine(State& pass, int line, int original) {
  return pass.lineRanks[line] == kUnranked && pass.stage->order.copyOf[line] == original;
}

// Returns true after putting into lines, in ascending order, the count
// lines of a pass that are strictly ordered by the comparison but for
// copies: the ranked lines in rank order (the same rank only for copies),
// each unranked one inserted among them, and its copies behind it.  A
// line whose key was dropped goes among the ranked lines of its run as
// the comparisons with them say, a line without a key where a binary
// search puts it.  Every pair of lines that are no copies is shown to
// compare as its places say:
// - two ranked lines by their ranks;
// - a line without a key, by comparing it with every other line;
// - a line whose key was dropped, with a line in the run of keys that
//   share the shortest span of its risks not found clear, by comparing
//   the two (those below it first, then those above);
// - with a ranked line outside that run, by their keys: the ranked line's
//   risks are clear against it and its own do not reach that far, so the
//   keys order the two as the comparison does, and the ranked lines before
//   it must be those whose keys are below the run and some within;
// - with another dropped line, when neither lies in the other's run, by
//   their keys for the same reason.
// A copy sorts with the line it copies.  When every pair of lines compares
// as its places say, the order is total but for copies, and every order in
// which each line is in order with its neighbour prints the same: the
// order the comb sort ends in prints so.  Returns false when a pair
// compares otherwise (equal, or against its places), or when the lines
// without a rank are too many to check.
bool OrderAroundUnranked(State& pass, int count, int ranked, std::int16_t* lines) {
  if (!pass.runsNoted) return false;
  OrderTables& order = pass.stage->order;
  UnrankedLine* const unranked = pass.unranked;
  int unrankedCount = 0;
  int keyless = 0;
  long comparisons = 0;
  auto add = [&](int line, long cost) {
    if (unrankedCount == kMostUnrankedChecked) return false;
    comparisons += cost;
    order.copyOf[line] = -1;
    order.firstCopy[line] = -1;
    unranked[unrankedCount++] = UnrankedLine{line, 0};
    return true;
  };
  auto noteCopy = [&](int line, int original) {
    order.copyOf[line] = static_cast<std::int16_t>(original);
    order.nextCopy[line] = order.firstCopy[original];
    order.firstCopy[original] = static_cast<std::int16_t>(line);
  };
  // Those with keys first, in key order: copies have the same key, so the
  // copies of a dropped line follow it there.  The others, when there are
  // any, are those without a key.
  const int withKeys = pass.droppedCount;
  std::copy(pass.droppedLines, pass.droppedLines + withKeys, order.allUnranked);
  int all = withKeys;
  if (count - ranked > withKeys)
    for (int line = 0; line < count; ++line)
      if (pass.lineRanks[line] == kUnranked && pass.keyPlace[line] < 0)
        order.allUnranked[all++] = static_cast<std::int16_t>(line);
  for (int u = 0; u < withKeys; ++u) {
    const int line = order.allUnranked[u];
    const int before = u > 0 ? order.allUnranked[u - 1] : -1;
    if (before >= 0 && pass.keyPlace[before] == pass.keyPlace[line] - 1 && Copies(before, line))
      noteCopy(line, order.copyOf[before] >= 0 ? order.copyOf[before] : before);
    else if (!add(line, pass.droppedRun[line].last - pass.droppedRun[line].first + 1))
      return false;
  }
  const int keyed = unrankedCount;
  for (int a = withKeys; a < all; ++a) {
    const int line = order.allUnranked[a];
    int original = -1;
    for (int u = keyed; u < unrankedCount && original < 0; ++u)
      if (Copies(unranked[u].line, line)) original = unranked[u].line;
    if (original >= 0)
      noteCopy(line, original);
    else if (++keyless > kMostKeylessChecked || !add(line, count))
      return false;
  }
  if (comparisons > 4 * static_cast<long>(count)) return false;
  // Where each goes among the ranked lines.  A dropped line goes behind
  // the ranked lines below its run and those of its run below it, which
  // must be the first of its run: it is compared with each of them, the
  // lines of the shortest runs first, so that a pass which is not strictly
  // ordered is found out cheaply.
  auto runLength = [&pass](const UnrankedLine& x) {
    return pass.droppedRun[x.line].last - pass.droppedRun[x.line].first;
  };
  std::sort(unranked, unranked + keyed,
            [&](const UnrankedLine& x, const UnrankedLine& y) { return runLength(x) < runLength(y); });
  for (int u = 0; u < keyed; ++u)
    if (!PlaceAmongRanked(pass, unranked[u].line, unranked[u].below)) return false;
  for (int k = 0; k < ranked; ++k) lines[k] = static_cast<std::int16_t>(pass.sortKeys[k].line);
  for (int u = keyed; u < unrankedCount; ++u) {
    int lo = 0;
    int hi = ranked;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (CompareLines(pass, lines[mid], unranked[u].line) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    unranked[u].below = lo;
  }
  // Their order among themselves where they go to the same place.
  auto before = [&pass](const UnrankedLine& x, const UnrankedLine& y) {
    return x.below != y.below ? x.below < y.below : CompareLines(pass, x.line, y.line) < 0;
  };
  for (int u = 1; u < unrankedCount; ++u)
    for (int v = u; v > 0 && before(unranked[v], unranked[v - 1]); --v) std::swap(unranked[v], unranked[v - 1]);
  // The ranked lines move up behind the unranked ones that go before
  // them, and the copies behind the lines they copy, from the top down.
  int to = count;
  for (int u = unrankedCount - 1, k = ranked - 1;; --u) {
    const int below = u >= 0 ? unranked[u].below : 0;
    for (; k >= below; --k) lines[--to] = lines[k];
    if (u < 0) break;
    for (int copy = order.firstCopy[unranked[u].line]; copy >= 0; copy = order.nextCopy[copy])
      lines[--to] = static_cast<std::int16_t>(copy);
    lines[--to] = static_cast<std::int16_t>(unranked[u].line);
  }
  for (int k = 0; k < count; ++k) order.place[lines[k]] = static_cast<std::int16_t>(k);
  auto inOrder = [&](int x, int y) {  // x compares with y as their places say
    return CompareLines(pass, x, y) == (order.place[x] < order.place[y] ? -1 : 1);
  };
  // The lines whose keys were dropped first, against the unranked lines of
  // their runs: those without a key cost a comparison with every line.
  for (int u = 0; u < unrankedCount; ++u) {
    const int line = unranked[u].line;
    if (pass.keyPlace[line] < 0) continue;
    const KeyRun run = pass.droppedRun[line];
    for (int j = run.first; j <= run.last; ++j) {
      const int other = pass.keyOrder[j];
      if (pass.lineRanks[other] == kUnranked && other != line && !CopyOfLine(pass, other, line) &&
          !inOrder(other, line))
        return false;
    }
    for (int v = u + 1; v < unrankedCount; ++v) {
      const int other = unranked[v].line;
      const int place = pass.keyPlace[other];
      if (place < 0 || (run.first <= place && place <= run.last)) continue;
      const KeyRun otherRun = pass.droppedRun[other];
      if (otherRun.first <= pass.keyPlace[line] && pass.keyPlace[line] <= otherRun.last) continue;
      if ((order.place[line] < order.place[other]) != (pass.keyPlace[line] < place)) return false;
    }
  }
  for (int u = 0; u < unrankedCount; ++u) {
    const int line = unranked[u].line;
    if (pass.keyPlace[line] >= 0) continue;
    for (int k = 0; k < count; ++k)
      if (lines[k] != line && !CopyOfLine(pass, lines[k], line) && !inOrder(lines[k], line)) return false;
  }
  return true;
}

}  // namespace

const std::int16_t* OrderWithoutSweeps(State& pass, const LineRanking& ranking) {
  const int count = pass.count;
  std::int16_t* const lines = BeginStage(pass.stage->order).lines;
  bool ordered = false;
  if (ranking.ranked == count) {
    for (int k = 0; k < count; ++k) lines[k] = static_cast<std::int16_t>(pass.sortKeys[k].line);
    ordered = true;
  } else {
    ordered = OrderAroundUnranked(pass, count, ranking.ranked, lines);
  }
  if (ordered && !gAscending) std::reverse(lines, lines + count);
  return ordered ? lines : nullptr;
}

int RankDroppedLines(State& pass, int ranked) {
  // In the compound order most dropped keys are of words in circles of the
  // comparison (a word without a vowel beside the syllables whose initial
  // consonants end within it), with long runs: placing them would compare
  // them with more keys than the sweeps then compare them with, most of
  // those comparisons answered by their bounds.
  if (!pass.runsNoted || ranked == 0 || gCompound != 0) return ranked;
  auto splitsRank = [&pass, ranked](int below) {
    return below > 0 && below < ranked &&
           pass.lineRanks[pass.sortKeys[below - 1].line] == pass.lineRanks[pass.sortKeys[below].line];
  };
  // A line whose key is dropped costs the sweeps a call in most groups of
  // lanes it meets: placing it is worth comparing it with a few keys of
  // its run.
  long budget = kPlacingPerLine * static_cast<long>(pass.droppedCount);
  int placed = 0;
  std::int16_t heads[kMostPlaced];
  int headCount = 0;
  bool previousPlaced = false;
  for (int d = 0; d < pass.droppedCount && placed < kMostPlaced; ++d) {
    const int line = pass.droppedLines[d];
    const int previous = d > 0 ? pass.droppedLines[d - 1] : -1;
    if (d > 0 && pass.keyPlace[previous] == pass.keyPlace[line] - 1 && LinesShareKeyText(pass, previous, line)) {
      if (previousPlaced) {
        pass.placed[placed] = pass.placed[placed - 1];
        pass.placed[placed++].line = static_cast<std::int16_t>(line);
      }
      continue;
    }
    const long cost = pass.droppedRun[line].last - pass.droppedRun[line].first + 1;
    previousPlaced = false;
    if (cost > budget) continue;
    budget -= cost;
    std::int32_t below = 0;
    previousPlaced = PlaceAmongRanked(pass, line, below) && !splitsRank(below);
    if (!previousPlaced) continue;
    heads[headCount++] = static_cast<std::int16_t>(placed);
    pass.placed[placed] = PlacedLine{static_cast<std::int16_t>(line), static_cast<std::int16_t>(placed),
                                     static_cast<std::int16_t>(below), true};
    ++placed;
  }
  pass.placedCount = placed;
  auto before = [&pass](const PlacedLine& x, const PlacedLine& y) {
    return x.below != y.below ? x.below < y.below : CompareLines(pass, x.line, y.line) < 0;
  };
  for (int u = 1; u < headCount; ++u)
    for (int v = u; v > 0 && before(pass.placed[heads[v]], pass.placed[heads[v - 1]]); --v)
      std::swap(heads[v], heads[v - 1]);
  for (int u = 0; u < headCount; ++u) {
    PlacedLine& x = pass.placed[heads[u]];
    const KeyRun xRun = pass.droppedRun[x.line];
    for (int v = u + 1; x.kept && v < headCount; ++v) {
      PlacedLine& y = pass.placed[heads[v]];
      const KeyRun yRun = pass.droppedRun[y.line];
      if (!y.kept || (x.below != y.below && (xRun.last < yRun.first || yRun.last < xRun.first))) continue;
      const bool related =
          InDroppedRun(pass, x.line, pass.keyPlace[y.line]) || InDroppedRun(pass, y.line, pass.keyPlace[x.line]);
      if (related ? CompareLines(pass, x.line, y.line) < 0 : pass.keyPlace[x.line] < pass.keyPlace[y.line]) continue;
      x.kept = false;
      y.kept = false;
    }
  }
  // The new ranks: the ranks of a pass are one after another from 0, so a
  // ranked line moves up by the placed lines before it, and a placed line
  // takes the rank after the line before it.
  int offset = 0;
  int k = 0;
  int last = -1;  // the new rank of the line before
  auto moveUpTo = [&](int end) {  // the ranked lines before end move up by offset
    for (; k < end; ++k) {
      std::int16_t& rank = pass.lineRanks[pass.sortKeys[k].line];
      rank = static_cast<std::int16_t>(rank + offset);
    }
  };
  for (int u = 0; u < headCount; ++u) {
    const PlacedLine& head = pass.placed[heads[u]];
    if (!head.kept) continue;
    if (k < head.below) {
      moveUpTo(head.below);
      last = pass.lineRanks[pass.sortKeys[k - 1].line];
    }
    pass.lineRanks[head.line] = static_cast<std::int16_t>(++last);
    ++offset;
  }
  if (offset > 0) moveUpTo(ranked);
  int now = ranked;
  for (int p = 0; p < placed; ++p) {
    PlacedLine& line = pass.placed[p];
    line.kept = pass.placed[line.first].kept;
    if (!line.kept) continue;
    pass.lineRanks[line.line] = pass.lineRanks[pass.placed[line.first].line];
    ++now;
  }
  return now;
}

void NoteBounds(State& pass, SweepTables& sweep, int count, int ranked) {
  static_assert(LINE_TABLE_SLOTS % kLanes == 0, "the lanes read no further than the table");
  const Lanes unranked = kUnranked - Lanes{};
  int loose = 0;
  for (int i = 0; i < count; i += kLanes) {
    unsigned bits = LaneBits(LoadLanes(pass.lineRanks + i) == unranked);
    if (count - i < kLanes) bits &= (1u << (count - i)) - 1;
    for (; bits != 0; bits &= bits - 1) {
      const int line = i + std::countr_zero(bits);
      sweep.bounds[loose] = BoundsOf(pass, line, ranked);
      sweep.loose[loose] = static_cast<std::int16_t>(line);
      sweep.ranks[line] = static_cast<std::int16_t>(kFirstUnranked + loose++);
    }
  }
  NoteSameKeys(pass, sweep, loose);
}

}  // namespace engine
