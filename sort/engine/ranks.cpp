#include "sort/engine/ranks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sort/engine/compare_lines.h"
#include "sort/engine/key_order.h"
#include "sort/engine/risks.h"
#include "sort/engine/simd.h"
#include "sort/engine/sort_keys.h"
#include "sort/options.h"

namespace engine {

namespace {

// Returns true when the key text of line is the whole of its stored line.
bool KeyIsLine(State& pass, int line) {
  if (pass.texts.keysAreLines) return true;
  const KeyText key = pass.texts.byLine[line];
  return key.text == LineTable[line] && key.length == StoredLength(LineTable[line]);
}

// Returns a ranking of no lines, their key texts made ready for the
// comparison.
LineRanking Unranked(State& pass, int count) {
  PrepareTexts(pass, count);
  return {0, false, false};
}

// Returns true after setting lineRanks for the ranked sorted keys of
// sortKeys, which agree on their first shared bytes, when no two of them
// have the same rank unless their lines are copies (Copies); ranks is the
// number of ranks given.  Sorted
// neighbours differ where their heads do, or else behind them.  Twins
// share their key, and where Twins are among the keys, lines whose keys
// are their whole lines are copies when their key texts are the same.
template <bool Twins>
bool RankSorted(State& pass, const std::uint8_t* block, int ranked, std::size_t shared, int& ranks) {
  std::int32_t rank = 0;
  bool distinct = true;
  std::uint64_t previousHead = 0;
  for (int k = 0; k < ranked; ++k) {
    const SortKeyRef& key = pass.sortKeys[k];
    if (k > 0) {
      const SortKeyRef& previous = pass.sortKeys[k - 1];
      if (Twins && key.offset == previous.offset && key.length == previous.length) {
        // One key, and so one head: the rank of the line before.
        if (gProgress || !((KeyIsLine(pass, previous.line) && KeyIsLine(pass, key.line)) ||
                           Copies(previous.line, key.line)))  // the sweeps draw frames
          distinct = false;
        pass.lineRanks[key.line] = static_cast<std::int16_t>(rank);
        continue;
      }
      const std::uint64_t head = HeadOf(block, key, shared);
      if (previousHead != head || KeyBefore(block, previous, key, shared + 8))
        ++rank;
      else if (gProgress || !Copies(previous.line, key.line))  // the sweeps draw frames
        distinct = false;
      previousHead = head;
    } else {
      previousHead = HeadOf(block, key, shared);
    }
    pass.lineRanks[key.line] = static_cast<std::int16_t>(rank);
  }
  ranks = ranked > 0 ? rank + 1 : 0;
  return distinct;
}

}  // namespace

LineRanking RankLines(State& pass, int count) {
  FillLanes(pass.lineRanks, count, kUnranked);
  std::fill_n(pass.keyPlace, count, std::int16_t{-1});
  const auto caseMode = static_cast<unsigned>(gCaseMode);
  const KeyTexts texts = pass.texts;
  std::size_t text = 0;
  int i = 0;
  for (; i + 4 <= count; i += 4)
    text += texts[i].length + texts[i + 1].length + texts[i + 2].length + texts[i + 3].length;
  for (; i < count; ++i) text += texts[i].length;
  // The keys of the texts, one after another, are no longer than the key
  // of all of them joined, a separator between each.
  const std::size_t need = 8 + viet_sortkey::KeyBound(text + static_cast<std::size_t>(count), caseMode, gCompound != 0);
  if (need > UINT32_MAX) return Unranked(pass, count);  // lines so long are compared as they are
  std::size_t capacity = 0;
  std::uint8_t* const block = pass.storage.KeyBlock(need, capacity);
  if (block == nullptr) return Unranked(pass, count);
  std::size_t keysShare = SIZE_MAX;
  int twins = 0;
  BeginStage(pass.stage->keys);
  const viet_sortkey::Cut sharedCut = SharedKeyBeginning(pass, BeginStage(pass.stage->keys.building), count, block);
  pass.room = KeyRoom{block, capacity - 8, 0, sharedCut.key, 0, false, 0, 0};
  // Short lines are built whole: little of them would be left behind.
  const bool inPart = text >= 2 * kWorthLeaving * static_cast<std::size_t>(count);
  int ranked = BuildSortKeys(pass, count, block, sharedCut, inPart, keysShare, twins);
  // When every key begins alike, that beginning decides nothing: the
  // heads are taken again behind it.
  std::size_t shared = 0;
  if (ranked > 1 && (pass.room.shared > 0 || HeadOf(block, pass.sortKeys[0], 0) == HeadOf(block, pass.sortKeys[1], 0)))
    shared = SharedPrefix(pass, block, ranked, std::min<std::size_t>(keysShare, pass.sortKeys[0].length));
  BeginStage(pass.stage->keys.sorting);
  SortKeysFrom(pass, block, 0, ranked, shared, shared);
  if (pass.room.dead > 0)  // they went behind the rest of their runs
    ranked = static_cast<int>(std::remove_if(pass.sortKeys, pass.sortKeys + ranked,
                                             [](const SortKeyRef& key) { return key.state == kDead; }) -
                              pass.sortKeys);
  if (twins > 0) ranked = WithTwins(pass, ranked);
  if (pass.room.risky) ranked = DropRiskyKeys(pass, block, ranked);
  int ranks = 0;
  const bool distinct = twins > 0 ? RankSorted<true>(pass, block, ranked, shared, ranks)
                                  : RankSorted<false>(pass, block, ranked, shared, ranks);
  // A line without a rank is compared by its key with other lines.
  if (ranked == 0)
    PrepareTexts(pass, count);
  else if (ranked < count) {
    std::memset(pass.preparedAt, 0xFF, static_cast<std::size_t>(count) * sizeof *pass.preparedAt);
    pass.preparedCount = 0;
  }
  return {ranked, distinct, ranked == count && ranks == count};
}

}  // namespace engine
