// The run's own thin layer over the POSIX descriptors: lines of any length
// read in large blocks, one buffered and checked output, the input read again
// from where it started, and a spool file for input that cannot be
// repositioned (a pipe, a terminal, a socket).
//
// Bytes pass through untouched: no CR is dropped, 0x1A is an ordinary byte
// and the line end written is LF alone.  Nothing here prints a message; every
// failure comes back as an errno value for the run to report.
#ifndef SORT_IO_H
#define SORT_IO_H

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Where the run takes its heap blocks from: the stored lines and the line
// buffer, bytes that need no alignment.  Swapped in tests and fuzzers to
// run out of memory on purpose.
struct RunAllocator {
  void* (*allocate)(std::size_t size, void* context);  // null when out of memory
  void (*release)(void* block, void* context);
  void* context;
};

// Returns the run's own heap over std::malloc and std::free: small blocks
// cut from chunks of 64 KiB one right behind the other, unaligned, a chunk
// freed with its last block, large blocks from malloc each.  Past two
// chunks held at once, chunks come from the huge block where it can be
// mapped, and go back to it.  Not for use
// from two threads at once.
RunAllocator HeapAllocator();

// One line as read, its line end included, in a block that grows to the
// longest line met and always has room for a NUL behind the bytes.
struct LineBuffer {
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

// Returns true after appending n bytes to line, growing its block through
// alloc; returns false, with line unchanged, when no larger block is to be had.
bool AppendToLine(LineBuffer& line, const char* bytes, std::size_t n, const RunAllocator& alloc);

// Returns nothing; gives the block of line back to alloc and empties line.
void ReleaseLine(LineBuffer& line, const RunAllocator& alloc);

enum class ReadResult {
  LINE,       // line holds one line, ended by LF unless it ends the input
  END,        // the input is exhausted; line is empty
  ERROR,      // read(2) failed; Error() tells why
  NO_MEMORY,  // line could not grow; it holds the start of the line read so far
};

// Standard error as the run writes it: progress texts, spinner frames and
// messages, whose write failures are ignored.  On a terminal each piece goes
// out at once, for the user watching.  Otherwise the pieces are gathered
// (the spinner alone makes thousands of two-byte writes) and go out before
// anything else the run writes to another descriptor that could be the same
// file: so with standard output and standard error on one file the bytes
// still come out in the order in which they would if each piece had been
// written at once.  The buffer is the caller's, as for OutputSink.
class ErrorSink {
 public:
  ErrorSink(int fd, bool gather, char* buffer, std::size_t size)
      : fd_(fd), gather_(gather), buffer_(buffer), size_(size) {}
  ErrorSink(const ErrorSink&) = delete;
  ErrorSink& operator=(const ErrorSink&) = delete;

  // Returns nothing; the n bytes are written, or gathered to be written.
  void Write(const char* bytes, std::size_t n);
  // Returns nothing; writes whatever was gathered.
  void Flush();

 private:
  int fd_;
  bool gather_;
  char* buffer_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// Buffered output to one descriptor.  Every write is checked; the first
// failure is kept and every later write or flush fails at once.  The
// buffer is the caller's: the run keeps its buffers in static storage, so
// that running out of memory never leaves it short of stack.
class OutputSink {
 public:
  OutputSink(int fd, char* buffer, std::size_t size) : fd_(fd), buffer_(buffer), size_(size) {}
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  // Returns true when the n bytes were taken (buffered or written), false
  // once a write has failed.
  bool Write(const char* bytes, std::size_t n);
  // Returns Write(bytes, n) && Write("\n", 1), in one step when both fit
  // in the buffer: the run writes every line so.
  bool WriteLine(const char* bytes, std::size_t n) {
    if (error_ != 0 || n >= size_ - used_) return WriteLineThrough(bytes, n);
    if (n > 0) std::memcpy(buffer_ + used_, bytes, n);
    buffer_[used_ + n] = '\n';
    used_ += n + 1;
    return true;
  }
  // Returns what WriteLine returns for each of the lines texts[order[0]]
  // to texts[order[n - 1]] in turn, lengthOf(text) bytes each, stopping at
  // the first that fails.
  template <typename LengthOf>
  bool WriteLines(const char* const* texts, const std::int16_t* order, int n, LengthOf lengthOf) {
    if (error_ != 0) return n <= 0;  // the first line would fail
    // Held in locals: as far as the compiler knows, each copy could write
    // the sink's own members.  A write that goes through and fails ends it.
    char* const buffer = buffer_;
    const std::size_t size = size_;
    std::size_t used = used_;
    for (int i = 0; i < n; ++i) {
      const char* const text = texts[order[i]];
      const std::size_t length = lengthOf(text);
      if (length < size - used) {
        std::memcpy(buffer + used, text, length);
        buffer[used + length] = '\n';
        used += length + 1;
        continue;
      }
      used_ = used;
      if (!WriteLineThrough(text, length)) return false;
      used = used_;
    }
    used_ = used;
    return true;
  }
  // Returns true when everything taken so far reached the descriptor.
  bool Flush();
  // Returns the errno of the first failed write, or 0 while none failed.
  int Error() const { return error_; }
  // Returns nothing; from now on whatever errors has gathered is written
  // out before each write of this sink.
  void FlushFirst(ErrorSink* errors) { errors_ = errors; }

 private:
  bool WriteThrough(const char* bytes, std::size_t n);
  bool WriteLineThrough(const char* bytes, std::size_t n);

  int fd_;
  char* buffer_;
  std::size_t size_;
  int error_ = 0;
  std::size_t used_ = 0;
  ErrorSink* errors_ = nullptr;
};

// Returns the first LF of the n bytes at from, or null when they hold
// none; sets nul to whether a NUL lies before it (among the n bytes when
// there is no LF).
const char* FindLineEnd(const char* from, std::size_t n, bool& nul);

// The input descriptor, read in blocks, with what the run needs to read it
// once more from the start.
class InputSource {
 public:
  // Remembers where fd stands now: a second reading starts there again.
  // Reads in blocks of size bytes into block, which is the caller's.
  InputSource(int fd, char* block, std::size_t size);
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;

  // Returns the outcome of reading the next line into line (see ReadResult).
  // line is emptied first; a line of any length comes back whole.
  ReadResult ReadLine(LineBuffer& line, const RunAllocator& alloc);

  // Returns ReadLine(line, alloc), except that a line that lies whole in
  // the block, its LF included, and would fit in line without growing it,
  // is not copied: text then points at it there, and stays valid, and
  // writable, until the next read.  Otherwise text points at line's block.
  // size is the line's length in bytes.  line grows, or fails to, just as
  // ReadLine would have it, so the heap sees the same requests.  nul is
  // false when the line is known to hold no NUL, true when it may.
  ReadResult NextLine(char*& text, std::size_t& size, bool& nul, LineBuffer& line, const RunAllocator& alloc) {
    if (pos_ < end_) {
      char* from = block_ + pos_;
      const char* newline = FindLineEnd(from, end_ - pos_, nul);
      const std::size_t n = newline == nullptr ? 0 : static_cast<std::size_t>(newline - from) + 1;
      if (newline != nullptr && n < line.capacity) {
        pos_ += n;
        text = from;
        size = n;
        return ReadResult::LINE;
      }
    }
    const ReadResult got = ReadLine(line, alloc);
    text = line.data;
    size = line.size;
    nul = true;
    return got;
  }

  // Returns nothing; forgets the bytes the block holds, all of them handed
  // out, and the window of ReadAt, so that the block may be written by
  // another until the next read.  Offset() stays as it was.
  void Forget() {
    blockStart_ += pos_;
    pos_ = end_ = 0;
    windowSize_ = 0;
  }

  // Returns true when the descriptor can be put back at its starting point.
  bool Seekable() const { return start_ >= 0; }

  // Returns 0 after putting the descriptor back at its starting point and
  // forgetting any buffered bytes, otherwise the errno of lseek(2).
  int Rewind();

  // Returns 0 after putting the descriptor at offset and forgetting any
  // buffered bytes, so that ReadLine goes on from there (the starting point
  // for Rewind stays); otherwise the errno of lseek(2).
  int SeekTo(unsigned long long offset);

  // Returns 0 after writing to out every byte not yet handed out by
  // ReadLine, up to the end of the input; otherwise the errno of the first
  // failure, with readFailed telling whether reading (true) or writing
  // (false) failed.
  int CopyRest(OutputSink& out, bool& readFailed);

  // Returns nothing; from now on the input is fd, read from its current
  // position, which also becomes the starting point for Rewind.
  void SwitchTo(int fd);

  // Returns the errno of the last failed read, or 0 when ReadAt met the end
  // of the input.
  int Error() const { return error_; }

  // Returns the descriptor read now: the one given, or the spool.
  int Descriptor() const { return fd_; }

  // Returns the offset in the descriptor of the next byte ReadLine hands
  // out; meaningful only for an input that can be repositioned.
  unsigned long long Offset() const { return blockStart_ + pos_; }

  // Returns true after copying the n bytes at offset of the descriptor to
  // dest; false when a read failed (Error() tells why) or the input ended
  // first (Error() is 0).  Reads through the block, which it keeps as a
  // window on the input, so that ascending offsets close together cost
  // one read; the descriptor's own position does not move.  For use after
  // Rewind, before ReadLine: it takes the block over.
  bool ReadAt(unsigned long long offset, char* dest, std::size_t n) {
    if (offset < windowStart_ || n > windowSize_ || offset - windowStart_ > windowSize_ - n) {
      return ReadAtThrough(offset, dest, n);
    }
    if (n > 0) std::memcpy(dest, block_ + (offset - windowStart_), n);
    return true;
  }

 private:
  bool Fill();
  bool ReadAtThrough(unsigned long long offset, char* dest, std::size_t n);

  int fd_;
  long long start_;
  unsigned long long blockStart_ = 0;  // the offset of block_[0] while it holds read bytes
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  int error_ = 0;
  char* block_;
  std::size_t size_;
  // The part of the input that ReadAt last put in the block.
  unsigned long long windowStart_ = 0;
  std::size_t windowSize_ = 0;
};

// Returns a descriptor of 3 or more for a new unnamed file of mode 0600 in
// directory dir (O_TMPFILE, or a file unlinked as soon as it is made), or
// -1 with err set to the errno of the last attempt.
int OpenSpool(const char* dir, int& err);

// Returns nothing; writes the n bytes to fd as far as it will take them.
// For standard error, whose failures the run ignores.
void WriteUnchecked(int fd, const char* bytes, std::size_t n);

// SIGPIPE ignored while this lives.  The run ignores the write failures of
// standard error, and a reader of standard error that has gone away is one
// more of them, not a signal that ends the run.  A reader of standard
// output that has gone away still ends the run as the signal did (Raise).
class SigpipeIgnored {
 public:
  // Ignores SIGPIPE and keeps the action it found.
  SigpipeIgnored();
  // Puts the action found back.
  ~SigpipeIgnored();
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

  // Returns nothing, for a write that failed with err.  When err is EPIPE
  // and the action found was not to ignore SIGPIPE, raises SIGPIPE under
  // that action, as the failed write would have without this: by default
  // the process ends there; caught or blocked, SIGPIPE is ignored again
  // and Raise returns.
  void Raise(int err);

 private:
  struct sigaction found_ {};
  bool ignoring_ = false;  // SIGPIPE was set to be ignored, and found_ holds what it was
};

#endif  // SORT_IO_H
