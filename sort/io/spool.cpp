#include "sort/io/spool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "sort/io/output.h"
#include "sort/lines.h"

namespace {

// A spool that landed on 0, 1 or 2 (because the caller closed one of
// them) would later be taken for standard input or output: move it up.
int AboveStandard(int fd, int& err) {
  if (fd >= 3) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) err = errno;
  ::close(fd);
  return moved;
}

// Returns true after writing the first count lines of the line table and
// a line end each to out, in input order.
bool SpoolStored(OutputSink& out, std::int16_t count) {
  for (std::int16_t i = 0; i < count; ++i) {
    if (!out.WriteLine(LineTable[i], StoredLength(LineTable[i]))) return false;
  }
  return true;
}

}  // namespace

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

bool FillSpool(int spool, char* block, std::size_t blockSize, std::int16_t count, const char* text, std::size_t size,
               bool whole, InputSource& input, int& err, bool& readFailed) {
  OutputSink out(spool, block, blockSize);
  readFailed = false;
  const bool spooled = SpoolStored(out, count) && (whole ? out.WriteLine(text, size) : out.Write(text, size));
  if (!spooled) {
    err = out.Error();
    return false;
  }
  err = input.CopyRest(out, readFailed);
  if (err != 0) return false;
  if (!out.Flush()) {
    err = out.Error();
    return false;
  }
  if (::lseek(spool, 0, SEEK_SET) < 0) {
    err = errno;
    return false;
  }
  input.SwitchTo(spool);
  return true;
}
