// The run's input: lines of any length read from a POSIX descriptor in
// large blocks, and the input read again from where it started.
//
// Bytes pass through untouched: no CR is dropped and 0x1A is an ordinary
// byte.  Nothing here prints a message; every failure comes back as an
// errno value for the run to report.
#ifndef SORT_IO_INPUT_H
#define SORT_IO_INPUT_H

#include <cstddef>
#include <cstring>

#include "sort/io/output.h"
#include "sort/memory/allocator.h"
#include "sort/memory/copy_bytes.h"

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
// Returns the first LF of the n bytes at from, or null when they hold
// none; sets nul to whether a NUL lies before it (among the n bytes when
// there is no LF).
const char* FindLineEnd(const char* from, std::size_t n, bool& nul);

// Returns what FindLineEnd returns, looking at the bytes past the first
// sixteen thirty-two at a time in one step (wide, with AVX2) or in two
// halves; wide only where LineEndsFoundWide(), which FindLineEnd asks.
const char* FindLineEndIn(bool wide, const char* from, std::size_t n, bool& nul);

// Returns true when the processor has AVX2, for FindLineEnd's wide steps.
bool LineEndsFoundWide();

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
    // A short piece that lies in the window, most lines, is copied here.
    if (n > kShortCopy || offset < windowStart_ || n > windowSize_ || offset - windowStart_ > windowSize_ - n) {
      return ReadAtThrough(offset, dest, n);
    }
    CopyShortBytes(dest, block_ + (offset - windowStart_), n);
    return true;
  }

 private:
  friend class WindowReader;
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

// ReadAt of an input for a loop that copies many short pieces, each into
// bytes that could be the input's own as far as the compiler knows: where
// the window lies is kept here, in the loop's own registers, rather than
// read again from the input after every piece.  While it is in use, the
// input is read through it alone.
class WindowReader {
 public:
  explicit WindowReader(InputSource& input) : input_(input) { Look(); }

  // Returns what input.ReadAt(offset, dest, n) returns.
  [[gnu::always_inline]] bool ReadAt(unsigned long long offset, char* dest, std::size_t n) {
    // Past the window's start, offset - start_ counts from it; before it,
    // it is larger than any window.
    if (n <= kShortCopy && n <= size_ && offset - start_ <= size_ - n) {
      CopyShortBytes(dest, bytes_ + (offset - start_), n);
      return true;
    }
    const bool read = input_.ReadAt(offset, dest, n);
    Look();
    return read;
  }

 private:
  void Look() {
    start_ = input_.windowStart_;
    size_ = input_.windowSize_;
    bytes_ = input_.block_;
  }

  InputSource& input_;
  unsigned long long start_ = 0;
  std::size_t size_ = 0;
  const char* bytes_ = nullptr;
};

#endif  // SORT_IO_INPUT_H
