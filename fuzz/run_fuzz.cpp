// The whole sort run in-process on arbitrary input bytes, with arbitrary
// switches, a small line table and an allocator that can run dry, so that
// multi-pass mode, the spool, "Too many similar word" and "Not enough
// memory!!!!" are all reached; or with the run's own heap and its huge
// block, on inputs grown past the 64 KiB I/O block and the 6000 slots of
// the table, and with faults injected into the run's reads and writes or
// its input file changed while it runs.
//
// Input: four bytes of settings (five with a fault), then the bytes that
// the run reads.
//   byte 0: bit 0 descending, bits 1-2 the case mode, bit 3 the compound
//           flag, bit 4 progress, bit 5 the input through a pipe (so that
//           multi-pass mode spools it), bits 6-7 how the allocator fails
//           (never; from the n-th block on; every n-th block; every block
//           above 4n bytes), n being byte 3
//   byte 1: bits 0-4 the line table's slots, 1 to 32; bit 5 the run's own
//           heap (HeapAllocator, which never runs dry here) instead;
//           bit 6 the input grown (Grown) and all 6000 slots; bit 7 a
//           fault, told by byte 4, under a heap that never runs dry
//   byte 2: low nibble the key column (0-based), high nibble the word
//           offset minus 8
//   byte 3: n
//   byte 4: with a fault only: bits 0-2 which (Fault), bits 3-7 k
//
// The calls of the run to read, pread and write come through the wrappers
// below (the target is linked with --wrap), which inject the fault: the
// k-th read fails (EIO); reads are interrupted (EINTR) or cut short; the
// k-th write to the output or the spool fails (EIO, ENOSPC or EPIPE);
// writes are cut short; standard error fails from its k-th write on
// (EPIPE); or the input file is truncated, appended to or rewritten in
// place, at an output write (between two passes) or at a read after the
// first output (in a later pass).  SIGPIPE is caught by a handler that
// counts it, so that a run may raise it.
//
// The oracle:
//   - the status is 0 or 1, and standard error ends as the status says:
//     "\r---Done!---\n" (or nothing without progress) after success, the
//     one failure message of a full table or an empty heap otherwise;
//     the passes' reports of their line counts add up to the output;
//   - without allocator failures, the run fails exactly when the lines do
//     not fit in one pass and one of the key ranges of multi-pass mode
//     holds more lines than a pass may store;
//   - a successful run writes exactly the input's lines, each as often as
//     it was read, long lines and NUL bytes included; a failed one writes
//     exactly the lines of the passes before the one that failed;
//   - every two neighbouring lines of the output are in order under the
//     comparison of their keys, in the direction asked for; and without
//     heap failures the output is exactly that of the comb sort with its
//     integer gap rule, run on each pass's lines in input order;
//   - through a pipe (and so through the spool) the run gives exactly what
//     it gives from a file;
//   - the run gives back every block it took, leaves no descriptor open,
//     no file in the spool directory and gDepth at 0;
//   - with a fault, the run is checked against the same run without it
//     (which the rest of the oracle checks): a fault that the run must
//     ride out (EINTR, short reads and writes, standard error failing)
//     changes neither the status nor the output; one that it must not
//     ends it with its message, after a part of the output the run
//     without the fault wrote, and a write to the output failing with
//     EPIPE raises SIGPIPE once; a changed input ends the run with
//     "input changed while it was sorted" (or a range that no longer
//     fits) after such a part, or, when the run read nothing after the
//     change, gives exactly the output of the run without it; and
//     throughout the run SIGPIPE is ignored, and afterwards as it was.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "sort/key.h"
#include "sort/options.h"
#include "sort/run.h"
#include "sort/status.h"
#include "tests/support/comb_model.h"
#include "viet/chars.h"
#include "viet/compare.h"

namespace {

constexpr std::size_t kSettings = 4;
constexpr char kDone[] = "\r---Done!---\n";
constexpr char kReading[] = "\rReading input.....";
constexpr char kTooMany[] = "\rError: Too many similar word";
constexpr char kNoMemory[] = "\rError: Not enough memory!!!!";
constexpr char kChanged[] = "\rError: Cannot reread input (input changed while it was sorted)\n";

// The key ranges of multi-pass mode, in collation order; with case folding
// the keys hold no capitals and the bound 'O' goes.
constexpr unsigned char kBounds[] = {0x00, 'O', 'c', 'd', 'g', 'l', 'n', 'p', 't', 'u', 0x7F};
constexpr unsigned char kFoldedBounds[] = {0x00, 'c', 'd', 'g', 'l', 'n', 'p', 't', 'u', 0x7F};

enum class Failing { NEVER, FROM_NTH, EVERY_NTH, ABOVE_SIZE };

struct Allocator {
  Failing failing = Failing::NEVER;
  unsigned n = 0;
  unsigned long calls = 0;
  long live = 0;
};

void* Allocate(std::size_t size, void* context) {
  Allocator& a = *static_cast<Allocator*>(context);
  ++a.calls;
  bool fail = false;
  switch (a.failing) {
    case Failing::NEVER:
      break;
    case Failing::FROM_NTH:
      fail = a.calls > a.n;
      break;
    case Failing::EVERY_NTH:
      fail = a.calls % (a.n + 2) == 0;
      break;
    case Failing::ABOVE_SIZE:
      fail = size > 4 * static_cast<std::size_t>(a.n) + 16;
      break;
  }
  if (fail) return nullptr;
  void* block = std::malloc(size);
  if (block != nullptr) ++a.live;
  return block;
}

void Release(void* block, void* context) {
  if (block == nullptr) return;
  --static_cast<Allocator*>(context)->live;
  std::free(block);
}

// --- Faults ------------------------------------------------------------

enum class Fault {
  READ_FAILS,        // the k-th read or pread fails with EIO
  READ_INTERRUPTED,  // from the k-th on, every third fails with EINTR
  READ_SHORT,        // the k-th to the (k + 63)-th take at most k + 1 bytes
  WRITE_FAILS,       // the k-th write to the output or the spool fails
  WRITE_SHORT,       // the k-th to the (k + 63)-th of those take at most k + 1 bytes
  ERROR_FAILS,       // every write to standard error from the k-th on fails with EPIPE
  CHANGE_BETWEEN,    // the input changes at the (k / 3 + 1)-th output write
  CHANGE_DURING,     // the input changes at the (k / 3 + 1)-th read after the first output write
  NONE,
};

// Returns true for a fault that the run must ride out, with the same status
// and output as without it; false for one that must end it.
bool RiddenOut(Fault fault) {
  return fault == Fault::READ_INTERRUPTED || fault == Fault::READ_SHORT || fault == Fault::WRITE_SHORT ||
         fault == Fault::ERROR_FAILS;
}

constexpr int kWriteErrors[] = {EIO, ENOSPC, EPIPE};

// The fault of the run in progress, armed only while SortRun runs, and
// only for the thread that runs it.
struct Injector {
  bool armed = false;
  pthread_t thread{};
  Fault fault = Fault::NONE;
  unsigned k = 0;
  int input = -1;
  int output = -1;
  int error = -1;
  const std::uint8_t* bytes = nullptr;  // the input as it was, for CHANGE_*
  std::size_t size = 0;
  unsigned long reads = 0;
  unsigned long writes = 0;       // to the output and the spool
  unsigned long errorWrites = 0;  // to standard error
  unsigned long events = 0;       // what CHANGE_* counts
  bool outputWritten = false;
  bool fired = false;             // the fault came into play
  bool failedOutput = false;      // WRITE_FAILS struck the output, not the spool
  bool sigpipeIgnored = true;     // SIGPIPE was ignored at every write to standard error
};
Injector gInjector;

bool Injecting() { return gInjector.armed && pthread_equal(pthread_self(), gInjector.thread) != 0; }

// Returns nothing; changes the input file once, the kind of change told by
// k: truncated to half its size, appended to, or rewritten in place with
// every byte but the line ends changed in its lowest bit.
void ChangeInput() {
  Injector& f = gInjector;
  if (f.fired) return;
  f.fired = true;
  switch (f.k % 3) {
    case 0:
      FUZZ_CHECK(ftruncate(f.input, static_cast<off_t>(f.size / 2)) == 0);
      break;
    case 1: {
      const std::string tail = "0 appended\nz appended\n";
      FUZZ_CHECK(pwrite(f.input, tail.data(), tail.size(), static_cast<off_t>(f.size)) ==
                 static_cast<ssize_t>(tail.size()));
      break;
    }
    default: {
      std::string rewritten(reinterpret_cast<const char*>(f.bytes), f.size);
      for (char& c : rewritten) {
        if (c < '\n' || c > '\r') c = static_cast<char>(c ^ 1);
      }
      FUZZ_CHECK(pwrite(f.input, rewritten.data(), rewritten.size(), 0) == static_cast<ssize_t>(rewritten.size()));
      break;
    }
  }
}

// Returns -1 with errno set when the read is to fail, otherwise 0, with n
// perhaps cut short.
int BeforeRead(std::size_t& n) {
  Injector& f = gInjector;
  const unsigned long at = ++f.reads;
  switch (f.fault) {
    case Fault::READ_FAILS:
      if (at != f.k + 1) break;
      f.fired = true;
      errno = EIO;
      return -1;
    case Fault::READ_INTERRUPTED:
      if (at <= f.k || (at - f.k) % 3 != 1) break;
      f.fired = true;
      errno = EINTR;
      return -1;
    case Fault::READ_SHORT:
      if (at <= f.k || at > f.k + 64 || n <= f.k + 1) break;
      f.fired = true;
      n = f.k + 1;
      break;
    case Fault::CHANGE_DURING:
      if (f.outputWritten && ++f.events == f.k / 3 + 1) ChangeInput();
      break;
    default:
      break;
  }
  return 0;
}

// As BeforeRead, for a write to fd.
int BeforeWrite(int fd, std::size_t& n) {
  Injector& f = gInjector;
  if (fd == f.error) {
    struct sigaction now {};
    FUZZ_CHECK(sigaction(SIGPIPE, nullptr, &now) == 0);
    if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_IGN) f.sigpipeIgnored = false;
    if (f.fault != Fault::ERROR_FAILS || ++f.errorWrites <= f.k) return 0;
    f.fired = true;
    errno = EPIPE;
    return -1;
  }
  const unsigned long at = ++f.writes;
  if (fd == f.output) {
    if (f.fault == Fault::CHANGE_BETWEEN && ++f.events == f.k / 3 + 1) ChangeInput();
    f.outputWritten = true;
  }
  switch (f.fault) {
    case Fault::WRITE_FAILS:
      if (at != f.k + 1) break;
      f.fired = true;
      f.failedOutput = fd == f.output;
      errno = kWriteErrors[f.k % std::size(kWriteErrors)];
      return -1;
    case Fault::WRITE_SHORT:
      if (at <= f.k || at > f.k + 64 || n <= f.k + 1) break;
      f.fired = true;
      n = f.k + 1;
      break;
    default:
      break;
  }
  return 0;
}

volatile sig_atomic_t gSigpipes = 0;
void CountSigpipe(int) { gSigpipes = gSigpipes + 1; }

}  // namespace

extern "C" {
ssize_t __real_read(int fd, void* buf, std::size_t n);
ssize_t __real_pread(int fd, void* buf, std::size_t n, off_t offset);
ssize_t __real_write(int fd, const void* buf, std::size_t n);

ssize_t __wrap_read(int fd, void* buf, std::size_t n) {
  if (Injecting() && BeforeRead(n) < 0) return -1;
  return __real_read(fd, buf, n);
}

ssize_t __wrap_pread(int fd, void* buf, std::size_t n, off_t offset) {
  if (Injecting() && BeforeRead(n) < 0) return -1;
  return __real_pread(fd, buf, n, offset);
}

ssize_t __wrap_write(int fd, const void* buf, std::size_t n) {
  if (Injecting() && BeforeWrite(fd, n) < 0) return -1;
  return __real_write(fd, buf, n);
}
}

namespace {

int MemoryFile() {
  const int fd = memfd_create("talvek-fuzz", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  return fd;
}

std::string ReadAll(int fd) {
  std::string bytes;
  FUZZ_CHECK(lseek(fd, 0, SEEK_SET) == 0);
  char block[65536];
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(n));
  return bytes;
}

void WriteAll(int fd, const std::uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, bytes, n);
    FUZZ_CHECK(done > 0);
    bytes += done;
    n -= static_cast<std::size_t>(done);
  }
}

// The lines the run reads from input: the text between line ends, with the
// CR and LF bytes at its end cut off; no line after a final LF.
std::vector<std::string> InputLines(const std::uint8_t* bytes, std::size_t n) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < n) {
    const void* lf = std::memchr(bytes + start, '\n', n - start);
    const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - bytes) : n;
    std::string line(reinterpret_cast<const char*>(bytes + start), end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The lines written: every line is followed by one LF and holds none.
std::vector<std::string> OutputLines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    FUZZ_CHECK(end != std::string::npos);
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

const char* Key(const std::string& line) { return line.c_str() + KeyStart(line.c_str()); }

// Returns the index of the multi-pass range that holds line's key.
int RangeOf(const std::string& line) {
  int c = static_cast<unsigned char>(*Key(line));
  if (gCaseMode != 0) c = VnToLower(c);
  const unsigned char* bounds = gCaseMode != 0 ? kFoldedBounds : kBounds;
  const int ranges = gCaseMode != 0 ? static_cast<int>(sizeof kFoldedBounds) - 1 : static_cast<int>(sizeof kBounds) - 1;
  for (int r = 0; r < ranges - 1; ++r) {
    if (VnCompareChar(c, bounds[r + 1]) < 0) return r;
  }
  return ranges - 1;  // the topmost range, 0x7F itself included
}

int RangeCount() { return gCaseMode != 0 ? static_cast<int>(sizeof kFoldedBounds) - 1 : static_cast<int>(sizeof kBounds) - 1; }

// The comb sort as it must run on one pass's lines in input order
// (tests/support/comb_model.h), comparing the lines' keys.
std::vector<std::string> CombSorted(std::vector<std::string> lines) {
  support::ModelCombSort(lines, gAscending != 0, [](const std::string& a, const std::string& b) {
    return VnCompare(Key(a), Key(b), static_cast<unsigned>(gCaseMode), gCompound);
  });
  return lines;
}

bool EndsWith(const std::string& text, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

int OpenDescriptors() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  FUZZ_CHECK(dir != nullptr);
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

bool DirectoryEmpty(const char* path) {
  DIR* dir = opendir(path);
  FUZZ_CHECK(dir != nullptr);
  bool empty = true;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
  }
  closedir(dir);
  return empty;
}

const char* SpoolDirectory() {
  static std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/talvek-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    FUZZ_CHECK(mkdtemp(buffer.data()) != nullptr);
    return std::string(buffer.data());
  }();
  // Empty after every run, so it can go when the process ends.
  static const bool removed = std::atexit([] { rmdir(path.c_str()); }) == 0;
  (void)removed;
  return path.c_str();
}

// First bytes for the copies of Grown: every range of multi-pass mode,
// with and without case folding, and marked letters.
constexpr char kSpread[] = "0AHOVabcdeghiklmnopqrstuvxy\xE0\xF0\xD0~";

// Returns input with its lines copied after it until it holds more lines
// than the table has slots and more bytes than the I/O block (more still
// as extra grows, past the three chunks' worth that takes the huge block
// from the start): copy c of a line is a first byte from kSpread, the
// number c and up to 64 bytes of the line, padded with dots to the width
// that makes as many bytes as wanted of as many lines as wanted.
std::string Grown(const std::uint8_t* bytes, std::size_t n, unsigned extra) {
  std::string text(reinterpret_cast<const char*>(bytes), n);
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::vector<std::string> pieces;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    pieces.push_back(text.substr(start, std::min<std::size_t>(end - start, 64)));
    start = end + 1;
  }
  if (pieces.empty()) pieces.push_back("");
  std::size_t lines = pieces.size() == 1 && text.empty() ? 0 : pieces.size();
  const std::size_t wantLines = LINE_TABLE_SLOTS + 8 * std::size_t{extra};
  const std::size_t wantBytes = 65536 + 1024 * std::size_t{extra};
  const std::size_t width = wantBytes / wantLines + 1;
  for (std::size_t copy = 0; lines < wantLines || text.size() < wantBytes; ++copy) {
    for (std::size_t i = 0; i < pieces.size(); ++i, ++lines) {
      const std::size_t from = text.size();
      text += kSpread[(copy * 7 + i) % (sizeof kSpread - 1)];
      text += std::to_string(copy);
      text += pieces[i];
      if (text.size() - from < width) text.append(width - (text.size() - from), '.');
      text += '\n';
    }
  }
  return text;
}

struct Result {
  int status;
  std::string out;
  std::string err;
  Injector injected;  // what the fault did
};

struct Settings {
  bool piped = false;
  int slots = 1;
  bool realHeap = false;
  Fault fault = Fault::NONE;
  unsigned k = 0;
};

// Runs SortRun once on input, from a pipe or from a memory file, with the
// fault the settings name.
Result RunOnce(const std::uint8_t* input, std::size_t size, const Settings& settings, Allocator& allocator) {
  RunSetup setup;
  setup.tableSlots = settings.slots;
  if (!settings.realHeap) setup.allocator = RunAllocator{Allocate, Release, &allocator};
  setup.spoolDirectory = SpoolDirectory();
  setup.output = MemoryFile();
  setup.error = MemoryFile();
  // A pipe (64 KiB by default on Linux) holds the whole input when it is
  // small, and a grown one when it can be made large enough; a larger one
  // (the replay driver may hand those over) goes through a memory file.
  int ends[2] = {-1, -1};
  if (settings.piped) {
    FUZZ_CHECK(pipe2(ends, O_CLOEXEC) == 0);
    if (size > 65536 && fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(std::min<std::size_t>(size, 1 << 20))) <
                            static_cast<int>(size)) {
      close(ends[0]);
      close(ends[1]);
      ends[0] = ends[1] = -1;
    }
  }
  if (ends[0] >= 0) {
    WriteAll(ends[1], input, size);
    close(ends[1]);
    setup.input = ends[0];
  } else {
    setup.input = MemoryFile();
    WriteAll(setup.input, input, size);
    FUZZ_CHECK(lseek(setup.input, 0, SEEK_SET) == 0);
    // Far back, so that a rewrite shows in the times however soon it comes.
    const timespec longAgo[2] = {{946684800, 0}, {946684800, 0}};
    FUZZ_CHECK(futimens(setup.input, longAgo) == 0);
  }
  gInjector = Injector{};
  gInjector.thread = pthread_self();
  gInjector.fault = settings.fault;
  gInjector.k = settings.k;
  gInjector.input = setup.input;
  gInjector.output = setup.output;
  gInjector.error = setup.error;
  gInjector.bytes = input;
  gInjector.size = size;
  gInjector.armed = true;
  Result result;
  result.status = SortRun(setup);
  gInjector.armed = false;
  result.injected = gInjector;
  result.out = ReadAll(setup.output);
  result.err = ReadAll(setup.error);
  close(setup.input);
  close(setup.output);
  close(setup.error);
  return result;
}

// Returns the message of a failure with the system's reason err.
std::string Failure(const char* what, int err) {
  return std::string("\rError: ") + what + " (" + std::strerror(err) + ")\n";
}

// Returns true when err is the failure message want, after the progress
// texts when there are any.
bool FailedWith(const std::string& err, const std::string& want) {
  return gProgress ? EndsWith(err, want.c_str()) : err == want;
}

// Returns nothing; checks run, made with a fault, against plain, the same
// run without it.
void CheckFault(const Result& run, const Result& plain, Fault fault, unsigned k) {
  const Injector& f = run.injected;
  FUZZ_CHECK(f.sigpipeIgnored);
  const int writeError = kWriteErrors[k % std::size(kWriteErrors)];
  const bool raised = fault == Fault::WRITE_FAILS && f.fired && f.failedOutput && writeError == EPIPE;
  FUZZ_CHECK(gSigpipes == (raised ? 1 : 0));
  if (!f.fired || RiddenOut(fault)) {
    FUZZ_CHECK(run.status == plain.status);
    FUZZ_CHECK(run.out == plain.out);
    if (fault != Fault::ERROR_FAILS) FUZZ_CHECK(run.err == plain.err);
    return;
  }
  // The output of the run without the fault, cut short.
  FUZZ_CHECK(plain.out.compare(0, run.out.size(), run.out) == 0);
  switch (fault) {
    case Fault::READ_FAILS:
      FUZZ_CHECK(run.status == STATUS_FAILURE);
      FUZZ_CHECK(FailedWith(run.err, Failure("Cannot read input", EIO)));
      break;
    case Fault::WRITE_FAILS:
      FUZZ_CHECK(run.status == STATUS_FAILURE);
      FUZZ_CHECK(FailedWith(run.err, Failure(f.failedOutput ? "Cannot write output" : "Cannot reread input", writeError)));
      break;
    case Fault::CHANGE_BETWEEN:
    case Fault::CHANGE_DURING:
      // Nothing read after the change: exactly what the run gives without it.
      if (run.status == STATUS_OK) {
        FUZZ_CHECK(run.out == plain.out && run.err == plain.err);
      } else {
        FUZZ_CHECK(run.status == STATUS_FAILURE);
        FUZZ_CHECK(FailedWith(run.err, kChanged) || FailedWith(run.err, kTooMany));
      }
      break;
    default:
      FUZZ_CHECK(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSettings) return 0;
  const bool faulty = (data[1] & 0x80) != 0;
  const std::size_t settingsSize = kSettings + (faulty ? 1 : 0);
  if (size < settingsSize) return 0;
  gAscending = (data[0] & 1) ? 0 : 1;
  gCaseMode = static_cast<std::int16_t>((data[0] >> 1) & 3);
  gCompound = (data[0] >> 3) & 1;
  gProgress = (data[0] >> 4) & 1;
  Settings settings;
  settings.piped = ((data[0] >> 5) & 1) != 0;
  settings.realHeap = (data[1] & 0x20) != 0;
  const bool grown = (data[1] & 0x40) != 0;
  settings.slots = grown ? LINE_TABLE_SLOTS : 1 + (data[1] & 31);
  if (faulty) {
    settings.fault = static_cast<Fault>(data[4] & 7);
    settings.k = data[4] >> 3;
  }
  Allocator allocator;
  // With a fault the heap never fails: a fault the run rides out may
  // change the order of its requests.
  if (!settings.realHeap && !faulty) allocator.failing = static_cast<Failing>(data[0] >> 6);
  allocator.n = data[3];
  const bool neverFails = settings.realHeap || allocator.failing == Failing::NEVER;
  gKeyColumn = static_cast<std::int16_t>(data[2] & 15);
  gWordOffset = static_cast<std::int16_t>((data[2] >> 4) - 8);
  // A changed input is a file's.
  if (settings.fault == Fault::CHANGE_BETWEEN || settings.fault == Fault::CHANGE_DURING) settings.piped = false;

  const std::string grownInput = grown ? Grown(data + settingsSize, size - settingsSize, data[3]) : std::string();
  const std::uint8_t* input = grown ? reinterpret_cast<const std::uint8_t*>(grownInput.data()) : data + settingsSize;
  const std::size_t inputSize = grown ? grownInput.size() : size - settingsSize;
  const std::vector<std::string> lines = InputLines(input, inputSize);
  const char* spoolDirectory = SpoolDirectory();
  const int descriptors = OpenDescriptors();
  static const bool counting = [] {
    struct sigaction count {};
    count.sa_handler = CountSigpipe;
    sigemptyset(&count.sa_mask);
    return sigaction(SIGPIPE, &count, nullptr) == 0;
  }();
  FUZZ_CHECK(counting);
  gSigpipes = 0;

  const int slots = settings.slots;
  Result run = RunOnce(input, inputSize, settings, allocator);
  FUZZ_CHECK(run.injected.sigpipeIgnored);
  {
    struct sigaction now {};
    FUZZ_CHECK(sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == CountSigpipe);
  }
  // With a fault, the run is checked against the same run without it, and
  // the rest of the oracle holds that one to the model.
  if (faulty) {
    Allocator plainHeap;
    Settings plainSettings = settings;
    plainSettings.fault = Fault::NONE;
    const int sigpipes = gSigpipes;
    gSigpipes = 0;
    Result plain = RunOnce(input, inputSize, plainSettings, plainHeap);
    FUZZ_CHECK(gSigpipes == 0 && plainHeap.live == 0);
    gSigpipes = sigpipes;
    CheckFault(run, plain, settings.fault, settings.k);
    run = std::move(plain);
  }
  const int status = run.status;
  const std::vector<std::string> written = OutputLines(run.out);
  const std::string& err = run.err;
  // Read from a pipe through the spool, the same bytes give what they give
  // from a file.  (Only where the heap never fails: the spool takes its
  // blocks in another order.)
  if (settings.piped && neverFails) {
    Allocator again;
    Settings fromFileSettings = settings;
    fromFileSettings.piped = false;
    fromFileSettings.fault = Fault::NONE;
    const Result fromFile = RunOnce(input, inputSize, fromFileSettings, again);
    FUZZ_CHECK(fromFile.status == run.status && fromFile.out == run.out && fromFile.err == run.err);
    FUZZ_CHECK(again.live == 0);
  }

  FUZZ_CHECK(gDepth == 0);
  FUZZ_CHECK(allocator.live == 0);
  FUZZ_CHECK(OpenDescriptors() == descriptors);
  FUZZ_CHECK(DirectoryEmpty(spoolDirectory));
  FUZZ_CHECK(status == STATUS_OK || status == STATUS_FAILURE);

  // Neighbours in order, across the passes too: the ranges follow each
  // other in collation order and every range holds whole first letters.
  for (std::size_t i = 1; i < written.size(); ++i) {
    const int r = VnCompare(Key(written[i - 1]), Key(written[i]), static_cast<unsigned>(gCaseMode), gCompound);
    FUZZ_CHECK(gAscending ? r != 1 : r != -1);
  }

  // The lines of each range, and those of the passes that come first.
  const int ranges = RangeCount();
  std::vector<std::vector<std::string>> byRange(static_cast<std::size_t>(ranges));
  for (const std::string& line : lines) byRange[static_cast<std::size_t>(RangeOf(line))].push_back(line);
  const std::size_t perPass = static_cast<std::size_t>(slots - 1);

  // With progress on, each pass opens with its reading text and reports
  // the lines it stored before it writes them: the reports add up to the
  // output.  The single pass that turns into multi-pass mode goes on as the
  // first of the passes.
  if (gProgress) {
    int readings = 0;
    for (std::size_t at = err.find(kReading); at != std::string::npos; at = err.find(kReading, at + 1)) ++readings;
    std::size_t reported = 0;
    for (std::size_t at = err.find(" ("); at != std::string::npos; at = err.find(" (", at + 1)) {
      char* end = nullptr;
      const unsigned long n = std::strtoul(err.c_str() + at + 2, &end, 10);
      if (end != nullptr && std::strncmp(end, " lines)\nSorting strings...", 26) == 0) reported += n;
    }
    FUZZ_CHECK(reported == written.size());
    if (status == STATUS_OK) FUZZ_CHECK(readings == 1 || readings == ranges);
    if (status == STATUS_OK && neverFails) {
      FUZZ_CHECK(readings == (lines.size() <= perPass ? 1 : ranges));
    }
  }

  std::vector<std::string> got = written;
  std::sort(got.begin(), got.end());
  if (status == STATUS_OK) {
    FUZZ_CHECK(gProgress ? EndsWith(err, kDone) : err.empty());
    std::vector<std::string> want = lines;
    std::sort(want.begin(), want.end());
    FUZZ_CHECK(got == want);
    if (neverFails && lines.size() > perPass) {
      for (const auto& range : byRange) FUZZ_CHECK(range.size() <= perPass);
    }
    // Without heap failures it is known which mode ran, and the output is
    // exactly the comb sort of the one pass, or of each range in pass order.
    if (neverFails) {
      std::vector<std::string> model;
      if (lines.size() <= perPass) {
        model = CombSorted(lines);
      } else {
        for (int p = 0; p < ranges; ++p) {
          const auto sorted = CombSorted(byRange[static_cast<std::size_t>(gAscending ? p : ranges - 1 - p)]);
          model.insert(model.end(), sorted.begin(), sorted.end());
        }
      }
      FUZZ_CHECK(written == model);
    }
    return 0;
  }

  const bool tooMany = EndsWith(err, kTooMany);
  FUZZ_CHECK(tooMany || EndsWith(err, kNoMemory));
  if (!gProgress) FUZZ_CHECK(err == (tooMany ? kTooMany : kNoMemory));
  if (neverFails) {
    FUZZ_CHECK(tooMany && lines.size() > perPass);
  }
  // Whole passes only, in pass order, up to the one that failed; without
  // allocator failures that is the first range too large for a pass.
  std::vector<std::string> want;
  bool matched = written.empty();
  for (int p = 0; p < ranges && !matched; ++p) {
    const int r = gAscending ? p : ranges - 1 - p;
    const auto& range = byRange[static_cast<std::size_t>(r)];
    if (neverFails) FUZZ_CHECK(range.size() <= perPass);
    want.insert(want.end(), range.begin(), range.end());
    std::sort(want.begin(), want.end());
    matched = want.size() >= got.size();
  }
  FUZZ_CHECK(want == got);
  if (neverFails) {
    const int failed = [&] {
      for (int p = 0; p < ranges; ++p) {
        const int r = gAscending ? p : ranges - 1 - p;
        if (byRange[static_cast<std::size_t>(r)].size() > perPass) return p;
      }
      return ranges;
    }();
    FUZZ_CHECK(failed < ranges);
    std::size_t before = 0;
    for (int p = 0; p < failed; ++p) before += byRange[static_cast<std::size_t>(gAscending ? p : ranges - 1 - p)].size();
    FUZZ_CHECK(written.size() == before);
    std::vector<std::string> model;
    for (int p = 0; p < failed; ++p) {
      const auto sorted = CombSorted(byRange[static_cast<std::size_t>(gAscending ? p : ranges - 1 - p)]);
      model.insert(model.end(), sorted.begin(), sorted.end());
    }
    FUZZ_CHECK(written == model);
  }
  return 0;
}
