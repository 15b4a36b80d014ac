/*
 * Fills and compares in wide blocks while a whole block still fits, then finishes the rest in
 * smaller steps, so neither function touches anything past the lengths given.
 */
#include "sort/engine/simd.h"

namespace engine {

void FillLanes(std::int16_t* to, int n, std::int16_t value) {
  // Subtracting a zero vector from the scalar copies value into every lane.
  const Lanes lanes = value - Lanes{};
  int i = 0;
  for (; i + kLanes <= n; i += kLanes) std::memcpy(to + i, &lanes, sizeof lanes);
  for (; i < n; ++i) to[i] = value;
}

std::size_t CommonLength(const std::uint8_t* x, std::size_t n, const std::uint8_t* y, std::size_t m) {
  const std::size_t most = n < m ? n : m;
  std::size_t i = 0;
#if defined(__SSE2__)
  auto same16 = [&](std::size_t at) {  // a bit for each of 16 bytes alike
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
  };
  for (; i + 32 <= most; i += 32) {
    // The second half's bits sit above the first's, so the trailing ones count on across both: a
    // first difference at byte 20 leaves bits 0 to 19 set and gives 20.
    const unsigned same = same16(i) | same16(i + 16) << 16;
    if (same != 0xFFFFFFFF) return i + static_cast<std::size_t>(std::countr_one(same));
  }
  if (i + 16 <= most) {
    const unsigned same = same16(i);
    if (same != 0xFFFF) return i + static_cast<std::size_t>(std::countr_one(same));
    i += 16;
  }
#endif
  for (; i + 8 <= most; i += 8) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, x + i, 8);
    std::memcpy(&b, y + i, 8);
    if (a != b) {
      const std::uint64_t diff = a ^ b;  // its first set byte in memory order
      // A first difference at byte 3 gives a bit from 24 to 31, and so 3.
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
      return i + static_cast<std::size_t>(bit / 8);
    }
  }
  while (i < most && x[i] == y[i]) ++i;
  // Equals most when the shorter string begins the longer, and 0 when either is empty.
  return i;
}

}  // namespace engine
