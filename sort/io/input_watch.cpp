/*
 * Snapshots a regular input file with fstat before a pass and compares a second snapshot
 * afterwards, so Unchanged judges against the latest Begin.
 */
#include "sort/io/input_watch.h"

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

void InputWatch::Begin(const InputSource& input, bool spooled) {
  watched_ = !spooled && input.Seekable() && ::fstat(input.Descriptor(), &seen_) == 0 && S_ISREG(seen_.st_mode);
}

bool InputWatch::Unchanged(const InputSource& input, bool readToEnd) const {
  if (!watched_) return true;
  struct stat now {};
  // A failing fstat counts as a change. After a full read, a file of 100 bytes with Offset() at 90
  // fails too.
  return ::fstat(input.Descriptor(), &now) == 0 && SameFile(now, seen_) &&
         (!readToEnd || static_cast<unsigned long long>(now.st_size) == input.Offset());
}
