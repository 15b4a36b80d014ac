/*
 * Gathers output in memory before handing it to the system, and puts a new file in place with one
 * rename. A Writer fills the descriptor a Destination opened; the caller then flushes the Writer
 * and calls Commit, since neither destructor does that work. Failed system calls surface as
 * SystemFailure carrying the name the user gave, even where a link led elsewhere.
 */
#include "vnsort/output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vnsort/failure.h"

namespace vnsort {

Writer::Writer(int fd, std::string name, std::size_t size)
    : fd_(fd), name_(std::move(name)), buffer_(new char[size > 0 ? size : 1]), size_(size > 0 ? size : 1) {}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped.
void Writer::WriteOut(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd_, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SystemFailure(name_, errno);
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

void Writer::Write(const char* bytes, std::size_t length) {
  // used_ never passes size_, so the subtraction cannot wrap.
  if (length <= size_ - used_) {
    std::memcpy(buffer_.get() + used_, bytes, length);
    used_ += length;
    return;
  }
  // What is buffered goes first, or a long piece written directly would overtake it.
  Flush();
  if (length >= size_) {
    WriteOut(bytes, length);
  } else {
    std::memcpy(buffer_.get(), bytes, length);
    used_ = length;
  }
}

void Writer::Line(const char* line, std::size_t length, char delimiter) {
  // Strictly less, to leave a byte for the delimiter: with size_ 8 and used_ 5, length 2 fits
  // here, while 3 goes through Write.
  if (length < size_ - used_) {
    std::memcpy(buffer_.get() + used_, line, length);
    buffer_[used_ + length] = delimiter;
    used_ += length + 1;
    return;
  }
  Write(line, length);
  Write(&delimiter, 1);
}

void Writer::Flush() {
  const std::size_t n = used_;
  // Reset before writing, so a flush after a failure does not send the same bytes again.
  used_ = 0;
  WriteOut(buffer_.get(), n);
}

namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

Destination::Destination(const std::string& path) {
  if (path.empty()) {
    name_ = "standard output";
    fd_ = STDOUT_FILENO;
    return;
  }
  name_ = path;
  target_ = path;
  // Through a symbolic link to the file it names, which is what is replaced.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) target_ = resolved;
  }
  const bool exists = stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    do fd_ = open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw SystemFailure(name_, errno);
    owned_ = true;
    return;
  }
  temp_ = std::make_unique<TempFile>(DirectoryOf(target_), ".vnsort");
  fd_ = temp_->fd();
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
    // Kept where the user may, so a file written by root for another stays
    // the other's; otherwise it becomes the writer's, as any new file does.
    const int kept = fchown(fd_, st.st_uid, st.st_gid);
    static_cast<void>(kept);
  } else {
    // The mask can be read just by setting it, so it is put back at once; 022 gives mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // After fchown, which may clear the set-user-ID and set-group-ID bits.
  if (fchmod(fd_, mode) != 0) throw SystemFailure(name_, errno);
}

Destination::~Destination() {
  if (owned_ && fd_ >= 0) close(fd_);
}

void Destination::Commit() {
  if (owned_) {
    // Cleared first, so the destructor does not close the descriptor again if close fails.
    owned_ = false;
    if (close(fd_) != 0) throw SystemFailure(name_, errno);
    return;
  }
  if (!temp_) return;
  temp_->Close();
  if (rename(temp_->path().c_str(), target_.c_str()) != 0) throw SystemFailure(name_, errno);
  temp_->Release();
}

void GuardStandardDescriptors(bool& stdoutClosed) {
  stdoutClosed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdoutClosed = true;
    // Reads of 0 and writes of 1 and 2 then fail with EBADF.
    const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    // open takes the lowest free number, usually fd itself, which must then stay open.
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace vnsort
