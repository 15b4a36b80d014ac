/*
 * Carries out a whole vnsort command: arguments are parsed into settings, which select a check, a
 * sort, a merge or a key dump, and the outcome becomes an exit status. Usage errors, help and
 * version end early; a run starts only once the standard descriptors are guarded and the cleanup
 * is installed. Sort, merge and key dump write through one Writer to one Destination, which is
 * committed last. Failures travel as exceptions to the outermost function, which reports them and
 * then removes the temporaries.
 */
#include "vnsort/command.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "vnsort/check.h"
#include "vnsort/failure.h"
#include "vnsort/keydump.h"
#include "vnsort/line_key.h"
#include "vnsort/merge.h"
#include "vnsort/options.h"
#include "vnsort/output.h"
#include "vnsort/sort.h"
#include "vnsort/status.h"
#include "vnsort/tempfiles.h"

#ifndef TALVEK_VERSION
#define TALVEK_VERSION "unknown"
#endif

namespace vnsort {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::size_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(size);
}

// A quarter of the machine's memory, and no more than a quarter of the
// address space the process may have: the lines, the keys and the records
// fit in it with the sort's scratch space.
std::size_t DefaultMemory(std::size_t physical) {
  // 8 GiB gives 2 GiB; below 64 MiB the floor of 16 MiB holds, and 256 MiB is used when the size
  // is unknown.
  std::size_t memory = physical > 0 ? std::max(physical / 4, 16 * kMiB) : 256 * kMiB;
  struct rlimit limit;
  // Applied last, so a tight address space limit can take the result below the 16 MiB floor.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    memory = std::min(memory, static_cast<std::size_t>(limit.rlim_cur / 4));
  return memory;
}

unsigned DefaultThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when it cannot tell, which the lower bound turns into 1.
  return std::clamp(n, 1u, 8u);
}

std::vector<std::string> TempDirs(const Settings& settings) {
  if (!settings.tempDirs.empty()) return settings.tempDirs;
  const char* tmpdir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return {tmpdir && *tmpdir ? tmpdir : "/tmp"};
}

int Run(const Settings& settings, KeyMakerFactory factory, std::FILE* err, bool stdoutClosed, std::size_t physical) {
  const LineKey key(settings.plan, factory);
  Order order;
  order.reverseKeys = key.ReversedCompare();
  // Under unique, lines with equal keys must stay ties, and under stable a tie must not be broken
  // by content, so either one turns the last resort off.
  order.lastResort = !settings.stable && !settings.unique;
  order.reverseLastResort = settings.reverse;
  const std::size_t memory = settings.memory > 0 ? settings.memory : DefaultMemory(physical);
  const unsigned threads = settings.threads > 0 ? settings.threads : DefaultThreads();

  // Checking returns before a Destination is made, so no output is set up for it.
  if (settings.mode == MODE_CHECK || settings.mode == MODE_CHECK_QUIET) {
    const CheckResult result = CheckFile(settings.files[0], key, order, settings.unique, settings.delimiter);
    if (result.inOrder) return VNSORT_OK;
    if (settings.mode == MODE_CHECK) {
      std::fprintf(err, "vnsort: %s:%zu: disorder: ", settings.files[0].c_str(), result.line);
      // Written by length, since a line may hold NUL bytes.
      std::fwrite(result.text.data(), 1, result.text.size(), err);
      std::fputc('\n', err);
    }
    return VNSORT_DISORDER;
  }

  Destination destination(settings.output);
  if (settings.output.empty() && stdoutClosed) throw SystemFailure(destination.name(), EBADF);
  // The buffer is 1/64 of the memory, held between 4 KiB and 1 MiB; 64 MiB already reaches the
  // upper bound.
  Writer out(destination.fd(), destination.name(), std::clamp(memory / 64, std::size_t{4096}, kMiB));
  switch (settings.mode) {
    case MODE_SORT: {
      SortSettings sort;
      sort.key = &key;
      sort.order = order;
      sort.stable = settings.stable;
      sort.unique = settings.unique;
      sort.delimiter = settings.delimiter;
      sort.memory = memory;
      sort.threads = threads;
      sort.tempDirs = TempDirs(settings);
      SortFiles(settings.files, sort, out);
      break;
    }
    case MODE_MERGE: {
      MergeSettings merge;
      merge.key = &key;
      merge.order = order;
      merge.unique = settings.unique;
      merge.delimiter = settings.delimiter;
      // The chunk is sized for the fan-in that MergeSettings starts with, as nothing here changes
      // it.
      merge.chunk = MergeChunk(memory, merge.fanIn);
      merge.threads = threads;
      merge.tempDirs = TempDirs(settings);
      std::vector<MergeSource> sources;
      for (const std::string& name : settings.files) sources.push_back(MergeSource{name, nullptr});
      MergeFiles(std::move(sources), merge, out);
      break;
    }
    case MODE_KEY_DUMP:
      DumpKeys(settings.files, key, settings.delimiter, out);
      break;
    case MODE_CHECK:
    case MODE_CHECK_QUIET:
      break;
  }
  // The flush must precede the commit, or bytes still buffered in the Writer would be missing from
  // the committed output.
  out.Flush();
  destination.Commit();
  return VNSORT_OK;
}

int Command(int argc, const char* const* argv, KeyMakerFactory factory, std::FILE* out, std::FILE* err) {
  const std::size_t physical = PhysicalMemory();
  Settings settings;
  Action action;
  const std::string error = ParseArgs(argc, argv, physical, settings, action);
  if (!error.empty()) {
    std::fprintf(err, "vnsort: %s\nTry 'vnsort --help' for more information.\n", error.c_str());
    return VNSORT_TROUBLE;
  }
  if (action != ACTION_RUN) {
    if (action == ACTION_HELP)
      for (std::size_t i = 0; i < UsageLineCount; ++i) std::fprintf(out, "%s\n", UsageLines[i]);
    if (action == ACTION_VERSION) std::fprintf(out, "vnsort (TALVEK) %s\n", TALVEK_VERSION);
    // Output is buffered, so a full disk may show only at fflush; ferror also catches an earlier
    // fprintf that failed.
    if (std::fflush(out) != 0 || std::ferror(out)) {
      std::fprintf(err, "vnsort: standard output: %s\n", std::strerror(errno ? errno : EIO));
      return VNSORT_TROUBLE;
    }
    return VNSORT_OK;
  }
  bool stdoutClosed;
  // A file opened while descriptor 0, 1 or 2 is closed would take that number, so this comes
  // before Run opens any.
  GuardStandardDescriptors(stdoutClosed);
  InstallCleanup();
  return Run(settings, factory, err, stdoutClosed, physical);
}

}  // namespace

int VnsortMain(int argc, const char* const* argv, KeyMakerFactory factory, std::FILE* out, std::FILE* err) {
  int status;
  try {
    status = Command(argc, argv, factory, out, err);
  } catch (const Failure& failure) {
    std::fprintf(err, "vnsort: %s\n", failure.what());
    status = VNSORT_TROUBLE;
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to stand before the general one
    // for this message to appear.
    std::fputs("vnsort: out of memory\n", err);
    status = VNSORT_TROUBLE;
  } catch (const std::exception& e) {
    std::fprintf(err, "vnsort: %s\n", e.what());
    status = VNSORT_TROUBLE;
  }
  // Reached after success and after a caught failure alike, since the handlers set status instead
  // of returning.
  RemoveTemporaries();
  return status;
}

}  // namespace vnsort
