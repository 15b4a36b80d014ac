// Writing lines: a buffered writer on a descriptor, and the destination of
// the command's output, standard output or -o's file.
#ifndef VNSORT_OUTPUT_H
#define VNSORT_OUTPUT_H

#include <cstddef>
#include <memory>
#include <string>

#include "vnsort/tempfiles.h"

namespace vnsort {

class Writer {
 public:
  // Returns a writer to fd that gathers size bytes before each write; name
  // is what its failures name.
  Writer(int fd, std::string name, std::size_t size);

  // Returns nothing once line and then the delimiter are buffered or
  // written; throws Failure naming the file when a write fails.
  void Line(const char* line, std::size_t length, char delimiter);

  // Returns nothing once bytes are buffered or written; throws like Line.
  void Write(const char* bytes, std::size_t length);

  // Returns nothing once everything buffered is written; throws like Line.
  void Flush();

 private:
  void WriteOut(const char* bytes, std::size_t length);

  int fd_;
  std::string name_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// Where the command's output goes.  Standard output, or the file of -o:
// a regular file (or a name not yet taken) is written as a new file in the
// same directory, made 0600 and then given the old file's mode (or 0666 less
// the umask), which Commit renames onto the name, so that -o may name an
// input and a failure leaves the old file whole; anything else (a device
// such as /dev/null, a FIFO) is opened and written in place.
class Destination {
 public:
  // Opens the destination: standard output for an empty path.  Throws
  // Failure naming the file or its directory when it cannot be made.
  explicit Destination(const std::string& path);
  ~Destination();
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }

  // Returns nothing once everything written is in place under its name:
  // the new file closed and renamed.  Call after the writer's last Flush.
  // Throws Failure naming the file; the old file is then left as it was.
  void Commit();

 private:
  std::string name_;
  std::string target_;
  std::unique_ptr<TempFile> temp_;
  int fd_ = -1;
  bool owned_ = false;  // a file opened in place, closed by Commit
};

// Returns nothing; puts /dev/null, opened against its use, on each of the
// descriptors 0, 1 and 2 that is closed, so that no file the command opens
// takes one of them and a closed handle fails as closed (EBADF) when it is
// used.  Returns in stdoutClosed whether descriptor 1 was closed.
void GuardStandardDescriptors(bool& stdoutClosed);

}  // namespace vnsort

#endif  // VNSORT_OUTPUT_H
