// Lanes and bytes: eight lanes of sixteen bits, for the tables of ranks
// and line numbers that the sort fills and sweeps, and the byte strings of
// the sort keys read eight and sixteen bytes at a time.
#ifndef SORT_ENGINE_SIMD_H
#define SORT_ENGINE_SIMD_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

// Eight lanes of sixteen bits.
constexpr int kLanes = 8;
using Lanes = std::int16_t __attribute__((vector_size(kLanes * sizeof(std::int16_t))));

// Returns nothing; sets the first n of to to value, eight at a time.
void FillLanes(std::int16_t* to, int n, std::int16_t value);

// Returns the eight lanes at from.
inline Lanes LoadLanes(const std::int16_t* from) {
  Lanes v;
  std::memcpy(&v, from, sizeof v);
  return v;
}

// Returns one bit for each lane of v, a comparison's result (each lane all
// ones or all zeros): bit l set where lane l is.
inline unsigned LaneBits(Lanes v) {
#if defined(__SSE2__)
  const __m128i lanes = reinterpret_cast<__m128i>(v);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(lanes, _mm_setzero_si128())));
#else
  unsigned bits = 0;
  for (int l = 0; l < kLanes; ++l) bits |= static_cast<unsigned>(v[l] & 1) << l;
  return bits;
#endif
}

// Returns the first eight bytes of the n bytes at key as a number, the
// first byte highest and zeros behind a shorter key.  Reads eight bytes
// whatever n is: the key block has eight to spare behind its last key.
inline std::uint64_t Head(const std::uint8_t* key, std::size_t n) {
  std::uint64_t head;
  std::memcpy(&head, key, 8);
  if constexpr (std::endian::native == std::endian::little) head = __builtin_bswap64(head);
  return n < 8 ? head & ~(~std::uint64_t{0} >> (8 * n)) : head;
}

// Returns the length of the beginning that the n bytes at x and the m
// bytes at y share.
std::size_t CommonLength(const std::uint8_t* x, std::size_t n, const std::uint8_t* y, std::size_t m);

}  // namespace engine

#endif  // SORT_ENGINE_SIMD_H
