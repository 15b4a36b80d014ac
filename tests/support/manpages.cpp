/*
 * Walks the man page directory, sorts the paths it finds and runs gzip on each through the child
 * runner.
 */
#include "tests/support/manpages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/child.h"

namespace support {

std::vector<std::string> UnpackedManPages() {
  if (!std::filesystem::is_directory(kManPageDir)) return {};
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kManPageDir))
    if (entry.path().extension() == ".gz") paths.push_back(entry.path().string());
  // Directory iteration has no specified order, so this sort alone fixes the order.
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> pages;
  for (const std::string& path : paths) {
    ChildSpec gunzip;
    gunzip.program = "gzip";
    gunzip.args = {"-dc", path};
    const ChildResult unpacked = RunChild(gunzip);
    // Not fatal: the page is pushed regardless, and later ones still run.
    EXPECT_EQ(unpacked.exitStatus, 0) << path << ": " << unpacked.err;
    pages.push_back(unpacked.out);
  }
  return pages;
}

}  // namespace support
