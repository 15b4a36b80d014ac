// Temporary files: the sorted runs under -T or TMPDIR, and the new file
// that -o writes beside its target.  Each is made with mode 0600 and goes
// when the object that made it goes, when the command ends, and when
// SIGHUP, SIGINT, SIGPIPE, SIGQUIT or SIGTERM ends the process: the handler
// removes every name in a fixed table and lets the signal end the process
// as it would have.
#ifndef VNSORT_TEMPFILES_H
#define VNSORT_TEMPFILES_H

#include <csignal>
#include <string>

namespace vnsort {

// The most temporary files that exist at once; the merge keeps far fewer.
inline constexpr int TEMP_SLOTS = 512;

// Returns nothing; installs the handler for the signals above, except for
// a signal that the process was started ignoring.  Only the first call
// does anything.
void InstallCleanup();

// Returns nothing; removes every temporary file that still exists.
void RemoveTemporaries();

// Returns the number of temporary files that exist now.
int TemporaryCount();

// Blocks the cleanup signals in the calling thread while it lives, so that
// threads started meanwhile inherit the mask: the handler then runs only
// on the thread that keeps the table.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

class TempFile {
 public:
  // Makes the new file DIR/PREFIXxxxxxx, open for writing; throws Failure
  // naming the directory when it cannot be made, or when the table is full.
  TempFile(const std::string& dir, const char* prefix);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }

  // Returns the descriptor the file was made with, -1 once closed.
  int fd() const { return fd_; }

  // Returns nothing once the descriptor is closed; throws Failure when the
  // close reports an error.
  void Close();

  // Returns nothing; the file keeps its name from now on (renamed onto
  // -o's target): neither this object nor the cleanup removes it.
  void Release();

 private:
  std::string path_;
  int fd_ = -1;
  int slot_ = -1;
};

}  // namespace vnsort

#endif  // VNSORT_TEMPFILES_H
