// The order of the sort keys of a pass: byte order, a proper prefix
// first, found eight bytes at a time as a number, parts built on as far
// as a neighbour makes them alike.
#ifndef SORT_ENGINE_KEY_ORDER_H
#define SORT_ENGINE_KEY_ORDER_H

#include <cstddef>
#include <cstdint>

#include "sort/engine/state.h"

namespace engine {

// Returns the length of the beginning that the first count keys of
// sortKeys share, no longer than the shortest of them, given that they
// share at least their first known bytes.
std::size_t SharedPrefix(State& pass, const std::uint8_t* block, int count, std::size_t known);

// Returns true when key x comes before key y in byte order, a proper
// prefix first; the two agree on their first agreed bytes, the shorter
// one padded with zeros.
bool KeyBefore(const std::uint8_t* block, const SortKeyRef& x, const SortKeyRef& y, std::size_t agreed);

// Returns nothing; sorts sortKeys[lo..hi) in byte order, a proper prefix
// first, building on parts as far as that needs.  Their keys agree on
// their first depth bytes and none is shorter; shallowest is the depth the
// sort began at, the length all keys share.  Dead keys go behind the rest.
void SortKeysFrom(State& pass, const std::uint8_t* block, int lo, int hi, std::size_t depth,
                  std::size_t shallowest);

}  // namespace engine

#endif  // SORT_ENGINE_KEY_ORDER_H
