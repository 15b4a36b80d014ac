#include "sort/io/input.h"

#include <sys/types.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && defined(__SSE2__)
#include <immintrin.h>

#include "sort/engine/cpu.h"
#define TALVEK_WIDE_LINE_ENDS 1
#endif

bool AppendToLine(LineBuffer& line, const char* bytes, std::size_t n, const RunAllocator& alloc) {
  // One byte more than the line needs, for the NUL the run puts behind it.
  if (n >= SIZE_MAX - line.size) return false;
  std::size_t need = line.size + n + 1;
  if (need > line.capacity) {
    std::size_t capacity = line.capacity < 256 ? 256 : line.capacity;
    while (capacity < need) capacity = capacity > SIZE_MAX / 2 ? need : capacity * 2;
    char* grown = static_cast<char*>(alloc.allocate(capacity, alloc.context));
    if (grown == nullptr) return false;
    if (line.size > 0) std::memcpy(grown, line.data, line.size);
    if (line.data != nullptr) alloc.release(line.data, alloc.context);
    line.data = grown;
    line.capacity = capacity;
  }
  std::memcpy(line.data + line.size, bytes, n);
  line.size += n;
  return true;
}

void ReleaseLine(LineBuffer& line, const RunAllocator& alloc) {
  if (line.data != nullptr) alloc.release(line.data, alloc.context);
  line = LineBuffer{};
}
InputSource::InputSource(int fd, char* block, std::size_t size)
    : fd_(fd), start_(::lseek(fd, 0, SEEK_CUR)), block_(block), size_(size) {
  if (start_ > 0) blockStart_ = static_cast<unsigned long long>(start_);
}

bool InputSource::Fill() {
  blockStart_ += end_;
  windowSize_ = 0;
  for (;;) {
    ssize_t got = ::read(fd_, block_, size_);
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(got);
    if (got == 0) eof_ = true;
    return true;
  }
}

#if defined(TALVEK_WIDE_LINE_ENDS)
namespace {

// What FindLineEndWide finds: the first LF, or null, and whether a NUL lies
// before it; returned whole, in two registers, so that the caller's nul
// need not live in memory.
struct LineEnd {
  const char* lf;
  bool nul;
};

// Returns FindLineEnd's answer for the n bytes at from, of which the first
// i hold no LF and hold a NUL where nuls is not 0: thirty-two bytes in one
// step, as far as they lie whole within the n, on a processor with AVX2;
// then a byte at a time.
[[gnu::target("avx2"), gnu::noinline]] LineEnd FindLineEndWide(const char* from, std::size_t i, std::size_t n,
                                                               unsigned nuls) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  for (; i + 32 <= n; i += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    const auto lfs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, lf)));
    const auto zeros = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, zero)));
    if (lfs != 0) {
      const int at = std::countr_zero(lfs);
      return LineEnd{from + i + at, nuls != 0 || (zeros & ((1u << at) - 1)) != 0};
    }
    nuls |= zeros;
  }
  for (; i < n; ++i) {
    if (from[i] == '\n') return LineEnd{from + i, nuls != 0};
    nuls |= from[i] == '\0' ? 1u : 0u;
  }
  return LineEnd{nullptr, nuls != 0};
}

}  // namespace
#endif

bool LineEndsFoundWide() {
#if defined(TALVEK_WIDE_LINE_ENDS)
  return engine::gHasAvx2;
#else
  return false;
#endif
}

namespace {

// Returns FindLineEnd's answer; wide() tells, only where the first sixteen
// bytes hold no LF, whether to take the wide steps.
template <typename Wide>
[[gnu::always_inline]] inline const char* FindLineEndWith(Wide wide, const char* from, std::size_t n, bool& nul) {
  std::size_t i = 0;
  unsigned nuls = 0;
#if defined(__SSE2__)
  // Sixteen bytes first, where a short line ends, then thirty-two at a
  // time, as far as they lie whole within the n: in one step where the
  // processor has AVX2 (wide), in two halves elsewhere.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  auto load = [from](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)); };
  auto bits = [](__m128i mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); };
  // Returns the first LF of a step whose LFs and NULs are lfs and zeros.
  auto found = [&](unsigned lfs, unsigned zeros) {
    const int at = std::countr_zero(lfs);
    nul = nuls != 0 || (zeros & ((1u << at) - 1)) != 0;
    return from + i + at;
  };
  if (n >= 16) {
    const __m128i bytes = load(0);
    const unsigned lfs = bits(_mm_cmpeq_epi8(bytes, lf));
    const unsigned zeros = bits(_mm_cmpeq_epi8(bytes, zero));
    if (lfs != 0) return found(lfs, zeros);
    nuls = zeros;
    i = 16;
#if defined(TALVEK_WIDE_LINE_ENDS)
    if (wide()) {
      const LineEnd end = FindLineEndWide(from, i, n, nuls);
      nul = end.nul;
      return end.lf;
    }
#endif
  }
  (void)wide;
  for (; i + 32 <= n; i += 32) {
    const __m128i low = load(i);
    const __m128i high = load(i + 16);
    const __m128i lfLow = _mm_cmpeq_epi8(low, lf);
    const __m128i lfHigh = _mm_cmpeq_epi8(high, lf);
    const __m128i nulLow = _mm_cmpeq_epi8(low, zero);
    const __m128i nulHigh = _mm_cmpeq_epi8(high, zero);
    if (bits(_mm_or_si128(_mm_or_si128(lfLow, lfHigh), _mm_or_si128(nulLow, nulHigh))) == 0) continue;
    const unsigned lfs = bits(lfLow) | bits(lfHigh) << 16;
    const unsigned zeros = bits(nulLow) | bits(nulHigh) << 16;
    if (lfs != 0) return found(lfs, zeros);
    nuls |= zeros;
  }
#endif
  for (; i < n; ++i) {
    if (from[i] == '\n') {
      nul = nuls != 0;
      return from + i;
    }
    nuls |= from[i] == '\0' ? 1u : 0u;
  }
  nul = nuls != 0;
  return nullptr;
}

}  // namespace

const char* FindLineEnd(const char* from, std::size_t n, bool& nul) {
  return FindLineEndWith([] { return LineEndsFoundWide(); }, from, n, nul);
}

const char* FindLineEndIn(bool wide, const char* from, std::size_t n, bool& nul) {
  return FindLineEndWith([wide] { return wide; }, from, n, nul);
}

ReadResult InputSource::ReadLine(LineBuffer& line, const RunAllocator& alloc) {
  line.size = 0;
  for (;;) {
    if (pos_ == end_) {
      if (eof_ || !Fill()) {
        if (!eof_) return ReadResult::ERROR;
        return line.size > 0 ? ReadResult::LINE : ReadResult::END;
      }
      continue;
    }
    const char* from = block_ + pos_;
    const void* newline = std::memchr(from, '\n', end_ - pos_);
    std::size_t take = newline != nullptr
                           ? static_cast<std::size_t>(static_cast<const char*>(newline) - from) + 1
                           : end_ - pos_;
    // On failure the bytes stay in the block, so that CopyRest still finds them.
    if (!AppendToLine(line, from, take, alloc)) return ReadResult::NO_MEMORY;
    pos_ += take;
    if (newline != nullptr) return ReadResult::LINE;
  }
}

int InputSource::Rewind() {
  if (::lseek(fd_, start_, SEEK_SET) < 0) return errno;
  blockStart_ = static_cast<unsigned long long>(start_);
  pos_ = end_ = 0;
  eof_ = false;
  return 0;
}

int InputSource::SeekTo(unsigned long long offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return errno;
  blockStart_ = offset;
  pos_ = end_ = 0;
  eof_ = false;
  windowSize_ = 0;
  return 0;
}

bool InputSource::ReadAtThrough(unsigned long long offset, char* dest, std::size_t n) {
  while (n > 0) {
    if (offset >= windowStart_ && offset - windowStart_ < windowSize_) {
      const auto skip = static_cast<std::size_t>(offset - windowStart_);
      const std::size_t take = n < windowSize_ - skip ? n : windowSize_ - skip;
      std::memcpy(dest, block_ + skip, take);
      dest += take;
      offset += take;
      n -= take;
      continue;
    }
    // A piece as large as the block goes straight to its place; a smaller
    // one brings in the block's worth of input that follows it.
    const bool direct = n >= size_;
    char* to = direct ? dest : block_;
    const std::size_t want = direct ? n : size_;
    if (!direct) windowSize_ = 0;
    ssize_t got = ::pread(fd_, to, want, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    if (got == 0) {
      error_ = 0;
      return false;
    }
    if (direct) {
      dest += got;
      offset += static_cast<unsigned long long>(got);
      n -= static_cast<std::size_t>(got);
    } else {
      windowStart_ = offset;
      windowSize_ = static_cast<std::size_t>(got);
    }
  }
  return true;
}

int InputSource::CopyRest(OutputSink& out, bool& readFailed) {
  for (;;) {
    if (pos_ < end_ && !out.Write(block_ + pos_, end_ - pos_)) {
      readFailed = false;
      return out.Error();
    }
    pos_ = end_;
    if (eof_) return 0;
    if (!Fill()) {
      readFailed = true;
      return error_;
    }
  }
}

void InputSource::SwitchTo(int fd) {
  fd_ = fd;
  start_ = ::lseek(fd, 0, SEEK_CUR);
  blockStart_ = start_ > 0 ? static_cast<unsigned long long>(start_) : 0;
  pos_ = end_ = 0;
  eof_ = false;
  windowSize_ = 0;
}
