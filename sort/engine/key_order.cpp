#include "sort/engine/key_order.h"

#include <algorithm>
#include <cstring>

#include "sort/engine/simd.h"
#include "sort/engine/sort_keys.h"

namespace engine {

namespace {

// Returns the end of the keys left of sortKeys[lo..hi) once those that
// are dead are moved behind them.
int LeaveDead(State& pass, int lo, int hi) {
  return static_cast<int>(
      std::partition(pass.sortKeys + lo, pass.sortKeys + hi, [](const SortKeyRef& key) { return key.state != kDead; }) -
      pass.sortKeys);
}

// A few keys, or keys alike far beyond where they begin to be, are sorted
// by the whole of their bytes rather than eight bytes at a time.
constexpr int kFewKeys = 5;
constexpr std::size_t kFarthest = 128;

// Returns nothing; sorts sortKeys[lo..hi) by the whole of their bytes
// from depth on, building on every part that begins or is the same as a
// neighbour, until none does.  Dead keys go behind the rest.
void SortFewKeys(State& pass, int lo, int hi, std::size_t depth) {
  // Parts still alike after a round are built on twice as far in the next.
  for (std::size_t step = kPartStep;; step = std::min(2 * step, kPartStep << 10)) {
    const std::uint8_t* const block = pass.room.block;
    std::sort(pass.sortKeys + lo, pass.sortKeys + hi,
              [block, depth](const SortKeyRef& x, const SortKeyRef& y) { return KeyBefore(block, x, y, depth); });
    bool builtOn = false;
    for (int k = lo + 1; pass.room.parts > 0 && k < hi; ++k) {
      SortKeyRef& x = pass.sortKeys[k - 1];
      SortKeyRef& y = pass.sortKeys[k];
      if (x.state != kPart && y.state != kPart) continue;
      const std::size_t same =
          depth + CommonLength(block + x.offset + depth, x.length - depth, block + y.offset + depth, y.length - depth);
      if (same < x.length && same < y.length) continue;  // they differ before the end of each
      for (SortKeyRef* key : {&x, &y})
        if (key->state == kPart) BuildOn(pass, *key, same + step);
      builtOn = true;
    }
    if (!builtOn) return;
    hi = LeaveDead(pass, lo, hi);
  }
}

}  // namespace

std::size_t SharedPrefix(State& pass, const std::uint8_t* block, int count, std::size_t known) {
  if (count == 0) return 0;
  const std::uint8_t* first = block + pass.sortKeys[0].offset;
  std::size_t shared = pass.sortKeys[0].length;
  for (int k = 1; k < count && shared > known; ++k) {
    const std::size_t from = std::min<std::size_t>(known, pass.sortKeys[k].length);
    const SortKeyRef& key = pass.sortKeys[k];
    shared = from + CommonLength(first + from, shared - from, block + key.offset + from, key.length - from);
  }
  return shared;
}

bool KeyBefore(const std::uint8_t* block, const SortKeyRef& x, const SortKeyRef& y, std::size_t agreed) {
  const std::size_t n = x.length < y.length ? x.length : y.length;
  if (n > agreed) {
    const int c = std::memcmp(block + x.offset + agreed, block + y.offset + agreed, n - agreed);
    if (c != 0) return c < 0;
  }
  return x.length < y.length;
}

void SortKeysFrom(State& pass, const std::uint8_t* block, int lo, int hi, std::size_t depth, std::size_t shallowest) {
  if (hi - lo <= kFewKeys || depth > shallowest + kFarthest) {
    SortFewKeys(pass, lo, hi, depth);
    return;
  }
  // A part that ends within the next eight bytes is built on past them,
  // so that only whole keys end there.  No part is shorter than kPartKey.
  const int all = hi;
  bool died = false;
  for (int k = depth + 8 < kPartKey ? hi : lo; pass.room.parts > 0 && k < hi; ++k) {
    SortKeyRef& key = pass.sortKeys[k];
    if (key.state != kPart || key.length > depth + 8) continue;
    BuildOn(pass, key, depth + 8 + kPartStep);
    died = died || key.state == kDead;
  }
  if (died) {
    hi = LeaveDead(pass, lo, hi);
    if (hi - lo <= kFewKeys) {
      SortFewKeys(pass, lo, hi, depth);
      return;
    }
  }
  // The first eight bytes are the heads the keys came with.
  PlacedHead* const heads = pass.stage->keys.sorting.heads;
  bool alike = true;
  for (int k = lo; k < hi; ++k) {
    const SortKeyRef& key = pass.sortKeys[k];
    const std::uint64_t head = HeadOf(block, key, depth);
    heads[k] = PlacedHead{head, static_cast<std::uint32_t>(k)};
    alike = alike && head == heads[lo].head;
  }
  if (!alike) {
    std::sort(heads + lo, heads + hi, [](const PlacedHead& x, const PlacedHead& y) { return x.head < y.head; });
    for (int k = lo; k < hi; ++k) pass.spareKeys[k] = pass.sortKeys[heads[k].place];
    if (depth == shallowest) {  // all of them, and the dead behind them
      std::copy(pass.sortKeys + hi, pass.sortKeys + all, pass.spareKeys + hi);
      std::swap(pass.sortKeys, pass.spareKeys);
    } else {
      std::memcpy(pass.sortKeys + lo, pass.spareKeys + lo, static_cast<std::size_t>(hi - lo) * sizeof *pass.sortKeys);
    }
  }
  const std::size_t next = depth + 8;
  for (int k = lo; k < hi;) {
    int end = k + 1;
    while (end < hi && heads[end].head == heads[k].head) ++end;
    if (end - k <= kFewKeys) {
      if (end - k > 1) SortFewKeys(pass, k, end, next);
    } else {
      // A key that ends within these eight bytes is a beginning of every
      // other key of the run: those go first, the shortest first.
      SortKeyRef* const ended = std::partition(pass.sortKeys + k, pass.sortKeys + end,
                                               [next](const SortKeyRef& x) { return x.length <= next; });
      std::sort(pass.sortKeys + k, ended, [](const SortKeyRef& x, const SortKeyRef& y) { return x.length < y.length; });
      const int rest = static_cast<int>(ended - pass.sortKeys);
      if (end - rest > 1) SortKeysFrom(pass, block, rest, end, next, shallowest);
    }
    k = end;
  }
}

}  // namespace engine
