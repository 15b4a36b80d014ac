/*
 * Runs a program by fork and exec with its three standard handles placed as the job asks, and
 * gathers its output and how it ended. The parent first makes each handle's two ends, the child's
 * argument list and its environment; after the fork the child moves its ends onto 0, 1 and 2 and
 * becomes the program. The parent drops its copies of those ends, feeds and drains the pipes in
 * one poll loop, then waits for the child. Output sent to a file is read back only after that
 * wait, when the child has finished writing. Descriptors made here are owned and closed by their
 * wrapper, while those the caller gave are only borrowed.
 */
#include "tests/support/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tests/support/files.h"

extern char** environ;

namespace support {
namespace {

// A descriptor closed when this goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    // The -1 makes a second Close do nothing, so an early Close and the destructor can both run.
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The parent's end of one standard handle and the descriptor the child gets.
struct Handle {
  Fd childEnd;   // dup2'ed onto 0, 1 or 2 in the child
  Fd parentEnd;  // a pipe's other end, or the file to read back
  int given = -1;  // the caller's descriptor, kept open by the caller
  bool closed = false;

  int ForChild() const { return given >= 0 ? given : childEnd.get(); }
};

// Makes a file that only the two descriptors name: one opened with flags
// for the child, one for reading or writing in the test.
bool UnnamedFile(int childFlags, Handle& handle) {
  std::string pattern = testing::TempDir() + "talvek-child-XXXXXX";
  const int own = mkostemp(pattern.data(), O_CLOEXEC);
  if (own < 0) return false;
  handle.parentEnd.Reset(own);
  // Opening the path again, rather than duplicating own, gives the child its own file offset: what
  // the test writes does not move the place where the child starts reading.
  handle.childEnd.Reset(open(pattern.c_str(), childFlags | O_CLOEXEC));
  // The file lives on until its last descriptor closes, so nothing is left to delete however the
  // child ends. This runs even if the open above failed.
  unlink(pattern.c_str());
  return handle.childEnd.get() >= 0;
}

bool OpenPath(const char* path, int flags, Handle& handle) {
  handle.childEnd.Reset(open(path, flags | O_CLOEXEC));
  return handle.childEnd.get() >= 0;
}

bool Pipe(Fd& readEnd, Fd& writeEnd) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  readEnd.Reset(ends[0]);
  writeEnd.Reset(ends[1]);
  return true;
}

bool SetUpInput(const ChildSpec& job, Handle& handle) {
  switch (job.input) {
    case Input::NUL: return OpenPath("/dev/null", O_RDONLY, handle);
    case Input::BYTES:
      if (!UnnamedFile(O_RDONLY, handle) || !WriteAll(handle.parentEnd.get(), job.bytes)) return false;
      handle.parentEnd.Close();
      return true;
    case Input::PIPE: return Pipe(handle.childEnd, handle.parentEnd);
    case Input::PATH: return OpenPath(job.inputPath.c_str(), O_RDONLY, handle);
    case Input::FD: handle.given = job.inputFd; return job.inputFd >= 0;
    case Input::CLOSED: handle.closed = true; return true;
  }
  return false;
}

bool SetUpOutput(Output output, int given, Handle& handle) {
  switch (output) {
    case Output::NUL: return OpenPath("/dev/null", O_WRONLY, handle);
    case Output::FILE: return UnnamedFile(O_WRONLY, handle);
    case Output::PIPE: return Pipe(handle.parentEnd, handle.childEnd);
    case Output::DEV_FULL: return OpenPath("/dev/full", O_WRONLY, handle);
    case Output::FD: handle.given = given; return given >= 0;
    case Output::CLOSED: handle.closed = true; return true;
  }
  return false;
}

// In the child: the handles onto 0, 1 and 2, every other descriptor closed.
void PlaceHandles(const Handle (&handles)[3]) {
  // Moved above 2 first, so that placing one cannot overwrite another.
  int moved[3];
  for (int i = 0; i < 3; ++i) {
    moved[i] = handles[i].closed ? -1 : fcntl(handles[i].ForChild(), F_DUPFD, 3);
    if (!handles[i].closed && moved[i] < 0) _exit(126);
  }
  // With errorFd 1, say, the job wants the test's own standard output as the child's standard
  // error. Placing handle 1 overwrites descriptor 1, but the copy made above still names the old
  // target.
  for (int i = 0; i < 3; ++i) {
    if (moved[i] < 0) continue;
    if (dup2(moved[i], i) != i) _exit(126);
  }
  // Also closes the copies made above, which F_DUPFD leaves without close-on-exec. Where
  // close_range fails, the loop goes up to the descriptor limit, or to 65536 if that is unknown or
  // larger.
  if (close_range(3, ~0u, 0) != 0) {
    const long max = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max > 0 && max < 65536 ? max : 65536); ++fd) close(fd);
  }
  // Neither loop above touches a closed handle, so the child still holds the test's descriptor of
  // that number until here.
  for (int i = 0; i < 3; ++i)
    if (handles[i].closed) close(i);
}

// The test's environment with the job's variables set over it.
std::vector<std::string> Environment(const ChildSpec& job) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    // The "=" is part of the comparison, so setting PATH compares five characters and leaves a
    // variable such as PATHEXT alone.
    for (const auto& [name, value] : job.environment)
      replaced = replaced || std::strncmp(*entry, (name + "=").c_str(), name.size() + 1) == 0;
    if (!replaced) entries.emplace_back(*entry);
  }
  for (const auto& [name, value] : job.environment) entries.push_back(name + "=" + value);
  return entries;
}

// Reads what is there on fd into text; false once it has ended.
bool ReadSome(int fd, std::string& text) {
  char block[65536];
  const ssize_t n = read(fd, block, sizeof block);
  // An interrupted or not yet ready read is not the end; the caller polls again. Any other error
  // counts as the end.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  text.append(block, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

ChildResult RunChild(const ChildSpec& job) {
  ChildResult result;
  Handle handles[3];
  if (!SetUpInput(job, handles[0])) {
    ADD_FAILURE() << "cannot set up standard input: " << std::strerror(errno);
    return result;
  }
  if (!SetUpOutput(job.output, job.outputFd, handles[1]) || !SetUpOutput(job.error, job.errorFd, handles[2])) {
    ADD_FAILURE() << "cannot set up standard output or error: " << std::strerror(errno);
    return result;
  }

  std::vector<std::string> argStrings{job.argv0.empty() ? job.program : job.argv0};
  argStrings.insert(argStrings.end(), job.args.begin(), job.args.end());
  std::vector<char*> argv;
  // argv and envp point into argStrings and envStrings, which must not change or go away before
  // the exec.
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = Environment(job);
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  signal(SIGPIPE, SIG_IGN);
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    // An ignored signal stays ignored across exec, so the default has to be restored here.
    signal(SIGPIPE, SIG_DFL);
    PlaceHandles(handles);
    if (job.addressSpace != 0) {
      const rlimit limit{job.addressSpace, job.addressSpace};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (job.inChild) job.inChild();
    execvpe(job.program.c_str(), argv.data(), envp.data());
    // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied from
    // the test.
    _exit(127);
  }
  result.started = true;
  // While the parent held a pipe's write end, reading that pipe would never reach its end and the
  // loop below would not finish.
  for (Handle& h : handles) h.childEnd.Close();

  // Feed the input and read the pipes side by side, so that neither side
  // waits on a full pipe the other never empties.
  std::size_t fed = 0;
  Fd& feed = handles[0].parentEnd;
  if (job.input == Input::PIPE) {
    // poll reports room for some bytes, not for all that is left, and a blocking write would wait
    // for the rest while the output pipes fill up.
    fcntl(feed.get(), F_SETFL, fcntl(feed.get(), F_GETFL) | O_NONBLOCK);
    if (job.bytes.empty()) feed.Close();
  }
  Fd* readers[2] = {job.output == Output::PIPE ? &handles[1].parentEnd : nullptr,
                    job.error == Output::PIPE ? &handles[2].parentEnd : nullptr};
  std::string* texts[2] = {&result.out, &result.err};
  for (;;) {
    pollfd fds[3];
    nfds_t count = 0;
    int which[3];
    if (job.input == Input::PIPE && feed.get() >= 0) {
      fds[count] = {feed.get(), POLLOUT, 0};
      // which says whom a poll entry serves: -1 the feed, 0 standard output, 1 standard error.
      which[count++] = -1;
    }
    for (int i = 0; i < 2; ++i)
      if (readers[i] != nullptr && readers[i]->get() >= 0) {
        fds[count] = {readers[i]->get(), POLLIN, 0};
        which[count++] = i;
      }
    if (count == 0) break;
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      break;
    }
    for (nfds_t k = 0; k < count; ++k) {
      // A hang-up or error also sets revents; the read or write then fails or gives 0, which
      // closes that end.
      if (fds[k].revents == 0) continue;
      if (which[k] < 0) {
        const ssize_t n = write(feed.get(), job.bytes.data() + fed, job.bytes.size() - fed);
        // If a write takes 65536 of 100000 bytes, the next one starts there with 34464 left.
        if (n > 0) fed += static_cast<std::size_t>(n);
        const bool again = n < 0 && (errno == EAGAIN || errno == EINTR);
        if ((n <= 0 && !again) || fed == job.bytes.size()) feed.Close();  // all fed, or the child stopped reading
      } else if (!ReadSome(readers[which[k]]->get(), *texts[which[k]])) {
        readers[which[k]]->Close();
      }
    }
  }
  // Matters after a failed poll: a child still waiting for input would otherwise keep waitpid from
  // returning.
  feed.Close();

  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid: " << std::strerror(errno);
      return result;
    }
  }
  if (WIFEXITED(wstatus)) result.exitStatus = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  if (job.output == Output::FILE) result.out = ReadBack(handles[1].parentEnd.get());
  if (job.error == Output::FILE) result.err = ReadBack(handles[2].parentEnd.get());
  return result;
}

Outcome RunOutcome(const ChildSpec& job) {
  ChildResult got = RunChild(job);
  return {got.StatusOr128(), std::move(got.out), std::move(got.err)};
}

}  // namespace support
