#include "sort/io/output.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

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

}  // namespace

bool MayBeOneFile(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return true;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void ErrorSink::WriteThrough(const char* bytes, std::size_t n) {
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
