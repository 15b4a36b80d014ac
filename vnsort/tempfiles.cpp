#include "vnsort/tempfiles.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vnsort/failure.h"

namespace vnsort {
namespace {

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM};

// The table the handler reads.  A slot's path is written while the slot is
// free and published by setting it in use; it is freed only after its file
// is gone, so the handler never sees a half-written name and never misses a
// file that exists.  The flags lie apart from the paths, on one page, so
// that looking through them touches no page of the paths.
std::atomic<bool> Used[TEMP_SLOTS];
char Paths[TEMP_SLOTS][PATH_MAX];
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the table without locks");

std::atomic<bool> Installed{false};

extern "C" void OnCleanupSignal(int signal) {
  const int saved = errno;
  for (int i = 0; i < TEMP_SLOTS; ++i)
    if (Used[i].load(std::memory_order_acquire)) unlink(Paths[i]);
  // The default action, with the signal blocked until the handler returns.
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
  errno = saved;
}

int Claim(const char* path) {
  for (int i = 0; i < TEMP_SLOTS; ++i) {
    if (Used[i].load(std::memory_order_relaxed)) continue;
    std::strcpy(Paths[i], path);
    Used[i].store(true, std::memory_order_release);
    return i;
  }
  return -1;
}

void Free(int slot) {
  if (slot >= 0) Used[slot].store(false, std::memory_order_release);
}

}  // namespace

void InstallCleanup() {
  if (Installed.exchange(true)) return;
  for (const int signal : kSignals) {
    struct sigaction old = {};
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = OnCleanupSignal;
    sigemptyset(&action.sa_mask);
    for (const int other : kSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  }
}

void RemoveTemporaries() {
  for (int i = 0; i < TEMP_SLOTS; ++i) {
    if (!Used[i].load(std::memory_order_acquire)) continue;
    unlink(Paths[i]);
    Used[i].store(false, std::memory_order_release);
  }
}

int TemporaryCount() {
  int count = 0;
  for (const std::atomic<bool>& used : Used) count += used.load(std::memory_order_acquire) ? 1 : 0;
  return count;
}

SignalsBlocked::SignalsBlocked() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kSignals) sigaddset(&set, signal);
  pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

SignalsBlocked::~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

TempFile::TempFile(const std::string& dir, const char* prefix) {
  std::string pattern = dir.empty() ? "." : dir;
  if (pattern.back() != '/') pattern += '/';
  pattern += prefix;
  pattern += "XXXXXX";
  if (pattern.size() >= PATH_MAX) throw SystemFailure(dir, ENAMETOOLONG);
  // No signal between the file's making and its entry in the table.
  const SignalsBlocked blocked;
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw SystemFailure(dir, errno);
  const int slot = Claim(pattern.c_str());
  if (slot < 0) {
    unlink(pattern.c_str());
    close(fd);
    throw Failure(dir + ": too many temporary files");
  }
  path_ = pattern;
  fd_ = fd;
  slot_ = slot;
}

TempFile::~TempFile() {
  if (fd_ >= 0) close(fd_);
  if (slot_ >= 0) {
    unlink(path_.c_str());
    Free(slot_);
  }
}

void TempFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw SystemFailure(path_, errno);
}

void TempFile::Release() {
  Free(slot_);
  slot_ = -1;
}

}  // namespace vnsort
