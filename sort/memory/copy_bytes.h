// Copying the bytes of one short line.  Most lines are a few dozen bytes:
// a call of memcpy costs more than the copy itself there, so a short copy
// is done in place, in pieces from each end that may overlap.
#ifndef SORT_MEMORY_COPY_BYTES_H
#define SORT_MEMORY_COPY_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The most bytes CopyShortBytes takes.
inline constexpr std::size_t kShortCopy = 32;

// Returns nothing; copies the n bytes at from to to, which do not overlap
// them, n at most kShortCopy.  Reads and writes only those n bytes, in
// two pieces, from each end, that may overlap.
[[gnu::always_inline]] inline void CopyShortBytes(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
#if defined(__SSE2__)
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), head);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), tail);
#else
    std::uint64_t piece[4];
    std::memcpy(piece, from, 16);
    std::memcpy(piece + 2, from + n - 16, 16);
    std::memcpy(to, piece, 16);
    std::memcpy(to + n - 16, piece + 2, 16);
#endif
    return;
  }
  if (n >= 8) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
    return;
  }
  if (n >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
    return;
  }
  if (n > 0) {
    // One, two or three bytes: the first, the middle and the last.
    const char first = from[0];
    const char middle = from[n / 2];
    const char last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  }
}

#endif  // SORT_MEMORY_COPY_BYTES_H
