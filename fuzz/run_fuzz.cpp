// The whole sort run in-process on arbitrary input bytes, with arbitrary
// switches, a small line table and an allocator that can run dry, so that
// multi-pass mode, the spool, "Too many similar word" and "Not enough
// memory!!!!" are all reached.
//
// Input: four bytes of settings, then the bytes that the run reads.
//   byte 0: bit 0 descending, bits 1-2 the case mode, bit 3 the compound
//           flag, bit 4 progress, bit 5 the input through a pipe (so that
//           multi-pass mode spools it), bits 6-7 how the allocator fails
//           (never; from the n-th block on; every n-th block; every block
//           above 4n bytes), n being byte 3
//   byte 1: the line table's slots, 1 to 32
//   byte 2: low nibble the key column (0-based), high nibble the word
//           offset minus 8
//   byte 3: n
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
//     no file in the spool directory and gDepth at 0.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "sort/key.h"
#include "sort/run.h"
#include "sort/status.h"
#include "viet/chars.h"
#include "viet/compare.h"

namespace {

constexpr std::size_t kSettings = 4;
constexpr char kDone[] = "\r---Done!---\n";
constexpr char kReading[] = "\rReading input.....";
constexpr char kTooMany[] = "\rError: Too many similar word";
constexpr char kNoMemory[] = "\rError: Not enough memory!!!!";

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

// The comb sort as it must run on one pass's lines in input order: the gap
// shrinks as (10 * gap - 1) / 13, at least 1; only a pair that compares
// out of order in the asked direction is exchanged; the sweeps go on until
// one at gap 1 exchanges nothing.
std::vector<std::string> CombSorted(std::vector<std::string> lines) {
  const std::size_t count = lines.size();
  std::size_t gap = count;
  bool swapped = true;
  while (count > 1 && (swapped || gap != 1)) {
    gap = (10 * gap - 1) / 13;
    if (gap < 1) gap = 1;
    swapped = false;
    for (std::size_t i = 0; i + gap < count; ++i) {
      const int r = VnCompare(Key(lines[i]), Key(lines[i + gap]), static_cast<unsigned>(gCaseMode), gCompound);
      if (r == (gAscending ? 1 : -1)) {
        std::swap(lines[i], lines[i + gap]);
        swapped = true;
      }
    }
  }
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

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs SortRun once on input, from a pipe or from a memory file.
Result RunOnce(const std::uint8_t* input, std::size_t size, bool piped, int slots, Allocator& allocator) {
  RunSetup setup;
  setup.tableSlots = slots;
  setup.allocator = RunAllocator{Allocate, Release, &allocator};
  setup.spoolDirectory = SpoolDirectory();
  setup.output = MemoryFile();
  setup.error = MemoryFile();
  // A pipe (64 KiB by default on Linux) holds the whole input when it is
  // small; a larger one (only the replay driver hands those over) goes
  // through a memory file.
  int ends[2] = {-1, -1};
  if (piped && size <= 65536) {
    FUZZ_CHECK(pipe2(ends, O_CLOEXEC) == 0);
    WriteAll(ends[1], input, size);
    close(ends[1]);
    setup.input = ends[0];
  } else {
    setup.input = MemoryFile();
    WriteAll(setup.input, input, size);
    FUZZ_CHECK(lseek(setup.input, 0, SEEK_SET) == 0);
  }
  Result result;
  result.status = SortRun(setup);
  result.out = ReadAll(setup.output);
  result.err = ReadAll(setup.error);
  close(setup.input);
  close(setup.output);
  close(setup.error);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSettings) return 0;
  gAscending = (data[0] & 1) ? 0 : 1;
  gCaseMode = static_cast<std::int16_t>((data[0] >> 1) & 3);
  gCompound = (data[0] >> 3) & 1;
  gProgress = (data[0] >> 4) & 1;
  const bool piped = ((data[0] >> 5) & 1) != 0;
  Allocator allocator;
  allocator.failing = static_cast<Failing>(data[0] >> 6);
  allocator.n = data[3];
  gKeyColumn = static_cast<std::int16_t>(data[2] & 15);
  gWordOffset = static_cast<std::int16_t>((data[2] >> 4) - 8);

  const std::uint8_t* input = data + kSettings;
  const std::size_t inputSize = size - kSettings;
  const std::vector<std::string> lines = InputLines(input, inputSize);
  const char* spoolDirectory = SpoolDirectory();
  const int descriptors = OpenDescriptors();

  const int slots = 1 + (data[1] & 31);
  const Result run = RunOnce(input, inputSize, piped, slots, allocator);
  const int status = run.status;
  const std::vector<std::string> written = OutputLines(run.out);
  const std::string& err = run.err;
  // Read from a pipe through the spool, the same bytes give what they give
  // from a file.  (Only where the heap never fails: the spool takes its
  // blocks in another order.)
  if (piped && allocator.failing == Failing::NEVER) {
    Allocator again;
    const Result fromFile = RunOnce(input, inputSize, false, slots, again);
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
    if (status == STATUS_OK && allocator.failing == Failing::NEVER) {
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
    if (allocator.failing == Failing::NEVER && lines.size() > perPass) {
      for (const auto& range : byRange) FUZZ_CHECK(range.size() <= perPass);
    }
    // Without heap failures it is known which mode ran, and the output is
    // exactly the comb sort of the one pass, or of each range in pass order.
    if (allocator.failing == Failing::NEVER) {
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
  if (allocator.failing == Failing::NEVER) {
    FUZZ_CHECK(tooMany && lines.size() > perPass);
  }
  // Whole passes only, in pass order, up to the one that failed; without
  // allocator failures that is the first range too large for a pass.
  std::vector<std::string> want;
  bool matched = written.empty();
  for (int p = 0; p < ranges && !matched; ++p) {
    const int r = gAscending ? p : ranges - 1 - p;
    const auto& range = byRange[static_cast<std::size_t>(r)];
    if (allocator.failing == Failing::NEVER) FUZZ_CHECK(range.size() <= perPass);
    want.insert(want.end(), range.begin(), range.end());
    std::sort(want.begin(), want.end());
    matched = want.size() >= got.size();
  }
  FUZZ_CHECK(want == got);
  if (allocator.failing == Failing::NEVER) {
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
