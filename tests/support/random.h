// The generator of the tests that make their input from a seed: the same
// seed gives the same lines and pairs on every machine and every run.  Every
// test draws from it, never from std::rand or a standard distribution, whose
// results may differ from one C++ library to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace support {

// Returns the next number of the splitmix64 sequence and advances state: a
// full 64-bit value, every bit usable, a new sequence for each seed.
std::uint64_t NextRandom(std::uint64_t& state);

// Returns nothing; puts items in an order drawn from state and advances it
// (Fisher-Yates: from the last place down, each place takes one of the items
// not yet placed).
template <class T>
void Shuffle(std::vector<T>& items, std::uint64_t& state) {
  for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[NextRandom(state) % i]);
}

}  // namespace support
