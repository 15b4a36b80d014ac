// The generator of the tests that make their input from a seed: the same
// seed gives the same lines and pairs on every machine and every run.
#pragma once

#include <cstdint>

namespace support {

// Returns the next number of the splitmix64 sequence and advances state: a
// full 64-bit value, every bit usable, a new sequence for each seed.
std::uint64_t NextRandom(std::uint64_t& state);

}  // namespace support
