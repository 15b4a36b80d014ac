/*
 * Reads inputs through file descriptors and cuts them into lines inside one buffer. A LineReader
 * borrows its InputFile, which must outlive it, and asks it for more bytes only when those held
 * contain no further delimiter. Opening and reading start again when a signal interrupts them, and
 * raise a Failure on other errors.
 */
#include "vnsort/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vnsort/failure.h"

namespace vnsort {

InputFile::InputFile(const std::string& name) : given_(name) {
  if (name == "-") {
    name_ = "standard input";
    fd_ = STDIN_FILENO;
    return;
  }
  name_ = name;
  do fd_ = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw SystemFailure(name_, errno);
  owned_ = true;
}

InputFile::~InputFile() {
  // Standard input was not opened here, so it is left open.
  if (owned_) close(fd_);
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  ssize_t n;
  do n = read(fd_, buffer, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) throw SystemFailure(name_, errno);
  return static_cast<std::size_t>(n);
}

long long KnownInputSize(const std::vector<std::string>& names) {
  long long total = 0;
  for (const std::string& name : names) {
    struct stat st;
    if (name == "-" || stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    total += static_cast<long long>(st.st_size);
  }
  return total;
}

LineReader::LineReader(InputFile& file, char delimiter, std::size_t chunk)
    : file_(file), delimiter_(delimiter), buffer_(new char[chunk > 0 ? chunk : 1]), size_(chunk > 0 ? chunk : 1) {}

bool LineReader::Next(const char*& line, std::size_t& length) {
  // Bytes before scanned are known to hold no delimiter, so a long line is not searched again from
  // its start after each read.
  std::size_t scanned = start_;
  for (;;) {
    const void* hit = std::memchr(buffer_.get() + scanned, delimiter_, filled_ - scanned);
    if (hit) {
      const auto end = static_cast<std::size_t>(static_cast<const char*>(hit) - buffer_.get());
      line = buffer_.get() + start_;
      length = end - start_;
      start_ = end + 1;
      return true;
    }
    if (ended_) {
      // With a newline as delimiter, "a\nb" gives a and then b, while "a\n" gives only a, as
      // nothing is left behind the delimiter.
      if (start_ == filled_) return false;
      line = buffer_.get() + start_;
      length = filled_ - start_;
      start_ = filled_;
      return true;
    }
    // Keep the unfinished line, at the buffer's start, and read more behind it;
    // a line that fills the whole buffer doubles it.
    scanned = filled_ - start_;
    if (start_ > 0) {
      std::memmove(buffer_.get(), buffer_.get() + start_, scanned);
      filled_ = scanned;
      start_ = 0;
    } else if (filled_ == size_) {
      std::unique_ptr<char[]> bigger(new char[2 * size_]);
      std::memcpy(bigger.get(), buffer_.get(), filled_);
      buffer_ = std::move(bigger);
      size_ *= 2;
    }
    // The move or the doubling has left room here, so the size asked for is never 0 and a result
    // of 0 means the end.
    const std::size_t n = file_.Read(buffer_.get() + filled_, size_ - filled_);
    if (n == 0) ended_ = true;
    filled_ += n;
  }
}

}  // namespace vnsort
