/*
 * Wraps stream, descriptor and directory calls so that a test needs one line for each. ReadFile,
 * WriteFile and MemoryFile record a gtest failure themselves, while TryReadFile, WriteAll and
 * TempDir::Create only return false. MemoryFile fills its descriptor through WriteAll, and both it
 * and ReadBack move the descriptor's single offset.
 */
#include "tests/support/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace support {

bool TryReadFile(const std::filesystem::path& path, std::string& bytes) {
  bytes.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::string bytes;
  EXPECT_TRUE(TryReadFile(path, bytes)) << "cannot read " << path;
  return bytes;
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Closing flushes the buffer, so an error that shows only then, such as a full disk, is in the
  // stream's state before it is tested.
  out.close();
  EXPECT_TRUE(out) << "cannot write " << path;
  return static_cast<bool>(out);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool WriteAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write moved nothing, so the same range is tried again; a short write advances
    // done and the loop sends the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int MemoryFile(const std::string& bytes) {
  const int fd = memfd_create("talvek-test", MFD_CLOEXEC);
  EXPECT_GE(fd, 0) << "memfd_create";
  if (fd < 0) return -1;
  EXPECT_TRUE(WriteAll(fd, bytes)) << "writing a memory file";
  lseek(fd, 0, SEEK_SET);
  return fd;
}

std::string ReadBack(int fd) {
  std::string bytes;
  lseek(fd, 0, SEEK_SET);
  char block[65536];
  for (ssize_t n; (n = read(fd, block, sizeof block)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    bytes.append(block, static_cast<std::size_t>(n));
  }
  return bytes;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool TempDir::Create(const std::string& prefix) {
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
  }
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) return false;
  path_ = pattern;
  return true;
}

}  // namespace support
