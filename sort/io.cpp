#include "sort/io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sort/huge_block.h"

#if defined(__SANITIZE_ADDRESS__)
#define TALVEK_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVEK_POOL_POISON 1
#endif
#endif
#if defined(TALVEK_POOL_POISON)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The heap of the run: the stored lines are small and many, and go all
// at once when a pass ends, so the small blocks are cut one after the other
// from chunks taken from malloc, or from the huge block (sort/huge_block.h)
// once two chunks from malloc are not enough; a chunk goes back as soon as
// its last block does.  Each block has in front of it how far into its
// chunk it lies, in two bytes (0 for a large block taken from malloc on its
// own).  The blocks hold bytes only, the lines and the line buffer, so
// they are cut byte by byte: a page the lines take costs more than any
// work on them.  Where AddressSanitizer watches, a block has its size in
// front of it too and is aligned as malloc's are: the unused parts of a
// chunk and every released block are poisoned there, so a line that
// overruns its block is still caught.
struct Chunk {
  std::size_t live;  // blocks handed out and not yet released
  std::size_t used;  // bytes of the chunk taken, this header included
};
constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kLargestPooled = 1024;
using ChunkOffset = std::uint16_t;
static_assert(kChunkSize - 1 <= UINT16_MAX, "a block's place in its chunk fits its header");
#if defined(TALVEK_POOL_POISON)
constexpr bool kPoisoned = true;
constexpr std::size_t kAlign = alignof(std::max_align_t);
constexpr std::size_t kHeader = 2 * kAlign;  // the offset, the size, and a red zone
#else
constexpr bool kPoisoned = false;
constexpr std::size_t kAlign = 1;
constexpr std::size_t kHeader = sizeof(ChunkOffset);
#endif
constexpr std::size_t kChunkHeader = (sizeof(Chunk) + kAlign - 1) / kAlign * kAlign;

Chunk* gChunk = nullptr;  // the chunk new blocks are cut from

void Poison(void* at, std::size_t n) {
#if defined(TALVEK_POOL_POISON)
  ASAN_POISON_MEMORY_REGION(at, n);
#else
  (void)at;
  (void)n;
#endif
}

void Unpoison(void* at, std::size_t n) {
#if defined(TALVEK_POOL_POISON)
  ASAN_UNPOISON_MEMORY_REGION(at, n);
#else
  (void)at;
  (void)n;
#endif
}

// Returns a block of size bytes of its own from malloc, or null.
[[gnu::noinline]] void* LargeBlock(std::size_t size) {
  if (size > SIZE_MAX - kHeader) return nullptr;
  char* block = static_cast<char*>(std::malloc(kHeader + size));
  if (block == nullptr) return nullptr;
  const ChunkOffset none = 0;
  std::memcpy(block, &none, sizeof none);
  return block + kHeader;
}

// Chunks from malloc held at once before more come from the huge block:
// lines that take more than these take the block, and lines expected to
// (HugeBlockExpected) take it from their first chunk.  Once the block is
// mapped, every chunk comes from it while it has one.
constexpr int kChunksBeforeHugeBlock = 2;
int gChunksHeld = 0;

// Returns a new chunk to cut blocks from, which becomes gChunk, or null.
// The chunk left behind goes back with its last block.
[[gnu::noinline]] Chunk* NewChunk() {
  void* taken = nullptr;
  if (HugeBlock(gChunksHeld >= kChunksBeforeHugeBlock || HugeBlockExpected()) != nullptr)
    taken = TakeHugeChunk(kChunkSize);
  if (taken == nullptr && (taken = std::malloc(kChunkSize)) != nullptr) ++gChunksHeld;
  auto* const chunk = static_cast<Chunk*>(taken);
  if (chunk == nullptr) return nullptr;
  chunk->live = 0;
  chunk->used = kChunkHeader;
  Poison(reinterpret_cast<char*>(chunk) + kChunkHeader, kChunkSize - kChunkHeader);
  gChunk = chunk;
  return chunk;
}

void* PoolAllocate(std::size_t size, void*) {
  if (size > kLargestPooled) return LargeBlock(size);
  const std::size_t need = kHeader + (size + kAlign - 1) / kAlign * kAlign;
  Chunk* chunk = gChunk;
  if ((chunk == nullptr || chunk->used + need > kChunkSize) && (chunk = NewChunk()) == nullptr) return nullptr;
  const auto offset = static_cast<ChunkOffset>(chunk->used);
  char* block = reinterpret_cast<char*>(chunk) + offset;
  chunk->used += need;
  ++chunk->live;
  Unpoison(block, kHeader);
  std::memcpy(block, &offset, sizeof offset);
  if constexpr (kPoisoned) {
    std::memcpy(block + sizeof(std::size_t), &size, sizeof size);
    Poison(block, kHeader);
    Unpoison(block + kHeader, size);
  }
  return block + kHeader;
}

void PoolRelease(void* released, void*) {
  char* block = static_cast<char*>(released) - kHeader;
  Unpoison(block, kHeader);
  ChunkOffset offset;
  std::memcpy(&offset, block, sizeof offset);
  if (offset == 0) {
    std::free(block);
    return;
  }
  auto* const chunk = reinterpret_cast<Chunk*>(block - offset);
  if constexpr (kPoisoned) {
    std::size_t size;
    std::memcpy(&size, block + sizeof(std::size_t), sizeof size);
    Poison(block, kHeader + size);
  }
  if (--chunk->live > 0) return;
  if (chunk == gChunk) gChunk = nullptr;
  Unpoison(chunk, kChunkSize);
  if (InHugeBlock(chunk)) {
    GiveBackHugeChunk(chunk);
  } else {
    --gChunksHeld;
    std::free(chunk);
  }
}

// Returns true when all n bytes reached fd; otherwise false with err set.
bool WriteAll(int fd, const char* bytes, std::size_t n, int& err) {
  while (n > 0) {
    ssize_t done = ::write(fd, bytes, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    bytes += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// A spool that landed on 0, 1 or 2 (because the caller closed one of
// them) would later be taken for standard input or output: move it up.
int AboveStandard(int fd, int& err) {
  if (fd >= 3) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) err = errno;
  ::close(fd);
  return moved;
}

}  // namespace

RunAllocator HeapAllocator() { return RunAllocator{PoolAllocate, PoolRelease, nullptr}; }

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

void ErrorSink::Write(const char* bytes, std::size_t n) {
  if (!gather_) {
    WriteUnchecked(fd_, bytes, n);
    return;
  }
  if (n > size_ - used_) {
    Flush();
    if (n >= size_) {
      WriteUnchecked(fd_, bytes, n);
      return;
    }
  }
  std::memcpy(buffer_ + used_, bytes, n);
  used_ += n;
}

void ErrorSink::Flush() {
  const std::size_t n = used_;
  used_ = 0;
  if (n > 0) WriteUnchecked(fd_, buffer_, n);
}

bool OutputSink::WriteThrough(const char* bytes, std::size_t n) {
  if (error_ != 0) return false;
  if (errors_ != nullptr) errors_->Flush();
  return WriteAll(fd_, bytes, n, error_);
}

bool OutputSink::Write(const char* bytes, std::size_t n) {
  if (error_ != 0) return false;
  if (n == 0) return true;  // bytes may then be null: a line buffer never allocated
  if (n > size_ - used_) {
    if (!Flush()) return false;
    // A piece as large as the buffer gains nothing from a copy.
    if (n >= size_) return WriteThrough(bytes, n);
  }
  std::memcpy(buffer_ + used_, bytes, n);
  used_ += n;
  return true;
}

bool OutputSink::WriteLineThrough(const char* bytes, std::size_t n) {
  return Write(bytes, n) && Write("\n", 1);
}

bool OutputSink::Flush() {
  std::size_t n = used_;
  used_ = 0;
  return WriteThrough(buffer_, n);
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

const char* FindLineEnd(const char* from, std::size_t n, bool& nul) {
  std::size_t i = 0;
  unsigned nuls = 0;
#if defined(__SSE2__)
  // Sixteen bytes first, where a short line ends, then thirty-two at a
  // time, as far as they lie whole within the n.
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
  }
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

int OpenSpool(const char* dir, int& err) {
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    // Not every file system offers O_TMPFILE: make a named file and
    // unlink it before anything is written to it.
    char path[4096];
    static constexpr char kPattern[] = "/talvek-XXXXXX";
    std::size_t dirLength = std::strlen(dir);
    if (dirLength + sizeof kPattern > sizeof path) {
      err = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(path, dir, dirLength);
    std::memcpy(path + dirLength, kPattern, sizeof kPattern);
    fd = ::mkostemp(path, O_CLOEXEC);  // mode 0600
    if (fd < 0) {
      err = errno;
      return -1;
    }
    ::unlink(path);
  }
  return AboveStandard(fd, err);
}

void WriteUnchecked(int fd, const char* bytes, std::size_t n) {
  int ignored = 0;
  WriteAll(fd, bytes, n, ignored);
}

SigpipeIgnored::SigpipeIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ignoring_ = ::sigaction(SIGPIPE, &ignore, &found_) == 0;
}

SigpipeIgnored::~SigpipeIgnored() {
  if (ignoring_) ::sigaction(SIGPIPE, &found_, nullptr);
}

void SigpipeIgnored::Raise(int err) {
  if (err != EPIPE || !ignoring_) return;
  if ((found_.sa_flags & SA_SIGINFO) == 0 && found_.sa_handler == SIG_IGN) return;
  struct sigaction ignore {};
  ::sigaction(SIGPIPE, &found_, &ignore);
  ::raise(SIGPIPE);
  // Caught or blocked, it returns: what standard error is still to take
  // must not raise SIGPIPE again.
  ::sigaction(SIGPIPE, &ignore, nullptr);
}
