// Standard output and standard error as the run writes them: one buffered
// and checked output, an error stream whose failures are ignored, and
// SIGPIPE kept from ending the run over standard error.
//
// Bytes pass through untouched, and the line end written is LF alone.
// Nothing here prints a message; every failure comes back as an errno value
// for the run to report.
#ifndef SORT_IO_OUTPUT_H
#define SORT_IO_OUTPUT_H

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Standard error as the run writes it: progress texts, spinner frames and
// messages, whose write failures are ignored.  On a terminal each piece goes
// out at once, for the user watching.  Otherwise the pieces are gathered
// (the spinner alone makes thousands of two-byte writes) and go out before
// anything else the run writes to another descriptor that could be the same
// file (MayBeOneFile): so with standard output and standard error on one
// file the bytes still come out in the order in which they would if each
// piece had been written at once.  On two files they go out when the buffer
// is full and at the end of the run.  The buffer is the caller's, as for
// OutputSink.
class ErrorSink {
 public:
  constexpr ErrorSink(int fd, bool gather, char* buffer, std::size_t size)
      : fd_(fd), gather_(gather), buffer_(buffer), size_(size) {}
  ErrorSink(const ErrorSink&) = delete;
  ErrorSink& operator=(const ErrorSink&) = delete;

  // Returns nothing; the n bytes are written, or gathered to be written.
  // The spinner's frames are gathered here, in line.
  void Write(const char* bytes, std::size_t n) {
    if (!gather_ || n > size_ - used_) return WriteThrough(bytes, n);
    std::memcpy(buffer_ + used_, bytes, n);
    used_ += n;
  }
  // Returns nothing; writes whatever was gathered.
  void Flush();

 private:
  void WriteThrough(const char* bytes, std::size_t n);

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

// Returns true unless descriptors a and b are known to be two different
// files (of another device or another inode), whose bytes no reader can
// see interleaved.
bool MayBeOneFile(int a, int b);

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
#endif  // SORT_IO_OUTPUT_H
