// The spool that multi-pass mode keeps of input it cannot reposition,
// watched while the run holds it open: the run is stopped in the middle of
// copying a pipe into its spool, and the test looks at the spool through
// /proc/self/fd.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "sort/run.h"
#include "sort/status.h"
#include "tests/support/files.h"
#include "tests/support/run_options.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

using support::MemoryFile;
using support::ReadBack;
using support::WriteAll;

// What the test saw of the spool while the run held it.
struct Sighting {
  int fd = -1;
  mode_t mode = 0;
  bool regular = false;
  bool unlinked = false;   // the link of the descriptor names no file any more
  bool listed = true;      // the spool directory showed an entry
};

// Returns true, filling what, once a descriptor of this process refers to a
// file in dir.
bool FindSpool(const std::string& dir, Sighting& what) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    const std::string link = "/proc/self/fd/"s + entry->d_name;
    char target[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (std::strncmp(target, (dir + "/").c_str(), dir.size() + 1) != 0) continue;
    what.fd = std::atoi(entry->d_name);
    struct stat st {};
    if (stat(link.c_str(), &st) == 0) {
      what.mode = st.st_mode & 07777;
      what.regular = S_ISREG(st.st_mode);
    }
    what.unlinked = std::string(target).ends_with(" (deleted)");
    what.listed = !fs::is_empty(dir);
    found = true;
  }
  closedir(fds);
  return found;
}

class SpoolWatchTest : public support::RunOptionsTest<> {
 protected:
  void SetUp() override {
    RunOptionsTest::SetUp();
    ASSERT_TRUE(temp_.Create("talvek-spool-watch"));
    dir_ = temp_.path().string();
    gProgress = 0;
  }

  support::TempDir temp_;
  std::string dir_;  // the spool directory, as the run is given it
};

TEST_F(SpoolWatchTest, SpoolIsPrivateUnlinkedAndAboveTheStandardDescriptors) {
  // With umask 0 a spool made with a mode wider than 0600 would show it.
  const mode_t savedMask = umask(0);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  std::atomic<bool> seen{false};
  Sighting sighting;

  // The first part of the input overflows the table of three slots and
  // sends the run into multi-pass mode, which copies the pipe into its
  // spool; the rest waits until the spool has been looked at.
  std::thread writer([&] {
    EXPECT_TRUE(WriteAll(ends[1], "d\nc\nb\n"));
    for (auto waited = 0ms; !seen && waited < 10000ms; waited += 1ms) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(WriteAll(ends[1], "a\n"));
    close(ends[1]);
  });
  std::thread watcher([&] {
    for (auto waited = 0ms; waited < 10000ms; waited += 1ms) {
      if (FindSpool(dir_, sighting)) break;
      std::this_thread::sleep_for(1ms);
    }
    seen = true;
  });

  RunSetup setup;
  setup.input = ends[0];
  setup.output = MemoryFile();
  setup.error = MemoryFile();
  setup.tableSlots = 3;
  setup.spoolDirectory = dir_.c_str();
  const int status = SortRun(setup);
  watcher.join();
  writer.join();
  umask(savedMask);

  EXPECT_EQ(status, STATUS_OK) << ReadBack(setup.error);
  EXPECT_EQ(ReadBack(setup.output), "a\nb\nc\nd\n");
  ASSERT_GE(sighting.fd, 0) << "no spool was seen while the run copied the pipe";
  EXPECT_GE(sighting.fd, 3);
  EXPECT_TRUE(sighting.regular);
  EXPECT_EQ(sighting.mode, 0600u);
  EXPECT_TRUE(sighting.unlinked);
  EXPECT_FALSE(sighting.listed) << "the spool could be opened by name while the run held it";
  EXPECT_TRUE(fs::is_empty(dir_));
  Sighting after;
  EXPECT_FALSE(FindSpool(dir_, after)) << "the spool is still open after the run, as descriptor " << after.fd;
  close(ends[0]);
  close(setup.output);
  close(setup.error);
}

}  // namespace
